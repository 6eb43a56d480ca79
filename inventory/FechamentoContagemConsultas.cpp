/*
 * Builds the SQL text for the count closing screen and runs none of it. The two grid statements
 * share a pipeline: a select yields lines with a case digit and counted amounts, comSaldo joins
 * the stock balances and works out differences, and comTotais adds grand totals and the order. The
 * case digit then selects the statement that lists the readings behind a line, so the digits and
 * product codes must agree between a grid and its detail. The rules on which readings count and
 * which count they belong to are shared text fragments that rely on fixed table aliases.
 */
#include "inventory/FechamentoContagemConsultas.h"

namespace fechamento_contagem {

namespace {

// A reading counts for its product unless the product is weighed and the code read is one of its
// EAN codes for the company (cb: the reading, p: its product).
const QString kLeituraConta =
    QStringLiteral("(p.codigo_unidade_medida not in ('KG', 'LT')\n"
                   "                or not exists (select 1 from vorna_ven.produto_ean e\n"
                   "                                where e.codigo_empresa = :codigo_empresa\n"
                   "                                  and e.sequencial_produto = cb.sequencial_produto\n"
                   "                                  and e.codigo_ean = cb.codbar))");
// The opposite of kLeituraConta for a product that has a unit: a reading of such a product meets
// exactly one of the two. A change to the units or to the EAN lookup must be made in both, and in
// the unit tests of kTotais and case '3', or a reading would show in both grids or in neither.
const QString kLeituraEan =
    QStringLiteral("p.codigo_unidade_medida in ('KG', 'LT')\n"
                   "           and exists (select 1 from vorna_ven.produto_ean e\n"
                   "                        where e.codigo_empresa = :codigo_empresa\n"
                   "                          and e.sequencial_produto = cb.sequencial_produto\n"
                   "                          and e.codigo_ean = cb.codbar)");
// A reading without count number belongs to count 1.
const QString kDaContagem = QStringLiteral(
    "(cb.numero_contagem = :numero_contagem or (cb.numero_contagem is null and :numero_contagem = 1))");

// Balance, differences and totals over the lines of `linhas` (joined to the prepared balances).
QString comSaldo(const QString& colunas, const QString& linhas) {
    // `linhas` must supply every f. column named here, and `colunas` must end in a comma when not
    // empty because it is spliced right before f.caso. The left join keeps products without a
    // balance, which then count as 0. Differences are balance minus count: a balance of 10 and a
    // count of 12 give -2. The balances need at most one row per product and warehouse, otherwise
    // a line would repeat and be summed twice.
    return QStringLiteral(
               "select %1 f.caso, f.critica, f.codigo_produto, f.descricao, f.codigo_unidade_medida,\n"
               "       f.codigo_almoxarifado, f.sequencial_produto,\n"
               "       coalesce(f.peso_contagem, 0) as peso_contagem,\n"
               "       coalesce(f.quantidade_contagem, 0) as quantidade_contagem,\n"
               "       coalesce(s.quantidade_saldo_estoque, 0) as saldo_quantidade,\n"
               "       coalesce(s.peso_saldo_estoque, 0) as saldo_peso,\n"
               "       coalesce(s.quantidade_saldo_estoque, 0) - coalesce(f.quantidade_contagem, 0)"
               " as quantidade_diferenca,\n"
               "       coalesce(s.peso_saldo_estoque, 0) - coalesce(f.peso_contagem, 0) as peso_diferenca\n"
               "  from (%2) f\n"
               "  left join vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque() s\n"
               "    on s.sequencial_produto = f.sequencial_produto\n"
               "   and s.codigo_almoxarifado = f.codigo_almoxarifado")
        .arg(colunas, linhas);
}

// The totals: sums of balance minus sums of counts (every line carries both, never null). The
// lines in order of case, then product code: the case is a single digit, so the two make one
// text key, which sorts much faster than two.
QString comTotais(const QString& linhas) {
    // The empty over () makes the window the whole result, so every row carries the same totals
    // and the grid needs no second query. Balances 10 and 5 against counts 12 and 5 put -2 on both
    // rows. The sums start from balances and counts, not from the difference columns.
    return QStringLiteral(
               "select t.*,\n"
               "       sum(t.saldo_quantidade - t.quantidade_contagem) over () as total_diferenca_qtde,\n"
               "       sum(t.saldo_peso - t.peso_contagem) over () as tota_diferenca_peso\n"
               "  from (%1) t\n"
               " order by t.caso || t.codigo_produto")
        .arg(linhas);
}

// A count's readings per product come from their totals, kept as the readings are written (a
// reading without count number is count 1). t: the product's totals, e: those read by an EAN code
// of the product for the company, taken out of a weighed product's count.
const QString kTotais = QStringLiteral(
    "  left join vorna_pcp.inventario_codbar_total t\n"
    "    on t.id_inventario = ip.id_inventario and t.numero_contagem = :numero_contagem\n"
    "   and t.sequencial_produto = ip.sequencial_produto\n"
    "  left join vorna_pcp.inventario_codbar_ean_total e\n"
    "    on e.id_inventario = ip.id_inventario and e.numero_contagem = :numero_contagem\n"
    "   and e.sequencial_produto = ip.sequencial_produto and e.codigo_empresa = :codigo_empresa\n"
    "   and p.codigo_unidade_medida in ('KG', 'LT')\n");

// Must match kLeituraVazia in number, order and type of columns: case '5' joins the two with union
// all, and the top grid's detail returns one or the other depending on the case.
const QString kColunasLeitura =
    QStringLiteral("cb.id_inventario, cb.codbar, cb.data_leitura, cb.usuario_leitura, cb.maquina_leitura, "
                   "cb.peso, cb.quantidade");
// The casts give each null the type of the real column, so the empty line can stand in for a
// reading without changing the column types of the result.
const QString kLeituraVazia =
    QStringLiteral("cast(null as integer) as id_inventario, cast(null as varchar) as codbar, "
                   "cast(null as timestamp) as data_leitura, cast(null as varchar) as usuario_leitura, "
                   "cast(null as varchar) as maquina_leitura, cast(null as numeric) as peso, "
                   "cast(null as numeric) as quantidade");

} // namespace

// Returns one row, or none if the inventory, its warehouse or its operation is not found, since
// both joins are inner. An inventory without release records reports count 1 as released, because
// the first count needs no release.
QString sqlInventario() {
    // For ultima_contagem, "nulls last" matters: a descending sort in PostgreSQL puts nulls first,
    // so a reading without number would hide a later count. Readings numbered null, 2 and 3 give
    // 3, only unnumbered ones give 1, and none at all gives 0. Readings of products outside the
    // inventory are ignored.
    return QStringLiteral(
        "select i.*,\n"
        "       a.codigo_almoxarifado || ' - ' || a.nome as nome_almoxarifado,\n"
        "       o.numero_contagem,\n"
        "       coalesce((select max(c.numero_contagem_liberada)\n"
        "                   from vorna_pcp.controle_contagem_inventario c\n"
        "                  where c.id_inventario = i.id_inventario), 1) as numero_contagem_liberada,\n"
        "       coalesce((select coalesce(cb.numero_contagem, 1)\n"
        "                   from vorna_pcp.inventario_codbar cb\n"
        "                  where cb.id_inventario = i.id_inventario\n"
        "                    and exists (select 1 from vorna_pcp.inventario_produto ip\n"
        "                                 where ip.id_inventario = cb.id_inventario\n"
        "                                   and ip.sequencial_produto = cb.sequencial_produto)\n"
        "                  order by cb.numero_contagem desc nulls last\n"
        "                  limit 1), 0) as ultima_contagem,\n"
        "       a.codigo_empresa\n"
        "  from vorna_pcp.inventario i\n"
        "  join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado\n"
        "  join vorna_pcp.operacao_inventario o on o.codigo_operacao = i.codigo_operacao\n"
        " where i.id_inventario = :id_inventario");
}

// Products of the inventory (direct application apart): read and counted ('0') or not read at
// all ('1'). A product whose readings all fail the EAN rule is in neither.
QString sqlFechamento() {
    // A missing totals row (t.leituras null) means nothing was read. For a KG product with 5
    // readings, 2 of them by EAN, 5 > 2 keeps the line and the EAN amounts are subtracted; with
    // all 5 by EAN the last condition drops it, and case '3' of the other grid shows it. For other
    // units e never joins, so every reading counts. The left join to material keeps products that
    // have no material. kTotais relies on the aliases ip and p joined before it.
    const QString linhas =
        QStringLiteral(
            "select coalesce(ip.atualizar, 0) as atualizar,\n"
            "       case when t.leituras is null then '1' else '0' end as caso,\n"
            "       case when t.leituras is null then '(001) Nenhuma leitura realizada' end as critica,\n"
            "       p.codigo_produto, p.descricao, p.codigo_unidade_medida,\n"
            "       cast(:codigo_almoxarifado as integer) as codigo_almoxarifado,\n"
            "       ip.sequencial_produto, t.peso - coalesce(e.peso, 0) as peso_contagem,\n"
            "       t.quantidade - coalesce(e.quantidade, 0) as quantidade_contagem\n"
            "  from vorna_pcp.inventario_produto ip\n"
            "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
            "  left join vorna_mat.material m on m.codigo_material = p.codigo_material\n") +
        kTotais +
        QStringLiteral(" where ip.id_inventario = :id_inventario\n"
                       "   and coalesce(m.aplicacao_direta, 0) = 0\n"
                       "   and (t.leituras is null or t.leituras > coalesce(e.leituras, 0))");
    // Carries the mark through to the grid. An unread product arrives here with null amounts,
    // which comSaldo turns into 0, so its difference is the full balance.
    return comTotais(comSaldo(QStringLiteral("f.atualizar,"), linhas));
}

// The readings that cannot be booked: product not in the inventory ('2'), EAN of a weighed
// product ('3'), no product ('4'), direct-application product ('5', also without readings). Each
// case read from its own source, so none goes through every product of the inventory.
QString sqlFechamentoFalhas() {
    // Shared by the three branches that have a product, so their columns stay in the same order; a
    // union matches columns by position and takes the names from the first branch.
    const QString produto = QStringLiteral(
        "p.codigo_produto, p.descricao, p.codigo_unidade_medida,\n"
        "       cast(:codigo_almoxarifado as integer) as codigo_almoxarifado, p.sequencial_produto");
    // The sources differ by case. Case '2' takes the product's whole total, with no EAN deduction,
    // as the product is not in the inventory. Case '3' takes only the EAN totals of the company,
    // the very amounts sqlFechamento subtracts. Case '5' starts from the inventory's products and
    // left joins the totals, so an unread one still appears, with zeros.
    const QString linhas =
        QStringLiteral(
            "select '2' as caso, '(002) Produto não adicionado no inventário' as critica,\n"
            "       %1, t.peso as peso_contagem, t.quantidade as quantidade_contagem\n"
            "  from vorna_pcp.inventario_codbar_total t\n"
            "  join vorna_ven.produto p on p.sequencial_produto = t.sequencial_produto\n"
            " where t.id_inventario = :id_inventario\n"
            "   and t.numero_contagem = :numero_contagem\n"
            "   and not exists (select 1 from vorna_pcp.inventario_produto ip\n"
            "                    where ip.id_inventario = t.id_inventario\n"
            "                      and ip.sequencial_produto = t.sequencial_produto)\n"
            "union all\n"
            "select '3', '(003) Lido código EAN de produto com unidade de medida peso',\n"
            "       %1, e.peso, e.quantidade\n"
            "  from vorna_pcp.inventario_codbar_ean_total e\n"
            "  join vorna_pcp.inventario_produto ip\n"
            "    on ip.id_inventario = e.id_inventario and ip.sequencial_produto = e.sequencial_produto\n"
            "  join vorna_ven.produto p on p.sequencial_produto = e.sequencial_produto\n"
            " where e.id_inventario = :id_inventario\n"
            "   and e.numero_contagem = :numero_contagem\n"
            "   and e.codigo_empresa = :codigo_empresa\n"
            "   and p.codigo_unidade_medida in ('KG', 'LT')\n"
            "union all\n"
            "select '5', '(005) Produto do tipo aplicação direta',\n"
            "       %1, coalesce(t.peso, 0), coalesce(t.quantidade, 0)\n"
            "  from vorna_pcp.inventario_produto ip\n"
            "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
            "  join vorna_mat.material m\n"
            "    on m.codigo_material = p.codigo_material and m.aplicacao_direta = 1\n"
            "  left join vorna_pcp.inventario_codbar_total t\n"
            "    on t.id_inventario = ip.id_inventario and t.numero_contagem = :numero_contagem\n"
            "   and t.sequencial_produto = ip.sequencial_produto\n"
            " where ip.id_inventario = :id_inventario")
            .arg(produto);
    // These readings have no product to join a balance on, so this select skips comSaldo and must
    // list the same 13 columns in the same order, with zeros for balances and differences. A
    // column added to comSaldo has to be added here too. The count still enters the totals of
    // comTotais: an unidentified quantity of 4 lowers the total by 4.
    const QString naoLocalizados =
        QStringLiteral("select '4', '(004) Não localizado produto para o CodBar lido', '0000000000',\n"
                       "       'PRODUTO NÃO LOCALIZADO', null, null, null,\n"
                       "       t.peso, t.quantidade, 0, 0, 0, 0\n"
                       "  from vorna_pcp.inventario_codbar_total t\n"
                       " where t.id_inventario = :id_inventario\n"
                       "   and t.numero_contagem = :numero_contagem\n"
                       "   and t.sequencial_produto is null");
    // The union is made before comTotais wraps it, so the totals and the order cover all four
    // cases. No extra leading columns are passed, which keeps both sides equal in number.
    return comTotais(comSaldo(QString(), linhas) + QStringLiteral("\nunion all\n") + naoLocalizados);
}

// The readings of a line of the top grid: those that count for a read product ('0'), or one empty
// line for a product without readings in the count ('1'); one statement per case, as below.
QString sqlFechamentoItem(const QString& caso) {
    // Only "1" selects this branch; any other value gets the statement for read products. It
    // yields its single line of nulls only while the product really has no reading in the count.
    // This text has no :codigo_empresa, while the one below needs it through kLeituraConta.
    if (caso == QLatin1String("1"))
        return QStringLiteral("select p.codigo_produto, %2\n"
                              "  from vorna_pcp.inventario_produto ip\n"
                              "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                              " where ip.id_inventario = :id_inventario\n"
                              "   and p.codigo_produto = :codigo_produto\n"
                              "   and not exists (select 1 from vorna_pcp.inventario_codbar cb\n"
                              "                    where cb.id_inventario = ip.id_inventario\n"
                              "                      and cb.sequencial_produto = ip.sequencial_produto\n"
                              "                      and %1)")
            .arg(kDaContagem, kLeituraVazia);
    // kLeituraConta leaves out the EAN readings of weighed products, so the readings listed are
    // those whose amounts remain in the grid line after the subtraction.
    return QStringLiteral("select p.codigo_produto, %3\n"
                          "  from vorna_pcp.inventario_produto ip\n"
                          "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                          "  join vorna_pcp.inventario_codbar cb\n"
                          "    on cb.id_inventario = ip.id_inventario and cb.sequencial_produto = "
                          "ip.sequencial_produto\n"
                          " where ip.id_inventario = :id_inventario\n"
                          "   and p.codigo_produto = :codigo_produto\n"
                          "   and %1\n"
                          "   and %2\n"
                          " order by cb.data_leitura, cb.codbar")
        .arg(kDaContagem, kLeituraConta, kColunasLeitura);
}

// The readings of a line of the bottom grid, for its case ('2' to '5'): one statement per case,
// so the server plans only the one the line needs.
QString sqlFechamentoItemFalhas(const QString& caso) {
    // The branches use named placeholders instead of %1 because each needs a different set of
    // fragments; one chain of replacements at the end serves all of them, and a placeholder a
    // branch lacks is simply not found.
    QString linhas;
    // Values other than "3", "4" and "5" end in the last branch, case '2'. In case '4' the code
    // '0000000000' must equal the one sqlFechamentoFalhas gives its unidentified line, since the
    // outer filter compares it with :codigo_produto. Case '5' joins two selects: the readings of a
    // product, or one empty line when it has none in the count. Only case '3' uses
    // :codigo_empresa, through the EAN rule.
    if (caso == QLatin1String("3"))
        linhas = QStringLiteral("select '3' as caso, p.codigo_produto, {leitura}\n"
                                "  from vorna_pcp.inventario_produto ip\n"
                                "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                                "  join vorna_pcp.inventario_codbar cb\n"
                                "    on cb.id_inventario = ip.id_inventario and cb.sequencial_produto = "
                                "ip.sequencial_produto\n"
                                " where ip.id_inventario = :id_inventario\n"
                                "   and {contagem}\n"
                                "   and {ean}");
    else if (caso == QLatin1String("4"))
        linhas = QStringLiteral("select '4' as caso, '0000000000' as codigo_produto, {leitura}\n"
                                "  from vorna_pcp.inventario_codbar cb\n"
                                " where cb.id_inventario = :id_inventario\n"
                                "   and cb.sequencial_produto is null\n"
                                "   and {contagem}");
    else if (caso == QLatin1String("5"))
        linhas = QStringLiteral("select '5' as caso, p.codigo_produto, {leitura}\n"
                                "  from vorna_pcp.inventario_produto ip\n"
                                "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                                "  join vorna_mat.material m on m.codigo_material = p.codigo_material and "
                                "m.aplicacao_direta = 1\n"
                                "  join vorna_pcp.inventario_codbar cb\n"
                                "    on cb.id_inventario = ip.id_inventario and cb.sequencial_produto = "
                                "ip.sequencial_produto\n"
                                " where ip.id_inventario = :id_inventario\n"
                                "   and {contagem}\n"
                                "union all\n"
                                "select '5', p.codigo_produto, {sem_leitura}\n"
                                "  from vorna_pcp.inventario_produto ip\n"
                                "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                                "  join vorna_mat.material m on m.codigo_material = p.codigo_material and "
                                "m.aplicacao_direta = 1\n"
                                " where ip.id_inventario = :id_inventario\n"
                                "   and not exists (select 1 from vorna_pcp.inventario_codbar cb\n"
                                "                    where cb.id_inventario = ip.id_inventario\n"
                                "                      and cb.sequencial_produto = ip.sequencial_produto\n"
                                "                      and {contagem})");
    else
        linhas = QStringLiteral("select '2' as caso, p.codigo_produto, {leitura}\n"
                                "  from vorna_pcp.inventario_codbar cb\n"
                                "  join vorna_ven.produto p on p.sequencial_produto = cb.sequencial_produto\n"
                                " where cb.id_inventario = :id_inventario\n"
                                "   and {contagem}\n"
                                "   and not exists (select 1 from vorna_pcp.inventario_produto ip\n"
                                "                    where ip.id_inventario = cb.id_inventario\n"
                                "                      and ip.sequencial_produto = cb.sequencial_produto)");
    // The outer select lets a single filter and a single order apply to every case, including the
    // two halves of case '5' and the constant code of case '4'.
    QString sql = QStringLiteral("select x.* from (\n") + linhas +
                  QStringLiteral("\n) x\n"
                                 " where x.codigo_produto = :codigo_produto\n"
                                 " order by x.data_leitura, x.codbar");
    // Each replace changes all occurrences, which case '5' needs for its two {contagem}. The order
    // is free: no inserted fragment contains a placeholder, and "{leitura}" does not match inside
    // "{sem_leitura}" because its opening brace is part of the search.
    return sql.replace(QLatin1String("{contagem}"), kDaContagem)
        .replace(QLatin1String("{ean}"), kLeituraEan)
        .replace(QLatin1String("{leitura}"), kColunasLeitura)
        .replace(QLatin1String("{sem_leitura}"), kLeituraVazia);
}

} // namespace fechamento_contagem
