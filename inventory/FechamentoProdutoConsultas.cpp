/*
 * Builds the PostgreSQL statements that list, compare and mark the counted boxes of a product
 * inventory; it only returns text with named placeholders, and the caller binds and runs it. The
 * listing queries read the working table temp_contagem_endereco_pallet, narrow it with shared
 * filter fragments and, for the grids, group boxes into lines that one shared expression labels
 * divergent or not. The update statements write marks on that same table, and the grids read those
 * marks back per line. Fragments are joined as plain text, so the table alias cep, the leading
 * "and" and the trailing newline or comma of each are part of its contract. The placeholders to
 * bind depend on the function and, for the updates, on its flags.
 */
#include "inventory/FechamentoProdutoConsultas.h"

#include "inventory/Catalogo.h"

namespace fechamento_produto {

namespace {

// A line is divergent when a position differs (a null on either side never does), or its weight
// differs, or its volume differs. Kilograms and boxes are compared apart, never added together.
const QString kDiferenca =
    QStringLiteral("case when l.id_end_almoxarifado_estoque <> l.id_end_almoxarifado_contagem\n"
                   "       or l.peso_estoque <> l.peso_contagem\n"
                   "       or l.volume_estoque <> l.volume_contagem\n"
                   "       or l.id_camara_estoque <> l.id_camara_contagem\n"
                   "       or l.id_pallet_estoque <> l.id_pallet_contagem\n"
                   "     then 'S' else 'N' end");

// Count 0 asks for every numbered count, and another number for that count alone: with rows of
// counts 1, 2 and null, a 2 keeps the second row and a 0 keeps the first two. A null count is
// dropped either way, because comparing null with a number is not true. A null parameter makes
// both branches null and returns no rows. The text starts with "and", so it must follow a
// condition already in the where clause, and it needs the working table under the alias cep.
const QString kFiltroContagem = QStringLiteral(
    "   and (cep.numero_contagem = cast(:NUMERO_CONTAGEM as integer)\n"
    "        or (cast(:NUMERO_CONTAGEM as integer) = 0 and cep.numero_contagem is not null))\n");

// Keys compared with the integer columns they are: a column of a table under the company rule
// compared as numeric could not be read through its indexes (numeric comparisons are not
// leakproof, so the rule's check would come first, row by row).
const QString kInventario = QStringLiteral("cast(cast(:ID_INVENTARIO as numeric) as integer)");

// On the stock chamber as the working table has it, before any masking by the operation's flags.
const QString kFiltroCamara =
    QStringLiteral("   and (coalesce(cast(:ID_CAMARA as numeric), 0) = 0\n"
                   "        or (cast(:ID_CAMARA as numeric) = -1 and cep.id_camara_estoque is null)\n"
                   "        or cep.id_camara_estoque = cast(cast(:ID_CAMARA as numeric) as integer))\n");

// A box counted at an address of an address inventory while its stock has it at an address that is
// not one of the inventory's (or at none): a box in the wrong place. Its line keeps both addresses
// whatever the operation's flags, the missing stock address as 0, so that it is divergent. The
// stock address is looked up among the inventory's, each once, by kEnderecoDoInventario
// (a sub-select per row and column made the grid several times slower at 5,000 boxes).
const QString kForaDoInventario = QStringLiteral(
    "(cep.realizar_contagem_endereco = 1 and cep.volume_estoque > 0 and cep.volume_contagem > 0\n"
    "  and iee.id_endereco_almoxarifado is null)");
// Any query that uses kForaDoInventario must also include this join, since that condition reads
// iee. The distinct keeps the join from multiplying boxes: if an address were listed twice in the
// inventory, a 20 kg box there would enter the sums as 40 kg. It has to be a left join, because
// the boxes of interest are those that find no match, and an inner join would remove exactly them.
// A null stock address matches nothing and so also leaves iee empty.
const QString kEnderecoDoInventario = QStringLiteral(
    "                          left join (select distinct ie.id_endereco_almoxarifado\n"
    "                                       from vorna_pcp.inventario_endereco ie\n"
    "                                      where ie.id_inventario = cast(cast(:ID_INVENTARIO as numeric) as "
    "integer)) iee\n"
    "                            on iee.id_endereco_almoxarifado = cep.id_end_almoxarifado_estoque\n");

// The number that follows the highest released count: with counts 1 and 2 released it gives 3.
// With no control record, max is null, null + 1 stays null, and the coalesce gives 0, not 1. The
// same column name in sqlInventarioProduto means something else, the highest released count itself
// with 1 as its default. The sub-select depends only on the inventory, so each row of the result
// carries the same value. It ends in a comma and must be followed by another column.
const QString kContagemLiberadaSeguinte =
    QStringLiteral("       coalesce((select max(cc.numero_contagem_liberada) + 1\n"
                   "                   from vorna_pcp.controle_contagem_inventario cc\n"
                   "                  where cc.id_inventario = cast(:ID_INVENTARIO as numeric)), 0) "
                   "numero_contagem_liberada,\n");

} // namespace

// Reads the inventory's header: its warehouse, its operation with the flags that say what is
// counted, and how far the counts have gone. Both joins are inner, so an inventory whose warehouse
// or operation is not found gives no row at all. The text returned by catalogo::sqlUltimaContagem
// is placed inside a coalesce, so it must be an expression with a single value; it receives the
// placeholder with its cast as text, which is why :id_inventario may occur in several places and
// is written the same way in each.
QString sqlInventarioProduto() {
    return QStringLiteral(
               "select i.id_inventario, i.codigo_almoxarifado, coalesce(i.situacao, 0) situacao,\n"
               "       a.codigo_almoxarifado || ' - ' || a.nome nome_almoxarifado,\n"
               "       o.descricao descricao_operacao, o.numero_contagem,\n"
               "       coalesce((select max(c.numero_contagem_liberada)\n"
               "                   from vorna_pcp.controle_contagem_inventario c\n"
               "                  where c.id_inventario = i.id_inventario), 1) numero_contagem_liberada,\n"
               "       coalesce(") +
           catalogo::sqlUltimaContagem(QStringLiteral("cast(:id_inventario as numeric)")) +
           QStringLiteral(
               ", 0) ultima_contagem,\n"
               "       o.tipo_operacao, o.realizar_contagem_pallet, o.realizar_contagem_endereco\n"
               "  from vorna_pcp.inventario i\n"
               " inner join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado\n"
               " inner join vorna_pcp.operacao_inventario o on o.codigo_operacao = i.codigo_operacao\n"
               " where i.id_inventario = cast(:id_inventario as numeric)");
}

// The chambers of a count, found by one probe per chamber on ix_temp_contagem_inventario_camara
// (the next chamber after the last one found) and one for the boxes without a chamber, not by
// reading every box of the count.
QString sqlCamaras() {
    // The source and conditions common to the three probes below, kept in one text so that they
    // all look at the same boxes; each probe appends its own "and" on the chamber. Here a null
    // count is read as 1, unlike in kFiltroContagem, so count 1 also finds boxes without a count
    // number and 0 finds them all. A box with both flags at zero or null is left out. The %1 is
    // replaced once, before the text is reused.
    const QString daContagem =
        QStringLiteral(
            "                    from vorna_pcp.temp_contagem_endereco_pallet cep\n"
            "                   where cep.id_inventario = %1\n"
            "                     and (cep.realizar_contagem_pallet > 0 or cep.realizar_contagem_endereco > "
            "0)\n"
            "                     and (coalesce(cep.numero_contagem, 1) = cast(:NUMERO_CONTAGEM as integer)\n"
            "                          or cast(:NUMERO_CONTAGEM as integer) = 0)\n")
            .arg(kInventario);
    // The first branch takes the lowest chamber, and each step takes the lowest one above the
    // previous. For boxes in chambers 3, 3 and 7 it yields 3, 7 and then null, since a scalar
    // sub-select that finds nothing still gives a row; "p.id is not null" ends the recursion there
    // and the outer filter drops that null. The parentheses around the first branch are required
    // for its own order by and limit. Boxes without a chamber come from the last union as code -1,
    // the value kFiltroCamara accepts for them, and tabindex numbers the chambers from 0.
    return QStringLiteral("select coalesce(c.codigo_camara, -1) codigo_camara,\n"
                          "       coalesce(c.descricao, 'SEM CÂMARA') descricao_camara,\n"
                          "       t.id_camara_estoque id_camara,\n"
                          "       row_number() over (order by coalesce(c.codigo_camara, -1)) - 1 tabindex\n"
                          "  from (with recursive proxima (id) as (\n"
                          "          (select cep.id_camara_estoque\n") +
           daContagem +
           QStringLiteral("                     and cep.id_camara_estoque is not null\n"
                          "                   order by cep.id_camara_estoque limit 1)\n"
                          "          union all\n"
                          "          select (select cep.id_camara_estoque\n") +
           daContagem +
           QStringLiteral("                     and cep.id_camara_estoque > p.id\n"
                          "                   order by cep.id_camara_estoque limit 1)\n"
                          "            from proxima p\n"
                          "           where p.id is not null)\n"
                          "        select id id_camara_estoque from proxima where id is not null\n"
                          "        union all\n"
                          "        select null::integer\n"
                          "         where exists (select 1\n") +
           daContagem +
           QStringLiteral("                     and cep.id_camara_estoque is null)) t\n"
                          "  left join vorna_mat.camara c on c.id_camara = t.id_camara_estoque\n"
                          " order by coalesce(c.codigo_camara, -1)");
}

// Works from the inside out: r blanks the position columns that the operation does not count, l
// groups the boxes into lines and sums them, x adds names and the divergence, and the outer where
// picks lines by it. The blanking decides the grain: with the pallet flag off, the pallet is null
// in each box, so boxes of different pallets fall into one line. For :DIVERGENCIA, 0 keeps
// divergent lines, 1 keeps matching ones and anything above 1 keeps both; a null or negative value
// keeps none.
QString sqlContagem() {
    // A volume or weight entered for the whole pallet in count 1 replaces the sum of its boxes: 38
    // on the pallet wins over 37 summed, and 40 in stock then makes the line divergent. It is a
    // group key and is taken once, because summing it would multiply it by the boxes. Stock dates
    // are kept only where the pallet count has a date, otherwise each production date would split
    // the line. For a box in the wrong place, stock address 12 against counted 30, or 0 against 30
    // when stock has none, gives 'S'.
    return QStringLiteral("select x.*,\n") + kContagemLiberadaSeguinte +
           QStringLiteral(
               "       x.codigo_produto || ' - ' || x.descricao_produto produto_pallet\n"
               "  from (select l.*, p.codigo_produto, p.descricao descricao_produto,\n"
               // A line of the chamber's boxes shows the addresses its boxes have (the code when
               // they share one).
               "               coalesce(ee.busca, case when cardinality(l.enderecos_estoque) = 1\n"
               "                                       then (select e.busca from "
               "vorna_mat.endereco_almoxarifado e\n"
               "                                              where e.id_endereco_almoxarifado = "
               "l.enderecos_estoque[1])\n"
               "                                  end) codigo_endereco_estoque,\n"
               "               coalesce(ee.descricao,\n"
               "                        (select string_agg(e.descricao, ', ' order by e.busca)\n"
               "                           from vorna_mat.endereco_almoxarifado e\n"
               "                          where e.id_endereco_almoxarifado = any(l.enderecos_estoque)),\n"
               "                        'SEM ENDEREÇO INFORMADO') descricao_endereco_estoque,\n"
               "               coalesce(ec.busca, case when cardinality(l.enderecos_contagem) = 1\n"
               "                                       then (select e.busca from "
               "vorna_mat.endereco_almoxarifado e\n"
               "                                              where e.id_endereco_almoxarifado = "
               "l.enderecos_contagem[1])\n"
               "                                  end) codigo_endereco_contagem,\n"
               "               coalesce(ec.descricao,\n"
               "                        (select string_agg(e.descricao, ', ' order by e.busca)\n"
               "                           from vorna_mat.endereco_almoxarifado e\n"
               "                          where e.id_endereco_almoxarifado = any(l.enderecos_contagem)))\n"
               "                 descricao_endereco_contagem,\n"
               "               ce.codigo_camara codigo_camara_estoque, ce.descricao "
               "descricao_camara_estoque,\n"
               "               cc.codigo_camara codigo_camara_contagem, cc.descricao "
               "descricao_camara_contagem,\n"
               "               ") +
           kDiferenca +
           QStringLiteral(
               " diferenca\n"
               "          from (select r.id_inventario, r.sequencial_produto, r.codigo_almoxarifado,\n"
               "                       r.id_end_almoxarifado_estoque, r.id_camara_estoque, "
               "r.id_pallet_estoque,\n"
               "                       r.id_end_almoxarifado_contagem, r.id_camara_contagem, "
               "r.id_pallet_contagem,\n"
               "                       r.id_inventario_contagem_pallet, r.data_criacao, r.usuario_criacao,\n"
               "                       r.volume_contagem_pallet, r.peso_contagem_pallet,\n"
               "                       r.data_producao, r.data_validade,\n"
               "                       r.data_producao_contagem_pallet, r.data_validade_contagem_pallet,\n"
               "                       r.numero_contagem, r.realizar_contagem_pallet, "
               "r.realizar_contagem_endereco,\n"
               "                       max(r.reenderecar) reenderecar,\n"
               "                       min(coalesce(r.atualizar_conforme_contagem, 0)) "
               "atualizar_conforme_contagem,\n"
               "                       array_agg(distinct r.endereco_caixa_estoque)\n"
               "                         filter (where r.endereco_caixa_estoque is not null) "
               "enderecos_estoque,\n"
               "                       array_agg(distinct r.endereco_caixa_contagem)\n"
               "                         filter (where r.endereco_caixa_contagem is not null) "
               "enderecos_contagem,\n"
               "                       sum(coalesce(r.volume_estoque, 0)) volume_estoque,\n"
               "                       sum(coalesce(r.peso_estoque, 0)) peso_estoque,\n"
               "                       case when r.volume_contagem_pallet > 0 then r.volume_contagem_pallet\n"
               "                            else sum(coalesce(r.volume_contagem, 0)) end volume_contagem,\n"
               "                       case when r.peso_contagem_pallet > 0 then r.peso_contagem_pallet\n"
               "                            else sum(coalesce(r.peso_contagem, 0)) end peso_contagem\n"
               "                  from (select cep.id_inventario, cep.sequencial_produto, "
               "cep.codigo_almoxarifado,\n"
               "                               case when ") +
           kForaDoInventario +
           QStringLiteral(
               " then coalesce(cep.id_end_almoxarifado_estoque, 0)\n"
               "                                    when cep.realizar_contagem_pallet = 1\n"
               "                                    then cep.id_end_almoxarifado_estoque end "
               "id_end_almoxarifado_estoque,\n"
               "                               case when cep.realizar_contagem_endereco = 1\n"
               "                                    then cep.id_camara_estoque end id_camara_estoque,\n"
               "                               case when cep.realizar_contagem_pallet = 1\n"
               "                                    then cep.id_pallet_estoque end id_pallet_estoque,\n"
               "                               case when cep.realizar_contagem_pallet = 1 or ") +
           kForaDoInventario +
           QStringLiteral("\n"
                          "                                    then cep.id_end_almoxarifado_contagem end "
                          "id_end_almoxarifado_contagem,\n"
                          "                               case when cep.realizar_contagem_pallet = 1 or ") +
           kForaDoInventario +
           QStringLiteral(
               "\n"
               "                                    then cep.id_camara_contagem end id_camara_contagem,\n"
               "                               case when cep.realizar_contagem_pallet = 1\n"
               "                                    then cep.id_pallet_contagem end id_pallet_contagem,\n"
               "                               case when cep.realizar_contagem_pallet = 1 and "
               "cep.numero_contagem = 1\n"
               "                                    then cep.id_inventario_contagem_pallet end "
               "id_inventario_contagem_pallet,\n"
               "                               case when cep.realizar_contagem_pallet = 1 and "
               "cep.numero_contagem = 1\n"
               "                                    then cep.data_criacao end data_criacao,\n"
               "                               case when cep.realizar_contagem_pallet = 1 and "
               "cep.numero_contagem = 1\n"
               "                                    then cep.usuario_criacao end usuario_criacao,\n"
               "                               case when cep.numero_contagem = 1\n"
               "                                    then coalesce(cep.volume_contagem_pallet, 0) else 0 end "
               "volume_contagem_pallet,\n"
               "                               case when cep.numero_contagem = 1\n"
               "                                    then coalesce(cep.peso_contagem_pallet, 0) else 0 end "
               "peso_contagem_pallet,\n"
               "                               case when cep.data_producao_contagem_pallet is not null\n"
               "                                    then cep.data_producao end data_producao,\n"
               "                               case when cep.data_validade_contagem_pallet is not null\n"
               "                                    then cep.data_validade end data_validade,\n"
               "                               cep.data_producao_contagem_pallet, "
               "cep.data_validade_contagem_pallet,\n"
               "                               cep.volume_estoque, cep.peso_estoque, cep.volume_contagem, "
               "cep.peso_contagem,\n"
               "                               cep.reenderecar, cep.atualizar_conforme_contagem, "
               "cep.numero_contagem,\n"
               "                               cep.realizar_contagem_pallet, "
               "cep.realizar_contagem_endereco,\n"
               "                               case when cep.volume_estoque > 0\n"
               "                                    then cep.id_end_almoxarifado_estoque end "
               "endereco_caixa_estoque,\n"
               "                               case when cep.volume_contagem > 0\n"
               "                                    then cep.id_end_almoxarifado_contagem end "
               "endereco_caixa_contagem\n"
               "                          from vorna_pcp.temp_contagem_endereco_pallet cep\n") +
           kEnderecoDoInventario + QStringLiteral("                         where cep.id_inventario = ") +
           kInventario + QStringLiteral("\n") + kFiltroContagem + kFiltroCamara +
           QStringLiteral(
               "                       ) r\n"
               "                 group by r.id_inventario, r.sequencial_produto, r.codigo_almoxarifado,\n"
               "                          r.id_end_almoxarifado_estoque, r.id_camara_estoque, "
               "r.id_pallet_estoque,\n"
               "                          r.id_end_almoxarifado_contagem, r.id_camara_contagem, "
               "r.id_pallet_contagem,\n"
               "                          r.id_inventario_contagem_pallet, r.data_criacao, "
               "r.usuario_criacao,\n"
               "                          r.volume_contagem_pallet, r.peso_contagem_pallet,\n"
               "                          r.data_producao, r.data_validade,\n"
               "                          r.data_producao_contagem_pallet, r.data_validade_contagem_pallet,\n"
               "                          r.numero_contagem, r.realizar_contagem_pallet, "
               "r.realizar_contagem_endereco\n"
               "               ) l\n"
               "         inner join vorna_ven.produto p on p.sequencial_produto = l.sequencial_produto\n"
               "          left join vorna_mat.endereco_almoxarifado ee\n"
               "            on ee.id_endereco_almoxarifado = l.id_end_almoxarifado_estoque\n"
               "          left join vorna_mat.endereco_almoxarifado ec\n"
               "            on ec.id_endereco_almoxarifado = l.id_end_almoxarifado_contagem\n"
               "          left join vorna_mat.camara ce on ce.id_camara = l.id_camara_estoque\n"
               "          left join vorna_mat.camara cc on cc.id_camara = l.id_camara_contagem\n"
               "         where l.peso_contagem + l.peso_estoque > 0\n"
               "       ) x\n"
               " where (cast(:DIVERGENCIA as integer) = 0 and x.diferenca = 'S')\n"
               "    or (cast(:DIVERGENCIA as integer) = 1 and x.diferenca = 'N')\n"
               "    or cast(:DIVERGENCIA as integer) > 1\n"
               " order by x.id_end_almoxarifado_estoque, x.codigo_camara_estoque, "
               "x.id_end_almoxarifado_estoque,\n"
               "          x.id_pallet_estoque, x.codigo_produto");
}

// Lists the lines by stock position, without blanking by the operation's flags and without a
// divergence filter. A box with no counted position takes its stock position as the counted one,
// so that it groups with the boxes found in place: of 10 boxes on a pallet, 8 counted there, the
// result is one line of 10 against 8, not two lines of 8 against 8 and 2 against 0. Boxes found at
// another position do form their own line, and with count 0 so does each count.
QString sqlProdutoPallet() {
    // Missing address, chamber and pallet ids go out as 0, which is the form sqlProdutoEtiqueta
    // compares with, so a line's keys can be passed to it as they are. The marks are reduced per
    // line in opposite ways: reenderecar takes the highest value, so one marked box is enough,
    // while atualizar_conforme_contagem takes the lowest, so one unmarked box turns the line to 0.
    // Quantities are made 0 before they are summed, because a null total would make the weight
    // test at the end drop the line.
    return QStringLiteral(
               "select x.id_inventario, x.realizar_contagem_pallet, x.realizar_contagem_endereco,\n") +
           kContagemLiberadaSeguinte +
           QStringLiteral(
               "       x.sequencial_produto, x.codigo_produto, x.descricao_produto,\n"
               "       x.codigo_produto || ' - ' || x.descricao_produto produto_pallet,\n"
               "       x.codigo_almoxarifado,\n"
               "       coalesce(x.id_end_almoxarifado_estoque, 0) id_end_almoxarifado_estoque,\n"
               "       x.descricao_endereco_estoque, coalesce(x.codigo_endereco_estoque, 0) "
               "codigo_endereco_estoque,\n"
               "       coalesce(x.id_camara_estoque, 0) id_camara_estoque,\n"
               "       coalesce(x.codigo_camara_estoque, 0) codigo_camara_estoque, "
               "x.descricao_camara_estoque,\n"
               "       coalesce(x.id_pallet_estoque, 0) id_pallet_estoque,\n"
               "       x.volume_estoque, x.peso_estoque,\n"
               "       case when x.diferenca = 'N' then 'Não' else 'Sim' end diferenca,\n"
               "       x.reenderecar, x.atualizar_conforme_contagem\n"
               "  from (select l.*, p.codigo_produto, p.descricao descricao_produto,\n"
               "               ee.busca codigo_endereco_estoque,\n"
               "               coalesce(ee.descricao, 'SEM ENDEREÇO INFORMADO') descricao_endereco_estoque,\n"
               "               ce.codigo_camara codigo_camara_estoque, ce.descricao "
               "descricao_camara_estoque,\n"
               "               ") +
           kDiferenca +
           QStringLiteral(
               " diferenca\n"
               "          from (select r.id_inventario, r.sequencial_produto, r.codigo_almoxarifado,\n"
               "                       r.id_end_almoxarifado_estoque, r.id_camara_estoque, "
               "r.id_pallet_estoque,\n"
               "                       r.id_end_almoxarifado_contagem, r.id_camara_contagem, "
               "r.id_pallet_contagem,\n"
               "                       r.realizar_contagem_pallet, r.realizar_contagem_endereco,\n"
               "                       max(r.reenderecar) reenderecar,\n"
               "                       min(r.atualizar_conforme_contagem) atualizar_conforme_contagem,\n"
               "                       r.numero_contagem,\n"
               "                       sum(r.volume_estoque) volume_estoque, sum(r.peso_estoque) "
               "peso_estoque,\n"
               "                       sum(r.volume_contagem) volume_contagem, sum(r.peso_contagem) "
               "peso_contagem\n"
               "                  from (select cep.id_inventario, cep.sequencial_produto, "
               "cep.codigo_almoxarifado,\n"
               "                               cep.id_end_almoxarifado_estoque, cep.id_camara_estoque,\n"
               "                               cep.id_pallet_estoque,\n"
               "                               coalesce(cep.id_end_almoxarifado_contagem,\n"
               "                                        cep.id_end_almoxarifado_estoque) "
               "id_end_almoxarifado_contagem,\n"
               "                               coalesce(cep.id_camara_contagem, cep.id_camara_estoque) "
               "id_camara_contagem,\n"
               "                               coalesce(cep.id_pallet_contagem, cep.id_pallet_estoque) "
               "id_pallet_contagem,\n"
               "                               cep.realizar_contagem_pallet, "
               "cep.realizar_contagem_endereco,\n"
               "                               coalesce(cep.reenderecar, 0) reenderecar,\n"
               "                               coalesce(cep.atualizar_conforme_contagem, 0) "
               "atualizar_conforme_contagem,\n"
               "                               cep.numero_contagem,\n"
               "                               coalesce(cep.volume_estoque, 0) volume_estoque,\n"
               "                               coalesce(cep.peso_estoque, 0) peso_estoque,\n"
               "                               coalesce(cep.volume_contagem, 0) volume_contagem,\n"
               "                               coalesce(cep.peso_contagem, 0) peso_contagem\n"
               "                          from vorna_pcp.temp_contagem_endereco_pallet cep\n"
               "                         where cep.id_inventario = ") +
           kInventario + QStringLiteral("\n") + kFiltroContagem + kFiltroCamara +
           QStringLiteral(
               "                       ) r\n"
               "                 group by r.id_inventario, r.sequencial_produto, r.codigo_almoxarifado,\n"
               "                          r.id_end_almoxarifado_estoque, r.id_camara_estoque, "
               "r.id_pallet_estoque,\n"
               "                          r.id_end_almoxarifado_contagem, r.id_camara_contagem, "
               "r.id_pallet_contagem,\n"
               "                          r.realizar_contagem_pallet, r.realizar_contagem_endereco,\n"
               "                          r.numero_contagem\n"
               "               ) l\n"
               "         inner join vorna_ven.produto p on p.sequencial_produto = l.sequencial_produto\n"
               "          left join vorna_mat.endereco_almoxarifado ee\n"
               "            on ee.id_endereco_almoxarifado = l.id_end_almoxarifado_estoque\n"
               "          left join vorna_mat.camara ce on ce.id_camara = l.id_camara_estoque\n"
               "         where l.peso_contagem + l.peso_estoque > 0\n"
               "       ) x\n"
               " order by x.id_end_almoxarifado_estoque, x.codigo_camara_estoque, "
               "x.id_end_almoxarifado_estoque,\n"
               "          x.id_pallet_estoque, x.codigo_produto");
}

// The boxes behind one line, chosen by product, chamber, pallet and address. Zero has two meanings
// here: in :ID_CAMARA it lifts the chamber filter, while in :ID_CAMARA_ESTOQUE it asks for boxes
// without a chamber, as it does for the pallet and the address. The stock test sits in the join
// and not in the where clause, so a box that was counted but is not in stock stays, with empty
// stock columns. The group by has no aggregate; it removes repeats when a box has several records
// in the same count. The two qtde columns are 1 or 0 per row.
QString sqlProdutoEtiqueta() {
    // The counted label is joined on the count too: a box counted only in an earlier count is
    // not counted in this one. The stock label is shown only for a box that is in stock.
    return QStringLiteral(
               "select cep.id_inventario, cep.sequencial_produto, cep.codigo_almoxarifado, "
               "cep.id_lote_entrada,\n"
               "       cep.id_end_almoxarifado_estoque,\n"
               "       coalesce(cep.id_camara_estoque, 0) id_camara_estoque,\n"
               "       coalesce(cep.id_pallet_estoque, 0) id_pallet_estoque,\n"
               "       le.data_producao data_producao_estoque, le.data_validade data_validade_estoque,\n"
               "       le.numero_caixa numero_caixa_estoque,\n"
               "       case when le.numero_caixa is not null then 1 else 0 end qtde_data_producao_estoque,\n"
               "       cep.peso_estoque,\n"
               "       lc.numero_caixa numero_caixa_contagem, lc.data_producao data_producao_contagem,\n"
               "       lc.data_validade data_validade_contagem, cep.peso_contagem,\n"
               "       case when lc.numero_caixa is not null then 1 else 0 end qtde_data_producao_contagem\n"
               "  from vorna_pcp.temp_contagem_endereco_pallet cep\n"
               "  left join vorna_pcp.lote_entrada le\n"
               "    on le.id_lote_entrada = cep.id_lote_entrada\n"
               "   and cep.volume_estoque > 0\n"
               "  left join vorna_pcp.inventario_contagem ic\n"
               "    on ic.id_lote_entrada = cep.id_lote_entrada\n"
               "   and ic.id_inventario_produto = cep.id_inventario_produto\n"
               "   and ic.numero_contagem = cep.numero_contagem\n"
               "  left join vorna_pcp.lote_entrada lc on lc.id_lote_entrada = ic.id_lote_entrada\n"
               " where cep.id_inventario = ") +
           kInventario + QStringLiteral("\n") + kFiltroContagem + kFiltroCamara +
           QStringLiteral(
               "   and coalesce(cep.peso_contagem, 0) + coalesce(cep.peso_estoque, 0) > 0\n"
               "   and coalesce(cep.id_camara_estoque, 0) = cast(:ID_CAMARA_ESTOQUE as numeric)\n"
               "   and coalesce(cep.id_pallet_estoque, 0) = cast(:ID_PALLET_ESTOQUE as numeric)\n"
               "   and coalesce(cep.id_end_almoxarifado_estoque, 0) = cast(:ID_END_ALMOXARIFADO_ESTOQUE as "
               "numeric)\n"
               "   and cep.sequencial_produto = cast(:SEQUENCIAL_PRODUTO as numeric)\n"
               " group by cep.id_inventario, cep.sequencial_produto, cep.codigo_almoxarifado, "
               "cep.id_lote_entrada,\n"
               "          cep.id_end_almoxarifado_estoque, cep.id_camara_estoque, cep.id_pallet_estoque,\n"
               "          le.data_producao, le.data_validade, le.numero_caixa, cep.peso_estoque,\n"
               "          lc.numero_caixa, lc.data_producao, lc.data_validade, cep.peso_contagem\n"
               " order by coalesce(cep.id_camara_estoque, 0), cep.id_end_almoxarifado_estoque,\n"
               "          coalesce(cep.id_pallet_estoque, 0), cep.sequencial_produto, "
               "cep.codigo_almoxarifado,\n"
               "          le.numero_caixa, lc.numero_caixa");
}

// The comparison itself is done by the database function, and "select *" passes on whatever
// columns it returns, so a change to its result reaches the caller without a change here. The
// casts give both arguments a definite type, which PostgreSQL needs to pick the function when the
// driver sends untyped parameters. The arguments are positional: inventory first, then count.
QString sqlVerificaDivergencia() {
    // Grouped in the database, in memory: at 100,000 boxes a sort of the groups spills to disk.
    return QStringLiteral(
        "select * from vorna_pcp_pkg_inventario.divergencias_contagem(cast(:ID_INVENTARIO as integer),\n"
        "                                                           cast(:NUMERO_CONTAGEM as integer))");
}

// A test of existence: the answer is whether a row comes back, not the id in it, and the limit
// lets the search stop at the first counted box. The count must match exactly, so 0 does not stand
// for all counts here as it does in kFiltroContagem. It looks at the recorded counts in
// inventario_contagem and not at the working table, so it does not depend on that table having
// been filled.
QString sqlContagemRealizada() {
    return QStringLiteral("SELECT P.ID_INVENTARIO_PRODUTO\n"
                          "FROM VORNA_PCP.INVENTARIO_PRODUTO P\n"
                          "INNER JOIN VORNA_PCP.INVENTARIO_CONTAGEM I\n"
                          "ON P.ID_INVENTARIO_PRODUTO = I.ID_INVENTARIO_PRODUTO\n"
                          "WHERE I.NUMERO_CONTAGEM = :NUMERO_CONTAGEM\n"
                          "AND P.ID_INVENTARIO   = :ID_INVENTARIO\n"
                          "LIMIT 1");
}

// An aggregate without group by returns one row even when nothing matches, so the caller must read
// the value and not test for a row: 0 means that no box of this count is marked, 3 that three are.
// A null mark does not pass "> 0" and counts as unmarked. The marks it looks for are those set by
// sqlMarcaProduto and sqlMarcaPallet. Its placeholders are in lower case, unlike those of the grid
// queries, and names are to be bound as written.
QString sqlExisteReenderecamento() {
    return QStringLiteral("select count(1)reenderecar\n"
                          "from vorna_pcp.temp_contagem_endereco_pallet\n"
                          "where reenderecar > 0\n"
                          "and id_inventario = :id_inventario\n"
                          "and numero_contagem = :numero_contagem");
}

// A procedure in PostgreSQL is run with call and cannot be used in a select. The arguments are
// matched by position, inventory and then count; the P_ names are only placeholders for binding.
QString sqlGeraTempContagem() {
    return QStringLiteral("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(:P_ID_INVENTARIO,\n"
                          ":P_NUMERO_CONTAGEM)");
}

// The five values reach the procedure by position, so their order here must follow its signature:
// inventory, count, release date, releasing user and the readdressing mark. Renaming a placeholder
// affects only the binding, while moving one changes which argument it fills.
QString sqlInsereControleContagem() {
    return QStringLiteral(
        "call vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(:p_id_inventario,\n"
        ":p_numero_contagem_liberada,\n"
        ":p_data_liberacao,\n"
        ":p_usuario_liberacao,\n"
        ":p_reenderecar\n"
        ")");
}

// Takes the inventory alone, with no count, so it cannot be limited to a single count from here.
QString sqlInsereInventarioProduto() {
    return QStringLiteral(
        "call vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(:id_inventario)");
}

// Sets both marks on the boxes of a product in an inventory. There is no condition on the count,
// so the rows of every count of that inventory are marked together, whichever count the user is
// looking at. Both marks are written each time: a caller that wants to change one must also bind
// the current value of the other, or it is overwritten.
QString sqlMarcaProduto(bool correcaoPallet) {
    QString sql = QStringLiteral("update vorna_pcp.temp_contagem_endereco_pallet\n"
                                 "set atualizar_conforme_contagem = :atualizar_conforme_contagem\n"
                                 ",   reenderecar                 = :reenderecar\n"
                                 "where id_inventario               = :id_inventario\n"
                                 "and sequencial_produto          = :sequencial_produto");
    // These two placeholders exist only when correcaoPallet is true, so the caller must bind them
    // under the same flag. A value other than 0 narrows the update: chamber 7 with pallet 0 marks
    // the product's boxes of chamber 7 on whichever pallet they have. For 0 or null the case
    // returns the column itself, and the comparison then holds for rows where that column is
    // filled in, since in SQL null = null is not true.
    if (correcaoPallet)
        sql += QStringLiteral("\nand id_camara_estoque           = case when "
                              "coalesce(cast(:id_camara_estoque as numeric), 0) = 0\n"
                              "                                     then id_camara_estoque else "
                              "cast(:id_camara_estoque as numeric) end\n"
                              "and id_pallet_estoque           = case when coalesce(cast(:id_pallet_estoque "
                              "as numeric), 0) = 0\n"
                              "                                     then id_pallet_estoque else "
                              "cast(:id_pallet_estoque as numeric) end");
    return sql;
}

// Sets the marks on the boxes of one stock position and product, again in every count of the
// inventory. Each flag says whether that part of the position exists; when it does not, the
// statement tests "is null", because "= null" matches no row even if null is bound.
// sqlProdutoPallet shows a missing id as 0, and "= 0" does not find a null column, so such a key
// calls for a false flag and not for a bound 0.
QString sqlMarcaPallet(bool comEndereco, bool comPallet, bool comCamara) {
    // This head needs four placeholders, counting the product added further down, whatever the
    // flags; each flag that is true adds one more. With an address and a chamber but no pallet,
    // six values are bound and :id_pallet_estoque does not occur in the text.
    QString sql = QStringLiteral("update vorna_pcp.temp_contagem_endereco_pallet\n"
                                 "set atualizar_conforme_contagem = :atualizar_conforme_contagem\n"
                                 ",   reenderecar                 = :reenderecar\n"
                                 "where id_inventario               = :id_inventario");
    // A false flag restricts the update to boxes without an address; it does not widen it to all
    // addresses. The pallet and chamber conditions follow the same rule, so with all three flags
    // false only boxes with no position at all are marked.
    sql += comEndereco ? QStringLiteral("\nand id_end_almoxarifado_estoque = :id_end_almoxarifado_estoque")
                       : QStringLiteral("\nand id_end_almoxarifado_estoque is null");
    sql += comPallet ? QStringLiteral("\nand id_pallet_estoque = :id_pallet_estoque")
                     : QStringLiteral("\nand id_pallet_estoque is null");
    // The product is a condition in every variant, because a pallet or address may hold several
    // products and the grid line being marked stands for just one of them.
    sql += QStringLiteral("\nand sequencial_produto = :sequencial_produto");
    sql += comCamara ? QStringLiteral("\nand id_camara_estoque = :id_camara_estoque")
                     : QStringLiteral("\nand id_camara_estoque is null");
    return sql;
}

} // namespace fechamento_produto
