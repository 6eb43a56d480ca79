/*
 * Compares the stock of one product with an inventory count, date by date, on screen and on paper.
 * Two pairs of SQL texts feed the same view, chosen by the origin given to its constructor.
 * atualiza opens the query of dates; a double click on a date opens the boxes behind it, handing
 * over that row's group and date, so both queries of a pair must group in the same way. imprime
 * gives the open query of dates to a report whose layout is built once and then filled by element
 * name.
 */
#include "inventory/DiferencasPorData.h"

#include "framework/C_Global_Form5.h"
#include "framework/U_Preview.h"
#include "host/U_VORNA.h"
#include "inventory/Catalogo.h"
#include "platform/core/Format.h"
#include "platform/db/Query.h"
#include "platform/report/TotalDataSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/Grid.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/Language.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace diferencas_por_data {

namespace {

// Picks the expiry date when :POR_VALIDADE is 1 and the production date otherwise. %1 is the alias
// of the table that has both columns, so the same rule serves the working table and the labels.
const QString kData = QStringLiteral(
    "case when cast(:POR_VALIDADE as integer) = 1 then %1.data_validade else %1.data_producao end");

// The product's rows of the working table of the count (t).
const QString kDoProduto =
    QStringLiteral(" where t.id_inventario = cast(:ID_INVENTARIO as integer)\n"
                   "   and t.numero_contagem = cast(:NUMERO_CONTAGEM as integer)\n"
                   "   and t.sequencial_produto = cast(:SEQUENCIAL_PRODUTO as integer)\n"
                   "   and (coalesce(cast(:ID_CAMARA as integer), 0) = 0\n"
                   "        or (cast(:ID_CAMARA as integer) = -1 and t.id_camara_estoque is null)\n"
                   "        or t.id_camara_estoque = cast(:ID_CAMARA as integer))\n");

// The box rows of the product with their date: boxes in stock carry their dates in the working
// table, the few counted without stock take their label's (through the partial index of such
// rows). The counted side leaves out what a pallet's counted totals replace.
QString caixasProduto() {
    // Here %1 is the whole date expression, not an alias. The counted figures come twice:
    // volume_caixa is what was counted for the box itself, while volume_contagem drops to 0 in
    // count 1 when a pallet total exists. A box with volume 1 on a pallet counted as 40 gives
    // volume_caixa 1 and volume_contagem 0 in count 1, but 1 and 1 in count 2.
    const QString colunas = QStringLiteral(
        "select t.id_lote_entrada, t.id_end_almoxarifado_estoque, t.id_pallet_estoque,\n"
        "       t.id_end_almoxarifado_contagem, t.id_pallet_contagem, date_trunc('day', %1) as data,\n"
        "       coalesce(t.volume_estoque, 0) as volume_estoque, coalesce(t.peso_estoque, 0) as "
        "peso_estoque,\n"
        "       coalesce(t.volume_contagem, 0) as volume_caixa, coalesce(t.peso_contagem, 0) as peso_caixa,\n"
        "       case when t.numero_contagem = 1 and coalesce(t.volume_contagem_pallet, 0) > 0 then 0\n"
        "            else coalesce(t.volume_contagem, 0) end as volume_contagem,\n"
        "       case when t.numero_contagem = 1 and coalesce(t.peso_contagem_pallet, 0) > 0 then 0\n"
        "            else coalesce(t.peso_contagem, 0) end as peso_contagem\n"
        "  from vorna_pcp.temp_contagem_endereco_pallet t\n");
    // The two halves cannot return the same row, which is what makes "union all" right: "is
    // distinct from 0" takes the boxes in stock and those with a null volume, "= 0" takes the
    // rest. Changing one condition without the other would drop or repeat boxes. Only the second
    // half joins the labels, and its coalesce still prefers a date held by the working table.
    return colunas.arg(kData.arg(QStringLiteral("t"))) + kDoProduto +
           QStringLiteral("   and t.volume_estoque is distinct from 0\nunion all\n") +
           colunas.arg(QStringLiteral("coalesce(%1, %2)")
                           .arg(kData.arg(QStringLiteral("t")), kData.arg(QStringLiteral("le")))) +
           QStringLiteral(
               "  left join vorna_pcp.lote_entrada le on le.id_lote_entrada = t.id_lote_entrada\n") +
           kDoProduto + QStringLiteral("   and t.volume_estoque = 0\n");
}

// The difference is stock minus count: 10 in stock and 8 counted give 2, a shortage, while 8 in
// stock and 10 counted give -2. It expects the rows under the alias x and ends without a comma, so
// a "from" must follow.
const QString kSomas = QStringLiteral(
    "       sum(x.volume_estoque) as volume_estoque, sum(x.peso_estoque) as peso_estoque,\n"
    "       sum(x.volume_contagem) as volume_contagem, sum(x.peso_contagem) as peso_contagem,\n"
    "       sum(x.volume_estoque) - sum(x.volume_contagem) as volume_diferenca,\n"
    "       sum(x.peso_estoque) - sum(x.peso_contagem) as peso_diferenca\n");

// Puts a group number into words. Group 0, the rows with a date, matches no branch and gets null.
// %1 is the expression that yields the group.
const QString kObservacao =
    QStringLiteral("case %1 when 1 then 'SEM DATA' when 2 then 'ETIQUETA NÃO LOCALIZADA' end");

// Picks the boxes of the date row the user opened. The date is null in groups 1 and 2, so it is
// compared with "is not distinct from"; a plain "=" would find no box for them. %1 is the group
// expression and %2 the date expression of the query it is added to.
const QString kDoGrupo = QStringLiteral(" where %1 = cast(:GRUPO as integer)\n"
                                        "   and %2 is not distinct from cast(:DATA as timestamp)\n");

// Readings of the count that count for the product (a weighed product's EAN readings apart), with
// the box of their label, and the product's boxes in stock at the end of the inventory's date.
QString fontesContagem() {
    // Stock is rebuilt as it stood at the midnight after the inventory's date. For the 10th the
    // limit is the 11th at 00:00: a box labelled on the 10th at 23:50 is in, and a box shipped on
    // the 11th is still in, one shipped on the 10th is not. A reading of 13 digits starting with 2
    // points to a label, 2000000012345 to key 12345; the case keeps other codes away from the
    // bigint cast, and the left join keeps their readings. Readings without a count number belong
    // to count 1.
    return QStringLiteral(
               "with limite as (\n"
               "    select date_trunc('day', i.data) + interval '1 day' as limite\n"
               "      from vorna_pcp.inventario i where i.id_inventario = cast(:ID_INVENTARIO as integer)\n"
               "), estoque as (\n"
               "    select le.id_lote_entrada, le.id_endereco_almoxarifado, le.id_pallet, le.peso,\n"
               "           case when p.apuracao_quantidade_expedida = 0 then 1 else le.quantidade end as "
               "quantidade,\n"
               "           date_trunc('day', %1) as data\n"
               "      from vorna_pcp.lote_entrada le\n"
               "      join vorna_ven.produto p on p.sequencial_produto = le.sequencial_produto\n"
               "     cross join limite\n"
               "     where le.codigo_almoxarifado = cast(:CODIGO_ALMOXARIFADO as integer)\n"
               "       and le.sequencial_produto = cast(:SEQUENCIAL_PRODUTO as integer)\n"
               "       and le.cancelado = 0\n"
               "       and le.data_etiqueta < limite.limite\n"
               "       and (le.expedido = 0 or le.data_expedicao >= limite.limite)\n"
               "), leituras as (\n"
               "    select cb.codbar, cb.peso, cb.quantidade, cb.data_leitura, cb.usuario_leitura, "
               "cb.maquina_leitura,\n"
               "           lc.id_lote_entrada, date_trunc('day', %2) as data\n"
               "      from vorna_pcp.inventario_codbar cb\n"
               "      join vorna_ven.produto p on p.sequencial_produto = cb.sequencial_produto\n"
               "      left join vorna_pcp.lote_entrada lc\n"
               "        on lc.id_lote_entrada = case when cb.codbar ~ '^2[0-9]{12}$' then substr(cb.codbar, "
               "2)::bigint end\n"
               "     where cb.id_inventario = cast(:ID_INVENTARIO as integer)\n"
               "       and cb.sequencial_produto = cast(:SEQUENCIAL_PRODUTO as integer)\n"
               "       and (cb.numero_contagem = cast(:NUMERO_CONTAGEM as integer)\n"
               "            or (cb.numero_contagem is null and cast(:NUMERO_CONTAGEM as integer) = 1))\n"
               "       and (p.codigo_unidade_medida not in ('KG', 'LT')\n"
               "            or not exists (select 1 from vorna_ven.produto_ean e\n"
               "                            where e.codigo_empresa = cast(:CODIGO_EMPRESA as integer)\n"
               "                              and e.sequencial_produto = cb.sequencial_produto\n"
               "                              and e.codigo_ean = cb.codbar))\n"
               ")\n")
        .arg(kData.arg(QStringLiteral("le")), kData.arg(QStringLiteral("lc")));
}

} // namespace

// The view reads the result by column name: GRUPO, DATA, OBSERVACAO and the volumes and weights of
// stock, count and difference. The function therefore has to return the same names as
// sqlDatasContagem.
QString sqlDatasProduto() {
    // One pass over the product's boxes in the database, planned for these arguments.
    return QStringLiteral(
        "select * from vorna_pcp_pkg_inventario.diferencas_por_data_produto(cast(:ID_INVENTARIO as "
        "integer),\n"
        "    cast(:NUMERO_CONTAGEM as integer), cast(:SEQUENCIAL_PRODUTO as integer),\n"
        "    cast(:ID_CAMARA as integer), cast(:POR_VALIDADE as integer))");
}

// Lists the boxes behind one date of sqlDatasProduto, with what became of each in the count. The
// branches of SITUACAO are tested in order, so a box that was not counted is reported as such
// before its addresses are compared. A null address or pallet makes the "<>" test null, and the
// row moves on to the next branch. The last filter drops rows with neither stock nor count, and
// the group expression yields 0 or 1 here.
QString sqlCaixasProduto() {
    return QStringLiteral(
               "select x.id_lote_entrada as etiqueta,\n"
               "       ee.busca || ' - ' || ee.descricao as endereco_estoque, x.id_pallet_estoque as "
               "pallet_estoque,\n"
               "       case when x.volume_estoque > 0 then x.peso_estoque end as peso_estoque,\n"
               "       ec.busca || ' - ' || ec.descricao as endereco_contagem, x.id_pallet_contagem as "
               "pallet_contagem,\n"
               "       case when x.volume_caixa > 0 then x.peso_caixa end as peso_contagem,\n"
               "       case when x.volume_caixa = 0 then 'NÃO CONTADA'\n"
               "            when x.volume_estoque = 0 then 'SEM ESTOQUE'\n"
               "            when x.id_end_almoxarifado_estoque <> x.id_end_almoxarifado_contagem then 'OUTRO "
               "ENDEREÇO'\n"
               "            when x.id_pallet_estoque <> x.id_pallet_contagem then 'OUTRO PALLET'\n"
               "            else 'CONFERE' end as situacao\n"
               "  from (") +
           caixasProduto() +
           QStringLiteral(") x\n"
                          "  left join vorna_mat.endereco_almoxarifado ee\n"
                          "    on ee.id_endereco_almoxarifado = x.id_end_almoxarifado_estoque\n"
                          "  left join vorna_mat.endereco_almoxarifado ec\n"
                          "    on ec.id_endereco_almoxarifado = x.id_end_almoxarifado_contagem\n") +
           kDoGrupo.arg(QStringLiteral("case when x.data is null then 1 else 0 end"),
                        QStringLiteral("x.data")) +
           QStringLiteral("   and x.volume_estoque + x.volume_caixa > 0\n"
                          " order by x.id_lote_entrada");
}

QString sqlDatasContagem() {
    // The missing label is tested before the missing date. A reading whose label was not found has
    // no date either, so in the opposite order it would land in group 1 instead of 2.
    const QString grupo =
        QStringLiteral("case when x.etiqueta = 0 then 2 when x.data is null then 1 else 0 end");
    // Adds up three sources per date: boxes in stock, readings, and the part of the stock balance
    // that no box accounts for. With a balance of 100 and boxes adding up to 95, the remaining 5
    // appear under SEM DATA. The "having" looks at the stock and count sums, not at the
    // difference, so a date with 10 in stock and 10 counted is still listed, while one where the
    // four sums are zero is not.
    return fontesContagem() +
           QStringLiteral("select %1 as grupo, x.data, %2 as observacao,\n")
               .arg(grupo, kObservacao.arg(grupo)) +
           kSomas +
           QStringLiteral(
               "  from (select 1 as etiqueta, e.data, e.quantidade as volume_estoque, e.peso as "
               "peso_estoque,\n"
               "               0 as volume_contagem, 0 as peso_contagem\n"
               "          from estoque e\n"
               "        union all\n"
               "        select case when l.id_lote_entrada is null then 0 else 1 end, l.data, 0, 0, "
               "l.quantidade, l.peso\n"
               "          from leituras l\n"
               "        union all\n"
               "        -- the balance that no box carries\n"
               "        select 1, null, coalesce(sum(s.quantidade_saldo_estoque), 0)\n"
               "                        - (select coalesce(sum(e.quantidade), 0) from estoque e),\n"
               "               coalesce(sum(s.peso_saldo_estoque), 0) - (select coalesce(sum(e.peso), 0) "
               "from "
               "estoque e),\n"
               "               0, 0\n"
               "          from vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque() s\n"
               "         where s.sequencial_produto = cast(:SEQUENCIAL_PRODUTO as integer)\n"
               "           and s.codigo_almoxarifado = cast(:CODIGO_ALMOXARIFADO as integer)\n"
               "       ) x\n"
               " group by %1, x.data\n"
               "having sum(x.volume_estoque) <> 0 or sum(x.peso_estoque) <> 0\n"
               "    or sum(x.volume_contagem) <> 0 or sum(x.peso_contagem) <> 0\n"
               " order by %1, x.data")
               .arg(grupo);
}

// Matches boxes in stock with readings through a full join, so both an unread box and a reading
// without stock keep a row. The balance that sqlDatasContagem adds to group 1 belongs to no box
// and so has no line here.
QString sqlCaixasContagem() {
    // Takes the date of whichever side exists. It is used for both the group and the date filter,
    // so that a row falls under the same date as in sqlDatasContagem.
    const QString data = QStringLiteral("coalesce(e.data, l.data)");
    // Repeats the group rule of sqlDatasContagem for joined rows: 2 when neither a box in stock
    // nor a label was found, 1 when there is one but without a date, 0 otherwise. If the rule
    // changes in one query it must change in the other, or a double click would open the wrong
    // boxes.
    const QString grupo =
        QStringLiteral("case when e.id_lote_entrada is null and l.id_lote_entrada is null then 2 "
                       "when %1 is null then 1 else 0 end")
            .arg(data);
    // An unread box has no bar code to show, so its code is rebuilt in the form a reading has: key
    // 12345 is padded to 12 digits behind a 2, giving 2000000012345. In SITUACAO the unread case
    // comes first, then the reading without a label, then the label that is not in stock; what is
    // left was found on both sides.
    return fontesContagem() +
           QStringLiteral(
               "select coalesce(l.codbar, '2' || lpad(e.id_lote_entrada::text, 12, '0')) as etiqueta,\n"
               "       ea.busca || ' - ' || ea.descricao as endereco_estoque, e.id_pallet as "
               "pallet_estoque,\n"
               "       e.peso as peso_estoque, l.peso as peso_leitura, l.quantidade as quantidade_leitura,\n"
               "       l.data_leitura, l.maquina_leitura,\n"
               "       case when l.codbar is null then 'NÃO LIDA'\n"
               "            when e.id_lote_entrada is null and l.id_lote_entrada is null then 'ETIQUETA NÃO "
               "LOCALIZADA'\n"
               "            when e.id_lote_entrada is null then 'SEM ESTOQUE'\n"
               "            else 'CONFERE' end as situacao\n"
               "  from estoque e\n"
               "  full join leituras l on l.id_lote_entrada = e.id_lote_entrada\n"
               "  left join vorna_mat.endereco_almoxarifado ea on ea.id_endereco_almoxarifado = "
               "e.id_endereco_almoxarifado\n") +
           kDoGrupo.arg(grupo, data) + QStringLiteral(" order by 1, l.data_leitura");
}

// ---------------------------------------------------------------- report

namespace {

using report::Element;
using report::ElementKind;

constexpr double kMargem = 6.35;
// Serves as the height of the detail band and of the field and total elements, so a row of text
// fills its band.
constexpr double kLinha = 3.6;

// One printed column. The same entry drives its heading, its field in the detail band and its
// element in the totals, so the three stay aligned.
struct Coluna {
    const char* titulo;
    // Heading shared with the neighbouring column; empty for a column that stands alone.
    const char* grupo;
    // Field name in the data. With the prefixes "cap", "fld" and "tot" it also names the column's
    // elements, by which prepara finds them later.
    const char* campo;
    double largura;
    // Number format, and also the mark of a numeric column: when it is not empty the column is
    // right-aligned and gets a total.
    const char* picture;
};

// The order here is the printed order, and the columns that share a heading must stay next to each
// other in pairs. The widths add up to 188, and the constructor places them side by side without
// scaling, so a wider or an additional column has to fit the printable width.
const Coluna kColunas[] = {
    {"Data", "", "DATA", 22, ""},
    {"Observação", "", "OBSERVACAO", 40, ""},
    {"Volumes", "Estoque", "VOLUME_ESTOQUE", 20, ",0"},
    {"Peso", "Estoque", "PESO_ESTOQUE", 22, ",0.000"},
    {"Volumes", "Contagem", "VOLUME_CONTAGEM", 20, ",0"},
    {"Peso", "Contagem", "PESO_CONTAGEM", 22, ",0.000"},
    {"Volumes", "Diferença", "VOLUME_DIFERENCA", 20, ",0"},
    {"Peso", "Diferença", "PESO_DIFERENCA", 22, ",0.000"},
};

using ComTotal = report::TotalDataSource;

} // namespace

// Builds the fixed part of the report: bands, captions and empty elements. Nothing here depends on
// the data; prepara looks the elements up by name, so renaming one means changing it there too.
Relatorio::Relatorio() {
    report::Report& r = report_;
    r.page.landscape = false;
    r.page.margins = QMarginsF(kMargem, kMargem, kMargem, kMargem);
    const double largura = r.page.printableWidth();
    const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;

    r.pageHeader.height = 35;
    r.pageHeader.add(report::imageElement(QStringLiteral("imgLogo"), QRectF(0, 0, 47, 15)));
    r.pageHeader.add(report::textElement(QStringLiteral("lblTitulo"), QString(),
                                         QRectF(50, 3, largura - 50, 9), 14, true, false, direita));
    r.pageHeader.add(report::ruleElement(QStringLiteral("linCabecalho1"), 16.5, largura));
    const double y0 = 17.5;
    // Each entry becomes two elements, a caption and the value beside it. The names must be "lbl",
    // one capital and then small letters, because prepara derives them from the keys of the header
    // map.
    const struct {
        const char* nome;
        const char* titulo;
        double x, y, largura;
    } campos[] = {
        {"lblAlmoxarifado", "Almoxarifado:", 0, y0, 150},     {"lblInventario", "Inventário:", 0, y0 + 4, 30},
        {"lblContagem", "Contagem:", 60, y0 + 4, 20},         {"lblData", "Data Inventário:", 0, y0 + 8, 40},
        {"lblProduto", "Produto:", 0, y0 + 12, largura - 24},
    };
    for (const auto& c : campos) {
        // The caption takes 24 units and the value starts right after it, at c.x + 24. That is
        // also why the product's value is given the page width less 24.
        Element t = report::textElement(QString::fromLatin1(c.nome) + QStringLiteral("Titulo"),
                                        QString::fromUtf8(c.titulo), QRectF(c.x, c.y, 24, 4), 8);
        t.font.italic = true;
        r.pageHeader.add(t);
        Element v = report::textElement(QString::fromLatin1(c.nome), QString(),
                                        QRectF(c.x + 24, c.y, c.largura, 4), 8);
        v.font.italic = true;
        r.pageHeader.add(v);
    }
    r.pageHeader.add(report::ruleElement(QStringLiteral("linCabecalho2"), 34.5, largura));

    r.columnHeader.height = 8.5;
    r.detail.height = kLinha;
    // Makes the report print the group footer, the band that holds the "tot" elements. TOTAL is
    // not one of the columns in kColunas and so has no printed field.
    r.groupField = QStringLiteral("TOTAL");
    r.groupFooter.height = 5;
    r.groupFooter.topLine = true;
    // Left edge of the current column. It goes 0, 22, 62, 82, 104, 124, 146, 166 and ends at 188.
    double x = 0;
    QString grupoAnterior;
    for (const Coluna& c : kColunas) {
        const QString campo = QString::fromLatin1(c.campo);
        const bool numero = *c.picture != 0;
        const Qt::Alignment alinhamento = numero ? direita : Qt::AlignLeft | Qt::AlignVCenter;
        const QString grupo = QString::fromUtf8(c.grupo);
        // The heading is added at the first column of a pair only: VOLUME_ESTOQUE differs from the
        // empty group before it and adds "Estoque", and PESO_ESTOQUE finds the same group and adds
        // nothing. Its width is twice that of the first column, 40 for a column of 20.
        if (!grupo.isEmpty() && grupo != grupoAnterior)
            r.columnHeader.add(report::textElement(QStringLiteral("grp") + campo, grupo,
                                                   QRectF(x, 0.5, c.largura * 2, 3.5), 7, true, false,
                                                   Qt::AlignCenter));
        grupoAnterior = grupo;
        r.columnHeader.add(report::textElement(QStringLiteral("cap") + campo, QString::fromUtf8(c.titulo),
                                               QRectF(x + 0.5, 4.2, c.largura - 1, 3.5), 7, true, false,
                                               alinhamento));
        Element e =
            report::textElement(QStringLiteral("fld") + campo, campo,
                                QRectF(x + 0.5, 0, c.largura - 1, kLinha), 7, false, false, alinhamento);
        // textElement puts the field name in the element's text; as a Field, the element takes
        // that text as the name of the value to print. Without this the column would show the name
        // itself on every row.
        e.kind = ElementKind::Field;
        e.picture = numero                           ? QString::fromLatin1(c.picture)
                    : campo == QLatin1String("DATA") ? QStringLiteral("dd/mm/yyyy")
                                                     : QString();
        r.detail.add(e);
        // Every column gets an element in the footer, even the two without a total. DATA carries
        // the word "Total", OBSERVACAO stays empty, and the numeric ones are empty until prepara
        // writes their sums.
        r.groupFooter.add(
            report::textElement(QStringLiteral("tot") + campo,
                                campo == QLatin1String("DATA") ? QStringLiteral("Total") : QString(),
                                QRectF(x + 0.5, 0.8, c.largura - 1, kLinha), 7, true, false, alinhamento));
        x += c.largura;
    }
    r.columnHeader.add(report::ruleElement(QStringLiteral("linColunas"), 8.2, largura));

    r.pageFooter.height = 6;
    r.pageFooter.add(report::ruleElement(QStringLiteral("linRodape"), 0.5, largura));
    r.pageFooter.add(report::textElement(QStringLiteral("lblSistema"), QStringLiteral("MORVELIN Software"),
                                         QRectF(0, 1.5, 50, 4), 7));
    r.pageFooter.add(report::textElement(QStringLiteral("lblUsuarioTitulo"), QStringLiteral("Usuário:"),
                                         QRectF(62, 1.5, 12, 4), 7));
    r.pageFooter.add(report::textElement(QStringLiteral("lblUsuario"), QString(), QRectF(74, 1.5, 40, 4), 7));
    Element emissao =
        report::textElement(QStringLiteral("sysEmissao"), QString(), QRectF(118, 1.5, 30, 4), 7);
    emissao.kind = ElementKind::DateTime;
    emissao.picture = QStringLiteral("dd/mm/yyyy hh:nn");
    r.pageFooter.add(emissao);
    Element pagina = report::textElement(QStringLiteral("sysPagina"), QString(),
                                         QRectF(largura - 12, 1.5, 12, 4), 7, false, false, direita);
    pagina.kind = ElementKind::PageNumber;
    r.pageFooter.add(pagina);
}

// Fills the layout for one print run: titles, header values, data and totals. It can be called
// again on the same report, because each of these texts is overwritten rather than added to. The
// result of find is used without a test, so the names here must exist in the layout.
void Relatorio::prepara(const db::Query& datas, bool porValidade, const QVariantMap& cabecalho) {
    report::Report& r = report_;
    r.title = porValidade ? QStringLiteral("Diferenças por Data de Validade")
                          : QStringLiteral("Diferenças por Data de Produção");
    r.find(QStringLiteral("lblTitulo"))->text = r.title;
    r.find(QStringLiteral("capDATA"))->text =
        porValidade ? QStringLiteral("Validade") : QStringLiteral("Produção");
    // Turns a key into the name of its element: ALMOXARIFADO becomes "lbl" + "A" + "lmoxarifado",
    // which is lblAlmoxarifado. A date and time is printed as a date alone, and a key missing from
    // the map leaves an empty text.
    for (const char* campo : {"ALMOXARIFADO", "INVENTARIO", "CONTAGEM", "DATA", "PRODUTO"}) {
        const QString nome = QString::fromLatin1(campo);
        const QVariant v = cabecalho.value(nome);
        r.find(QStringLiteral("lbl") + nome.left(1) + nome.mid(1).toLower())->text =
            v.typeId() == QMetaType::QDateTime
                ? core::formatDateTime(QStringLiteral("dd/mm/yyyy"), v.toDateTime())
                : v.toString();
    }
    // Replaces the data source of an earlier run, which is destroyed at this point. The report is
    // given a bare pointer, so setData must follow at once, and dados_ has to live as long as the
    // report prints.
    dados_ = std::make_unique<ComTotal>(datas);
    r.setData(dados_.get());
    // Totals of the rows (the grid's footer).
    for (const Coluna& c : kColunas) {
        // Skips DATA and OBSERVACAO, so the word "Total" written by the constructor stays in
        // place.
        if (!*c.picture)
            continue;
        const QString campo = QString::fromLatin1(c.campo);
        const int i = dados_->fieldIndex(campo);
        // A null value converts to 0 and leaves the sum unchanged. With no rows the total prints
        // as a formatted zero.
        double soma = 0;
        for (int linha = 0; linha < dados_->rowCount(); ++linha)
            soma += dados_->value(linha, i).toDouble();
        r.find(QStringLiteral("tot") + campo)->text =
            core::formatNumber(QString::fromLatin1(c.picture), soma);
    }
    // Runs when the report is about to print, not here, and works on the report it is given
    // without capturing this object. The time and user are therefore those of the printing.
    r.beforePrint = [](report::Report& rel) {
        rel.printedAt = DataHoraServidor();
        rel.find(QStringLiteral("lblUsuario"))->text = UsuarioBanco();
        Element& logo = *rel.find(QStringLiteral("imgLogo"));
        // The tag records that the logo was already asked for. It is set before the attempt, so a
        // logo that failed to load is not tried again on the next print of this report, and one
        // that loaded is reused.
        if (logo.tag == 0) {
            logo.tag = 1;
            try {
                if (const auto imagem = LogotipoEmpresa(); imagem && !imagem->isNull())
                    logo.image = *imagem;
            } catch (const std::exception&) {
                // Printed without logo.
            }
        }
    };
}

} // namespace diferencas_por_data

// ---------------------------------------------------------------- view

namespace dpd = diferencas_por_data;

namespace {
// DATA to PESO_DIFERENCA: the group key stays out of an export.
constexpr int kColunasExportadas = 8;
} // namespace

namespace {

// Builds a read-only column. `soma` is the number format and also the request for a total: given,
// it formats both the cells and the sum in the footer; left out, the column has neither. A band of
// -1 leaves the column outside the bands.
ui::GridColumn coluna(const char* campo, const QString& titulo, int largura, int banda = -1,
                      const char* soma = nullptr) {
    ui::GridColumn c;
    c.fieldName = QString::fromLatin1(campo);
    c.caption = titulo;
    c.width = largura;
    c.band = banda;
    c.readOnly = true;
    if (soma) {
        c.footer = ui::Summary::Sum;
        c.summaryFormat = QString::fromLatin1(soma);
        c.displayFormat = QString::fromLatin1(soma);
    }
    return c;
}

// The view's captions in the other languages.
const ui::Caption kLegendas[] = {
    {QStringLiteral("Estoque"), QStringLiteral("Existencia"), QStringLiteral("Stock")},
    {QStringLiteral("Contagem"), QStringLiteral("Conteo"), QStringLiteral("Count")},
    {QStringLiteral("Diferença"), QStringLiteral("Diferencia"), QStringLiteral("Difference")},
    {QStringLiteral("Data"), QStringLiteral("Fecha"), QStringLiteral("Date")},
    {QStringLiteral("Observação"), QStringLiteral("Observación"), QStringLiteral("Note")},
    {QStringLiteral("Volumes"), QStringLiteral("Volúmenes"), QStringLiteral("Packages")},
    {QStringLiteral("Peso"), QStringLiteral("Peso"), QStringLiteral("Weight")},
    {QStringLiteral("Etiqueta"), QStringLiteral("Etiqueta"), QStringLiteral("Label")},
    {QStringLiteral("Endereço"), QStringLiteral("Ubicación"), QStringLiteral("Location")},
    {QStringLiteral("Quantidade"), QStringLiteral("Cantidad"), QStringLiteral("Quantity")},
    {QStringLiteral("Leitura"), QStringLiteral("Lectura"), QStringLiteral("Reading")},
    {QStringLiteral("Coletor"), QStringLiteral("Colector"), QStringLiteral("Reader")},
    {QStringLiteral("Situação"), QStringLiteral("Situación"), QStringLiteral("Status")},
    {QStringLiteral("Data de Produção"), QStringLiteral("Fecha de Producción"),
     QStringLiteral("Production Date")},
    {QStringLiteral("Data de Validade"), QStringLiteral("Fecha de Vencimiento"),
     QStringLiteral("Expiry Date")},
};

// Looks for an exact match with the Portuguese text and returns null if there is none, in which
// case the callers leave the caption as it is, as happens with "Pallet". The pointer refers to the
// static table, so it stays valid.
const ui::Caption* legenda(const QString& portugues) {
    for (const ui::Caption& c : kLegendas)
        if (c.pt == portugues)
            return &c;
    return nullptr;
}

// The grid's band and column captions follow the language.
void traduz(ui::Grid& grade) {
    // Captions are recognized by their Portuguese text, so this has to run after the bands and
    // columns were added and before anything translates them.
    ui::GridModel* modelo = grade.model();
    // The callback keeps the model and the band's index by value because it can run long after
    // this loop, when the language changes. It holds a position, not a band, so the bands must not
    // be rearranged afterwards. The same goes for the columns below.
    for (int b = 0; b < int(modelo->bands().size()); ++b)
        if (const ui::Caption* c = legenda(modelo->bands()[b]))
            ui::bindCaption(&grade, *c, [modelo, b](const QString& t) { modelo->setBandCaption(b, t); });
    for (int i = 0; i < modelo->columnCount(); ++i)
        if (const ui::Caption* c = legenda(modelo->column(i).caption))
            ui::bindCaption(&grade, *c, [modelo, i](const QString& t) { modelo->setColumnCaption(i, t); });
}

// Works from the text the button has at this moment, so it must still be the Portuguese one. A
// button without an entry in the table keeps its text.
void traduz(QAbstractButton* botao) {
    if (const ui::Caption* c = legenda(botao->text()))
        ui::bindText(botao, *c);
}

} // namespace

// Sets up both queries, the two grids and the print button, but opens nothing: the data comes with
// the first atualiza. `parametros` binds the values that identify the product and the count each
// time a query opens, and `cabecalho` supplies the report header when printing.
TF_DiferencasPorData::TF_DiferencasPorData(Origem origem, Parametros parametros, Cabecalho cabecalho,
                                           QWidget* parent)
    : QWidget(parent)
    , parametros_(std::move(parametros))
    , cabecalho_(std::move(cabecalho)) {
    setObjectName(QStringLiteral("TF_DiferencasPorData"));
    // Decides the SQL of both queries and the columns of the box grid. These belong together,
    // since the grid looks for columns that only the matching query returns.
    const bool produto = origem == Origem::FechamentoProduto;
    Q_Datas = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Datas->setObjectName(QStringLiteral("Q_Datas"));
    Q_Datas->setSql(produto ? dpd::sqlDatasProduto() : dpd::sqlDatasContagem());
    Q_Caixas = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Caixas->setObjectName(QStringLiteral("Q_Caixas"));
    Q_Caixas->setSql(produto ? dpd::sqlCaixasProduto() : dpd::sqlCaixasContagem());
    // The caller's values go in first and the kind of date after them, so the radio button decides
    // POR_VALIDADE even if the caller sets it too. Running at each opening, it picks up the
    // current choice without the SQL being changed.
    Q_Datas->beforeOpen = [this](db::Query& q) {
        parametros_(q);
        q.paramByName(QStringLiteral("POR_VALIDADE")).setAsInteger(porValidade() ? 1 : 0);
    };
    // Done at every opening and not once, because the title of DATA depends on the kind of date
    // chosen at that moment.
    Q_Datas->afterOpen = [this](db::Query& q) {
        q.field(QStringLiteral("DATA")).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
        // The titles of an export.
        const std::pair<const char*, QString> titulos[] = {
            {"DATA", porValidade() ? QStringLiteral("Data Validade") : QStringLiteral("Data Produção")},
            {"OBSERVACAO", QStringLiteral("Observação")},
            {"VOLUME_ESTOQUE", QStringLiteral("Volumes Estoque")},
            {"PESO_ESTOQUE", QStringLiteral("Peso Estoque")},
            {"VOLUME_CONTAGEM", QStringLiteral("Volumes Contagem")},
            {"PESO_CONTAGEM", QStringLiteral("Peso Contagem")},
            {"VOLUME_DIFERENCA", QStringLiteral("Volumes Diferença")},
            {"PESO_DIFERENCA", QStringLiteral("Peso Diferença")},
        };
        for (const auto& [campo, titulo] : titulos)
            q.field(QString::fromLatin1(campo)).setDisplayLabel(titulo);
    };
    // Ties the boxes to the current row of Q_Datas, whose group and date become parameters.
    // Q_Datas must therefore be open and on a row; mostraCaixas checks this before opening. A null
    // date is passed on as it is, and kDoGrupo is written to match it.
    Q_Caixas->beforeOpen = [this](db::Query& q) {
        parametros_(q);
        q.paramByName(QStringLiteral("POR_VALIDADE")).setAsInteger(porValidade() ? 1 : 0);
        q.paramByName(QStringLiteral("GRUPO")).setValue(Q_Datas->field(QStringLiteral("GRUPO")).value());
        q.paramByName(QStringLiteral("DATA")).setValue(Q_Datas->field(QStringLiteral("DATA")).value());
    };

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* topo = new QHBoxLayout();
    Lbl_Produto = new QLabel(this);
    Lbl_Produto->setObjectName(QStringLiteral("Lbl_Produto"));
    Lbl_Produto->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    topo->addWidget(Lbl_Produto, 1);
    // The button ids carry meaning: 0 is production and 1 is expiry. porValidade and
    // setPorValidade rely on these numbers.
    RdgTipoData = new QButtonGroup(this);
    auto* producao = new QRadioButton(QStringLiteral("Data de Produção"), this);
    producao->setObjectName(QStringLiteral("RdgDataProducao"));
    auto* validade = new QRadioButton(QStringLiteral("Data de Validade"), this);
    validade->setObjectName(QStringLiteral("RdgDataValidade"));
    RdgTipoData->addButton(producao, 0);
    RdgTipoData->addButton(validade, 1);
    // Production is chosen before the click is connected, so the starting choice does not run a
    // query.
    producao->setChecked(true);
    topo->addWidget(producao);
    topo->addWidget(validade);
    SpB_Imprimir = new QToolButton(this);
    SpB_Imprimir->setObjectName(QStringLiteral("SpB_Imprimir"));
    SpB_Imprimir->setText(QStringLiteral("&Imprimir"));
    SpB_Imprimir->setToolTip(QStringLiteral("Imprimir ou exportar as diferenças por data"));
    topo->addWidget(SpB_Imprimir);
    v->addLayout(topo);

    auto* divisao = new QSplitter(Qt::Vertical, this);
    cxGrid_Datas = new ui::Grid(divisao);
    cxGrid_Datas->setObjectName(QStringLiteral("cxGrid_Datas"));
    cxGrid_Datas->setQuery(Q_Datas);
    {
        ui::Grid& g = *cxGrid_Datas;
        // addBand returns the number by which the columns below name their band, so the bands have
        // to exist before setColumns.
        const int estoque = g.addBand(QStringLiteral("Estoque"));
        const int contagem = g.addBand(QStringLiteral("Contagem"));
        const int diferenca = g.addBand(QStringLiteral("Diferença"));
        g.model()->setBandColor(estoque, catalogo::kCorEstoque);
        g.model()->setBandColor(contagem, catalogo::kCorContagem);
        g.model()->setBandColor(diferenca, catalogo::kCorDestaque);
        // This column shows a count of the rows in its footer instead of a sum, so the user sees
        // how many dates are listed. coluna is called without a format and the footer is set by
        // hand.
        ui::GridColumn data = coluna("DATA", QStringLiteral("Data"), 90);
        data.footer = ui::Summary::Count;
        data.summaryFormat = QStringLiteral(",0");
        g.setColumns({
            data,
            coluna("OBSERVACAO", QStringLiteral("Observação"), 170),
            coluna("VOLUME_ESTOQUE", QStringLiteral("Volumes"), 70, estoque, ",0"),
            coluna("PESO_ESTOQUE", QStringLiteral("Peso"), 90, estoque, ",0.000"),
            coluna("VOLUME_CONTAGEM", QStringLiteral("Volumes"), 70, contagem, ",0"),
            coluna("PESO_CONTAGEM", QStringLiteral("Peso"), 90, contagem, ",0.000"),
            coluna("VOLUME_DIFERENCA", QStringLiteral("Volumes"), 70, diferenca, ",0"),
            coluna("PESO_DIFERENCA", QStringLiteral("Peso"), 90, diferenca, ",0.000"),
        });
        g.setFooterVisible(true);
        g.setEditable(false);
    }
    cxGrid_Caixas = new ui::Grid(divisao);
    cxGrid_Caixas->setObjectName(QStringLiteral("cxGrid_Caixas"));
    cxGrid_Caixas->setQuery(Q_Caixas);
    {
        ui::Grid& g = *cxGrid_Caixas;
        const int estoque = g.addBand(QStringLiteral("Estoque"));
        const int contagem = g.addBand(QStringLiteral("Contagem"));
        g.model()->setBandColor(estoque, catalogo::kCorEstoque);
        g.model()->setBandColor(contagem, catalogo::kCorContagem);
        // The footer counts the boxes listed for the chosen date.
        ui::GridColumn etiqueta = coluna("ETIQUETA", QStringLiteral("Etiqueta"), 110);
        etiqueta.footer = ui::Summary::Count;
        etiqueta.summaryFormat = QStringLiteral(",0");
        // The field names are the aliases of the matching SQL in capitals. The first set compares
        // where a box was stored with where it was counted; the second has no counted address to
        // show and gives the weight, quantity, time and device of the reading instead.
        if (produto)
            g.setColumns({
                etiqueta,
                coluna("ENDERECO_ESTOQUE", QStringLiteral("Endereço"), 170, estoque),
                coluna("PALLET_ESTOQUE", QStringLiteral("Pallet"), 70, estoque),
                coluna("PESO_ESTOQUE", QStringLiteral("Peso"), 70, estoque, ",0.000"),
                coluna("ENDERECO_CONTAGEM", QStringLiteral("Endereço"), 170, contagem),
                coluna("PALLET_CONTAGEM", QStringLiteral("Pallet"), 70, contagem),
                coluna("PESO_CONTAGEM", QStringLiteral("Peso"), 70, contagem, ",0.000"),
                coluna("SITUACAO", QStringLiteral("Situação"), 120),
            });
        else
            g.setColumns({
                etiqueta,
                coluna("ENDERECO_ESTOQUE", QStringLiteral("Endereço"), 170, estoque),
                coluna("PALLET_ESTOQUE", QStringLiteral("Pallet"), 70, estoque),
                coluna("PESO_ESTOQUE", QStringLiteral("Peso"), 70, estoque, ",0.000"),
                coluna("PESO_LEITURA", QStringLiteral("Peso"), 70, contagem, ",0.000"),
                coluna("QUANTIDADE_LEITURA", QStringLiteral("Quantidade"), 70, contagem, ",0"),
                coluna("DATA_LEITURA", QStringLiteral("Leitura"), 140, contagem),
                coluna("MAQUINA_LEITURA", QStringLiteral("Coletor"), 90, contagem),
                coluna("SITUACAO", QStringLiteral("Situação"), 150),
            });
        g.setFooterVisible(true);
        g.setEditable(false);
    }
    // The box grid stays out of sight until a date is opened, which leaves the whole height to the
    // dates.
    cxGrid_Caixas->hide();
    v->addWidget(divisao, 1);
    ui::shareSplitter(divisao, {1, 1});

    // Comes after both grids have their bands and columns, since the translation is bound to their
    // positions.
    traduz(*cxGrid_Datas);
    traduz(*cxGrid_Caixas);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(producao), static_cast<QAbstractButton*>(validade)})
        traduz(b);

    // Changing the kind of date regroups the rows, so the whole view is read again for the same
    // product. produto_ is passed to a method that assigns it to itself, which QString allows.
    ui::connectGuarded(RdgTipoData, &QButtonGroup::idClicked, this, [this] { atualiza(produto_); });
    ui::connectGuarded(cxGrid_Datas, &ui::Grid::doubleClicked, this, [this] { mostraCaixas(); });
    ui::onClicked(SpB_Imprimir, this, [this] { imprime(); });
}

TF_DiferencasPorData::~TF_DiferencasPorData() = default;

bool TF_DiferencasPorData::porValidade() const {
    return RdgTipoData->checkedId() == 1;
}

// Setting the button from code does not raise idClicked, so the query is not run again here. The
// new choice takes effect with the next atualiza.
void TF_DiferencasPorData::setPorValidade(bool validade) {
    RdgTipoData->button(validade ? 1 : 0)->setChecked(true);
}

// Loads the view for a product. `produto` is the text shown on the label and on the report; the
// values that select the product in the database come from the parametros_ callback at the
// opening, so the caller must have them up to date first.
void TF_DiferencasPorData::atualiza(const QString& produto) {
    produto_ = produto;
    Lbl_Produto->setText(produto);
    // The boxes belong to a date row that is about to disappear, so they are closed and hidden
    // before the dates are read again.
    Q_Caixas->close();
    cxGrid_Caixas->hide();
    Q_Datas->close();
    Q_Datas->open();
}

// Releases the data but keeps the product's text and the chosen kind of date. Until the next
// atualiza, a double click or a print request finds Q_Datas inactive and does nothing.
void TF_DiferencasPorData::fecha() {
    Q_Caixas->close();
    Q_Datas->close();
}

void TF_DiferencasPorData::mostraCaixas() {
    // Without a current date row there is no group or date to hand to the box query.
    if (!Q_Datas->isActive() || Q_Datas->isEmpty())
        return;
    // Closing first makes open run beforeOpen again, which binds the date row selected now.
    // Otherwise the grid could go on showing the boxes of the date opened before.
    Q_Caixas->close();
    Q_Caixas->open();
    cxGrid_Caixas->show();
}

void TF_DiferencasPorData::imprime() {
    // The test is for an open query, not for rows: a product without differences to list can still
    // be printed, with zero totals.
    if (!Q_Datas->isActive())
        return;
    // The caller's header knows the inventory but not necessarily the product on display, so
    // PRODUTO is set here and replaces a value the caller may have given.
    QVariantMap cabecalho = cabecalho_();
    cabecalho.insert(QStringLiteral("PRODUTO"), produto_);
    relatorio_.prepara(*Q_Datas, porValidade(), cabecalho);
    // The window belongs to the local pointer and is destroyed when this method ends, while
    // F_Preview just points to it. It is assigned before Execute so that code reaching for the
    // global during the preview finds this window.
    framework::F_Preview = nullptr;
    auto preview = std::make_unique<TF_Preview>(window());
    framework::F_Preview = preview.get();
    // An export reads Q_Datas itself and not the report, so it takes the column titles set when
    // the query was opened.
    preview->setExportacao(Q_Datas, kColunasExportadas);
    // The report is a member and stays alive while the preview uses it. Being kept between runs
    // also means that its logo is loaded at most once for this view.
    preview->Execute(relatorio_.report());
}
