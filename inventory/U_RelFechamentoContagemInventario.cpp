/*
 * Compares what was counted in an inventory with the stock balances and prints the result, either
 * per reading (analytic) or per product (synthetic). The SQL text of both queries and the layout
 * of both reports are built once, when the screen is constructed. A print or preview request then
 * prepares the balances on the connection, binds inventory and count number, opens the query of
 * the chosen type and hands its report to the printer or the preview. The balances must be
 * prepared before the query opens, because its SQL reads them through a function that takes no
 * arguments.
 */
#include "inventory/U_RelFechamentoContagemInventario.h"
#include "inventory/SaldosEstoque.h"

#include "framework/U_Preview.h"
#include "host/U_VORNA.h"
#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

// Set by P_AbreRelFechamentoContagemInventario while the screen is up and reset by the destructor.
// It doesn't own the screen.
QPointer<TF_RelFechamentoContagemInventario> F_RelFechamentoContagemInventario;

namespace {

using report::Element;
using report::ElementKind;

// The queries of this screen share this connection name. The balances are prepared per connection,
// so a report query moved to another one wouldn't find them.
const QString kBase = QStringLiteral("Data_Base");

// Readings of the count chosen; a reading without count number belongs to count 1.
const QString kDaContagem = QStringLiteral("coalesce(cb.numero_contagem, 1) = :numero_contagem");
// A weighed product's reading of one of its EAN codes, of whatever company (cb: the reading,
// p: its product).
const QString kLeituraEan =
    QStringLiteral("p.codigo_unidade_medida in ('KG', 'LT')\n"
                   "       and exists (select 1 from vorna_ven.produto_ean e\n"
                   "                    where e.sequencial_produto = cb.sequencial_produto\n"
                   "                      and e.codigo_ean = cb.codbar)");

// The inventory's products that are (aplicacao 1) or are not (0) of direct application.
QString produtosDoInventario(int aplicacao) {
    // The left join and the coalesce make a product without material, or whose material has no
    // aplicacao_direta, count as 0, so it stays in cases 0 and 1. Keep " where" just once in this
    // text: casos() puts the join of the readings in by replacing that word, and a second
    // occurrence would receive the join too.
    return QStringLiteral("  from vorna_pcp.inventario i\n"
                          "  join vorna_pcp.inventario_produto ip on ip.id_inventario = i.id_inventario\n"
                          "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                          "  left join vorna_mat.material m on m.codigo_material = p.codigo_material\n"
                          " where i.id_inventario = :id_inventario\n"
                          "   and coalesce(m.aplicacao_direta, 0) = %1\n")
        .arg(aplicacao);
}

// Expects the aliases i and ip before it and gets the count condition for %1. That condition
// belongs to the "on" part: when case 5 turns this into a left join, a product without readings in
// the count must survive, which a condition in the "where" would prevent.
const QString kJuntaLeituras = QStringLiteral(
    "  join vorna_pcp.inventario_codbar cb\n"
    "    on cb.id_inventario = i.id_inventario and cb.sequencial_produto = ip.sequencial_produto\n"
    "   and %1\n");

// The inner lines of every case. Per reading (analytic) each line carries the reading's fields;
// per product (synthetic) the readings are summed.
QString casos(bool porLeitura) {
    // These columns, those of the reading and the two literals in front of them are matched by
    // position, both between the branches of the union and with the name list in comSaldo(). A
    // column added or moved here has to change in all of these places, including case 4, which
    // writes its own product columns.
    const QString produto =
        QStringLiteral("i.id_inventario, p.codigo_produto, p.descricao, p.codigo_unidade_medida,\n"
                       "       i.codigo_almoxarifado, p.sequencial_produto");
    // Weight comes before quantity in both forms, the same order as peso_contagem,
    // quantidade_contagem in comSaldo().
    const QString leitura = porLeitura
                                ? QStringLiteral(",\n       cb.codbar, cb.data_leitura, cb.usuario_leitura, "
                                                 "cb.maquina_leitura, cb.peso, cb.quantidade")
                                : QStringLiteral(",\n       sum(cb.peso), sum(cb.quantidade)");
    // Stands in for the reading's columns where there is no reading, so it needs the same number
    // of them: six in analytic form, two in synthetic form. The null date is cast so that it
    // matches data_leitura in the other branches.
    const QString semLeitura =
        porLeitura ? QStringLiteral(",\n       null, cast(null as timestamp), null, null, 0, 0")
                   : QStringLiteral(", 0, 0");
    // Repeats the columns of "produto", since whatever is selected there without a sum must be
    // grouped. It is empty in analytic form, where the readings stay apart: readings of 4 and 6
    // give two lines, against one line with 10 in synthetic form.
    const QString agrupa = porLeitura
                               ? QString()
                               : QStringLiteral(" group by i.id_inventario, p.codigo_produto, p.descricao, "
                                                "p.codigo_unidade_medida,\n"
                                                "          i.codigo_almoxarifado, p.sequencial_produto\n");
    // Used where the products must have readings: as an inner join it drops those without one in
    // this count. Cases 1 and 5 list those on their own.
    const QString daContagem = kJuntaLeituras.arg(kDaContagem);
    // The order of the parts doesn't decide the print order, as comSaldo() sorts by "caso". Cases
    // 0 and 3 split the readings of a weighed product: take one in KG with two readings, one of
    // them a code found in produto_ean. That one goes to case 3, the other to case 0. Case 1 looks
    // for readings of either sort, so a product with nothing but EAN readings isn't reported as
    // unread.
    QStringList partes;
    // 0: readings of the products that are not of direct application (a weighed product's EAN
    // readings apart).
    partes << QStringLiteral("select '0' as caso, cast(null as varchar) as critica, %1%2\n")
                      .arg(produto, leitura) +
                  produtosDoInventario(0).replace(QStringLiteral(" where"),
                                                  daContagem + QStringLiteral(" where")) +
                  QStringLiteral("   and not (%1)\n").arg(kLeituraEan) + agrupa;
    // 1: such products without any reading in the count.
    partes
        << QStringLiteral("select '1', '(001) Nenhuma leitura realizada', %1%2\n").arg(produto, semLeitura) +
               produtosDoInventario(0) +
               QStringLiteral("   and not exists (select 1 from vorna_pcp.inventario_codbar cb\n"
                              "                    where cb.id_inventario = i.id_inventario\n"
                              "                      and cb.sequencial_produto = ip.sequencial_produto\n"
                              "                      and %1)\n")
                   .arg(kDaContagem);
    // 2: readings of products the inventory does not have.
    partes << QStringLiteral("select '2', '(002) Produto não adicionado no inventário', %1%2\n"
                             "  from vorna_pcp.inventario i\n"
                             "  join vorna_pcp.inventario_codbar cb on cb.id_inventario = i.id_inventario\n"
                             "  join vorna_ven.produto p on p.sequencial_produto = cb.sequencial_produto\n"
                             " where i.id_inventario = :id_inventario\n"
                             "   and %3\n"
                             "   and not exists (select 1 from vorna_pcp.inventario_produto ip\n"
                             "                    where ip.id_inventario = i.id_inventario\n"
                             "                      and ip.sequencial_produto = cb.sequencial_produto)\n")
                      .arg(produto, leitura, kDaContagem) +
                  agrupa;
    // 3: a weighed inventory product's EAN readings.
    partes << QStringLiteral(
                  "select '3', '(003) Lido código EAN de produto com unidade de medida peso', %1%2\n"
                  "  from vorna_pcp.inventario i\n"
                  "  join vorna_pcp.inventario_produto ip on ip.id_inventario = i.id_inventario\n"
                  "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                  "%3"
                  " where i.id_inventario = :id_inventario\n"
                  "   and %4\n")
                      .arg(produto, leitura, daContagem, kLeituraEan) +
                  agrupa;
    // 5: direct-application products with their readings (none: one line of zeros).
    const QString diretos =
        QStringLiteral("  from vorna_pcp.inventario i\n"
                       "  join vorna_pcp.inventario_produto ip on ip.id_inventario = i.id_inventario\n"
                       "  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto\n"
                       "  join vorna_mat.material m\n"
                       "    on m.codigo_material = p.codigo_material and m.aplicacao_direta = 1\n");
    // The analytic form needs two selects, because lines with a reading take their columns from cb
    // while lines without one use the placeholders. The synthetic form gets both from a single
    // left join.
    if (porLeitura) {
        // First half: one line per reading in the count. The inner join leaves out products that
        // weren't read.
        partes << QStringLiteral("select '5', '(005) Produto do tipo aplicação direta', %1%2\n")
                          .arg(produto, leitura) +
                      diretos + daContagem + QStringLiteral(" where i.id_inventario = :id_inventario\n");
        // Second half: the products that the select above left out, one line of zeros for each.
        // The "not exists" repeats the count condition, so a product read only in count 1 still
        // shows up here when count 2 is printed.
        partes << QStringLiteral("select '5', '(005) Produto do tipo aplicação direta', %1%2\n")
                          .arg(produto, semLeitura) +
                      diretos +
                      QStringLiteral(
                          " where i.id_inventario = :id_inventario\n"
                          "   and not exists (select 1 from vorna_pcp.inventario_codbar cb\n"
                          "                    where cb.id_inventario = i.id_inventario\n"
                          "                      and cb.sequencial_produto = ip.sequencial_produto\n"
                          "                      and %1)\n")
                          .arg(kDaContagem);
    } else {
        // For a product without readings the left join gives one row of nulls, whose sum is null,
        // hence the coalesce to 0. The text replaced is the "  join" at the start of
        // kJuntaLeituras, so its two leading blanks matter.
        partes << QStringLiteral("select '5', '(005) Produto do tipo aplicação direta', %1,\n"
                                 "       coalesce(sum(cb.peso), 0), coalesce(sum(cb.quantidade), 0)\n")
                          .arg(produto) +
                      diretos +
                      kJuntaLeituras.arg(kDaContagem)
                          .replace(QStringLiteral("  join"), QStringLiteral("  left join")) +
                      QStringLiteral(" where i.id_inventario = :id_inventario\n") + agrupa;
    }
    // 4: readings without product: each one (analytic) or a single line (synthetic), counted as 0.
    const QString semProduto =
        QStringLiteral("select '4', '(004) Não localizado produto para o CodBar lido',\n"
                       "       cb.id_inventario, '0000000000', 'PRODUTO NÃO LOCALIZADO', null,\n"
                       "       cast(null as integer), cast(null as integer)");
    // Ten unknown barcodes give ten lines in analytic form and one in synthetic form. The
    // parentheses there are needed: without them "order by" and "limit 1" would apply to the whole
    // union and cut the report to a single line. With sequencial_produto null the line matches no
    // balance, so its balances and differences come out as 0.
    if (porLeitura)
        partes
            << semProduto +
                   QStringLiteral(
                       ",\n       cb.codbar, cb.data_leitura, cb.usuario_leitura, cb.maquina_leitura, 0, 0\n"
                       "  from vorna_pcp.inventario_codbar cb\n"
                       " where cb.id_inventario = :id_inventario\n"
                       "   and cb.sequencial_produto is null\n"
                       "   and %1\n")
                       .arg(kDaContagem);
    else
        partes << QStringLiteral("(") + semProduto +
                      QStringLiteral(", 0, 0\n"
                                     "  from vorna_pcp.inventario_codbar cb\n"
                                     " where cb.id_inventario = :id_inventario\n"
                                     "   and cb.sequencial_produto is null\n"
                                     "   and %1\n"
                                     " order by cb.data_leitura, cb.id_inventario_codbar\n"
                                     " limit 1)\n")
                          .arg(kDaContagem);
    // Each part has to end with a line break, or its last word would run into "union all". Plain
    // "union" would merge equal rows, and two identical readings of the same product would then
    // show as one.
    return partes.join(QStringLiteral("union all\n"));
}

// The lines joined to the balances prepared on the connection, with the differences.
QString comSaldo(bool porLeitura) {
    // Each list ends with a comma because the select goes on with the counted values. A missing
    // barcode becomes a blank here. The synthetic form also delivers "caso", which the analytic
    // one uses for sorting alone.
    const QString colunas = porLeitura
                                ? QStringLiteral("f.id_inventario, f.codigo_produto, f.descricao, "
                                                 "f.codigo_unidade_medida,\n"
                                                 "       coalesce(f.codbar, ' ') as codbar, f.data_leitura, "
                                                 "f.usuario_leitura, f.maquina_leitura, f.critica,\n")
                                : QStringLiteral("f.id_inventario, f.codigo_produto, f.descricao, "
                                                 "f.codigo_unidade_medida, f.critica, f.caso,\n");
    // Names for the columns of casos(), by position. The branches leave most of their columns
    // without a common name, so the outer select relies on this list.
    const QString nomes =
        porLeitura ? QStringLiteral("caso, critica, id_inventario, codigo_produto, descricao, "
                                    "codigo_unidade_medida, codigo_almoxarifado, sequencial_produto, "
                                    "codbar, data_leitura, usuario_leitura, maquina_leitura, "
                                    "peso_contagem, quantidade_contagem")
                   : QStringLiteral("caso, critica, id_inventario, codigo_produto, descricao, "
                                    "codigo_unidade_medida, codigo_almoxarifado, sequencial_produto, "
                                    "peso_contagem, quantidade_contagem");
    // The difference is balance minus count: a balance of 10 with 8 counted gives 2, with 12
    // counted it gives -2. In analytic form every line of a product carries the full balance, so a
    // balance of 10 read as 4 and 6 gives 6 and 4, figures that must not be added up; that report
    // has no column for them. The left join keeps lines without a balance, which then counts as 0.
    // The four texts go in with one arg() call, so a "%" inside the inserted SQL isn't taken for a
    // placeholder.
    return QStringLiteral(
               "select %1"
               "       coalesce(f.peso_contagem, 0) as peso_contagem,\n"
               "       coalesce(f.quantidade_contagem, 0) as quantidade_contagem,\n"
               "       coalesce(s.quantidade_saldo_estoque, 0) as quantidade_saldo,\n"
               "       coalesce(s.peso_saldo_estoque, 0) as peso_saldo,\n"
               "       coalesce(s.quantidade_saldo_estoque, 0) - coalesce(f.quantidade_contagem, 0)"
               " as quantidade_diferenca,\n"
               "       coalesce(s.peso_saldo_estoque, 0) - coalesce(f.peso_contagem, 0) as peso_diferenca\n"
               "  from (\n%2) as f(%3)\n"
               "  left join vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque() s\n"
               "    on s.sequencial_produto = f.sequencial_produto\n"
               "   and s.codigo_almoxarifado = f.codigo_almoxarifado\n"
               " order by f.caso, f.codigo_produto%4")
        .arg(colunas, casos(porLeitura), nomes,
             porLeitura ? QStringLiteral(", f.data_leitura, f.codbar") : QString());
}

// ---------------------------------------------------------------- layout

constexpr double kMargem = 6.35;
// Shared by the detail band and the fields in it, so that a line of fields fills the band exactly.
constexpr double kLinhaDetalhe = 3.2;

// One column of a report, listed from left to right. The members with defaults come last so that a
// list entry can leave them out.
struct Coluna {
    // Read as UTF-8, as is the group caption, since both contain accents. The field name is read
    // as Latin-1 and must stay plain ASCII.
    const char* titulo;
    const char* grupo; // caption above, shared by the columns next to each other with the same one
    // Also the ending of the element names ("cap", "fld" and, for the first column of a group,
    // "grp"), so a field may appear just once in a report if find() is to be unambiguous.
    const char* campo;
    // In the units of the page. Both column lists add up to 197; montaRelatorio() places the
    // columns as given, so whoever changes a width has to keep the total within the printable
    // width.
    double largura;
    // Not empty means a number, which is printed to the right. A date column therefore leaves it
    // empty here and gets its picture after the layout is built.
    const char* picture = "";
    bool repeteNoGrupo = true; // false: printed only when it changes within a product
    bool quebraLinha = false;
};

const char* const kQtde = ",00";
const char* const kPeso = ",0.00";

// Builds the layout common to both reports; just the title and the columns differ. The header and
// footer labels created with an empty text are filled at print time by P_PreencheCabecalho(),
// which finds them by name, so a renamed label must be renamed there too. It adds elements without
// removing earlier ones, so it runs once for each report.
void montaRelatorio(report::Report& r, const QString& titulo, const std::vector<Coluna>& colunas) {
    r.title = titulo;
    r.page.landscape = false;
    r.page.margins = QMarginsF(kMargem, kMargem, kMargem, kMargem);
    // Read after orientation and margins are set, because it depends on both.
    const double largura = r.page.printableWidth();
    const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;

    // Leaves room for the second rule at 30.5. Moving the lines of the header means adjusting this
    // height as well.
    r.pageHeader.height = 31;
    r.pageHeader.add(report::imageElement(QStringLiteral("imgLogo"), QRectF(0, 0, 47, 15)));
    r.pageHeader.add(report::textElement(QStringLiteral("lblTitulo"), titulo, QRectF(50, 3, largura - 50, 9),
                                         16, true, false, direita));
    r.pageHeader.add(report::ruleElement(QStringLiteral("linCabecalho1"), 16.5, largura));
    // Top of the first of three text lines, 4 apart: 17.5, 21.5 and 25.5. The last one ends at
    // 29.5, just above the closing rule.
    const double y0 = 17.5;
    r.pageHeader.add(report::textElement(QStringLiteral("lblAlmoxarifadoTitulo"),
                                         QStringLiteral("Almoxarifado:"), QRectF(0, y0, 24, 4), 8, false,
                                         true));
    r.pageHeader.add(report::textElement(QStringLiteral("lblAlmoxarifado"), QString(), QRectF(24, y0, 150, 4),
                                         8, false, true));
    r.pageHeader.add(report::textElement(QStringLiteral("lblInventarioTitulo"), QStringLiteral("Inventário:"),
                                         QRectF(0, y0 + 4, 24, 4), 8, false, true));
    r.pageHeader.add(report::textElement(QStringLiteral("lblInventario"), QString(),
                                         QRectF(24, y0 + 4, 30, 4), 8, false, true));
    r.pageHeader.add(report::textElement(QStringLiteral("lblContagemTitulo"), QStringLiteral("Contagem:"),
                                         QRectF(60, y0 + 4, 18, 4), 8, false, true));
    r.pageHeader.add(report::textElement(QStringLiteral("lblContagem"), QString(), QRectF(78, y0 + 4, 20, 4),
                                         8, false, true));
    r.pageHeader.add(report::textElement(QStringLiteral("lblDataTitulo"), QStringLiteral("Data Inventário:"),
                                         QRectF(0, y0 + 8, 24, 4), 8, false, true));
    r.pageHeader.add(
        report::textElement(QStringLiteral("lblData"), QString(), QRectF(24, y0 + 8, 40, 4), 8, false, true));
    r.pageHeader.add(report::ruleElement(QStringLiteral("linCabecalho2"), 30.5, largura));

    // Holds two rows and a rule: group captions from 0.5 to 4, column titles from 4.2 to 7.7 and
    // the rule at 8.2.
    r.columnHeader.height = 8.5;
    r.detail.height = kLinhaDetalhe;
    // Group captions over the columns that share them, then the columns themselves.
    double x = 0;
    // The position advances in the loop header so that the "continue" below can't skip it, and
    // before ++i so that the width added is that of the column just passed. In the analytic report
    // "Saldo" starts at 15 + 48 + 7 = 70 and is 13 + 17 = 30 wide; "Contagem" starts at 126.
    for (size_t i = 0; i < colunas.size(); x += colunas[i].largura, ++i) {
        const Coluna& c = colunas[i];
        // A column without group has no caption, and one with the same group as its left neighbour
        // is already covered by the caption drawn there. The same group further right, after
        // another column, would get a caption of its own.
        if (!*c.grupo || (i > 0 && qstrcmp(colunas[i - 1].grupo, c.grupo) == 0))
            continue;
        double larguraGrupo = 0;
        for (size_t j = i; j < colunas.size() && qstrcmp(colunas[j].grupo, c.grupo) == 0; ++j)
            larguraGrupo += colunas[j].largura;
        r.columnHeader.add(report::textElement(QStringLiteral("grp") + QString::fromLatin1(c.campo),
                                               QString::fromUtf8(c.grupo), QRectF(x, 0.5, larguraGrupo, 3.5),
                                               7, true, false, Qt::AlignCenter));
    }
    // Back to the left edge: the titles and fields are placed in a second pass over the same
    // columns.
    x = 0;
    for (size_t i = 0; i < colunas.size(); ++i) {
        const Coluna& c = colunas[i];
        const bool numero = *c.picture != 0;
        const Qt::Alignment alinhamento = numero ? direita : Qt::AlignLeft | Qt::AlignVCenter;
        const QString campo = QString::fromLatin1(c.campo);
        // Half a unit is left free on either side so that the texts of neighbouring columns don't
        // touch. The field below uses the same inset and stays in line with its title.
        r.columnHeader.add(report::textElement(QStringLiteral("cap") + campo, QString::fromUtf8(c.titulo),
                                               QRectF(x + 0.5, 4.2, c.largura - 1, 3.5), 7, true, false,
                                               alinhamento));
        // Top-aligned, level with the first line of a wrapped text.
        Element e = report::textElement(QStringLiteral("fld") + campo, campo,
                                        QRectF(x + 0.5, 0, c.largura - 1, kLinhaDetalhe), 6, false, false,
                                        (alinhamento & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
        // A memo can wrap a long text over several lines, a plain field keeps to one.
        e.kind = c.quebraLinha ? ElementKind::Memo : ElementKind::Field;
        e.picture = QString::fromLatin1(c.picture);
        // In the analytic report this prints code, description, unit and balance once for a
        // product with many readings, so the repeated balance doesn't look like a new one for each
        // reading.
        e.suppressRepeated = !c.repeteNoGrupo;
        r.detail.add(e);
        x += c.largura;
    }
    r.columnHeader.add(report::ruleElement(QStringLiteral("linColunas"), 8.2, largura));

    // The footer is drawn as one row: system, user, time of issue and, measured from the right
    // edge, the page number.
    r.pageFooter.height = 6;
    r.pageFooter.add(report::ruleElement(QStringLiteral("linRodape"), 0.5, largura));
    const double yr = 1.5;
    r.pageFooter.add(report::textElement(QStringLiteral("lblSistema"), QStringLiteral("MORVELIN Software"),
                                         QRectF(0, yr, 50, 4), 7));
    r.pageFooter.add(report::textElement(QStringLiteral("lblUsuarioTitulo"), QStringLiteral("Usuário:"),
                                         QRectF(62, yr, 12, 4), 7));
    r.pageFooter.add(report::textElement(QStringLiteral("lblUsuario"), QString(), QRectF(74, yr, 40, 4), 7));
    r.pageFooter.add(report::textElement(QStringLiteral("lblEmissaoTitulo"), QStringLiteral("Emissão:"),
                                         QRectF(118, yr, 12, 4), 7));
    // No text of its own: the kind tells the report to put in date and time, shown by the picture.
    // The page number below works the same way.
    Element emissao = report::textElement(QStringLiteral("sysEmissao"), QString(), QRectF(130, yr, 30, 4), 7);
    emissao.kind = ElementKind::DateTime;
    emissao.picture = QStringLiteral("dd/mm/yyyy hh:nn");
    r.pageFooter.add(emissao);
    r.pageFooter.add(report::textElement(QStringLiteral("lblPaginaTitulo"), QStringLiteral("Página:"),
                                         QRectF(largura - 24, yr, 12, 4), 7));
    Element pagina = report::textElement(QStringLiteral("sysPagina"), QString(),
                                         QRectF(largura - 12, yr, 12, 4), 7, false, false, direita);
    pagina.kind = ElementKind::PageNumber;
    r.pageFooter.add(pagina);
}

} // namespace

// ---------------------------------------------------------------- screen

TF_RelFechamentoContagemInventario::TF_RelFechamentoContagemInventario(
    const inventario::CicloInventario& ciclo, QWidget* parent)
    : TF_Print_Form5(parent)
    , ciclo_(ciclo) {
    setObjectName(QStringLiteral("F_RelFechamentoContagemInventario"));
    setWindowTitle(QStringLiteral("Fechamento Inventário"));

    auto* corpo = new QWidget(ClientArea);
    auto* grade = new QGridLayout(corpo);
    rdgTipoRel = new QGroupBox(QStringLiteral("Tipo"), corpo);
    rdgTipoRel->setObjectName(QStringLiteral("rdgTipoRel"));
    auto* tipos = new QHBoxLayout(rdgTipoRel);
    rdbSintetico = new QRadioButton(QStringLiteral("Sintético"), rdgTipoRel);
    rdbSintetico->setObjectName(QStringLiteral("rdbSintetico"));
    rdbAnalitico = new QRadioButton(QStringLiteral("Analítico"), rdgTipoRel);
    rdbAnalitico->setObjectName(QStringLiteral("rdbAnalitico"));
    // The ids are the values that tipoRel() returns: 0 synthetic, 1 analytic.
    tipos_ = new QButtonGroup(this);
    tipos_->addButton(rdbSintetico, 0);
    tipos_->addButton(rdbAnalitico, 1);
    tipos->addWidget(rdbSintetico);
    tipos->addWidget(rdbAnalitico);
    rdbSintetico->setChecked(true);
    grade->addWidget(rdgTipoRel, 0, 0, 1, 2);
    auto* rotulo = new QLabel(QStringLiteral("Contagem"), corpo);
    SpinEditContagem = new QSpinBox(corpo);
    SpinEditContagem->setObjectName(QStringLiteral("SpinEditContagem"));
    SpinEditContagem->setMinimum(1);
    // Only a starting value; P_CarregaContagens() raises it to the last released count at the end
    // of the constructor.
    SpinEditContagem->setMaximum(1);
    rotulo->setBuddy(SpinEditContagem);
    grade->addWidget(rotulo, 1, 0);
    grade->addWidget(SpinEditContagem, 1, 1);
    grade->setColumnStretch(1, 1);
    ClientLayout->addWidget(corpo);
    ClientLayout->addStretch(1);
    resize(420, 190);

    // The queries belong to the form as child objects, so no code here deletes them.
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new db::Query(kBase, this);
        q->setObjectName(QString::fromLatin1(nome));
        q->setSql(sql);
        return q;
    };
    // The SQL depends on nothing but the report type and is set once. Inventory and count number
    // are parameters, bound anew at each opening.
    qryRelFechamento = consulta("qryRelFechamento", comSaldo(true));
    qryRelFechamentoSint = consulta("qryRelFechamentoSint", comSaldo(false));
    // Both queries use the same handler, which therefore gets the opened one as its argument.
    for (db::Query* q : {qryRelFechamento, qryRelFechamentoSint}) {
        q->setCachedUpdates(true);
        q->afterOpen = [this](db::Query& aberta) { qryRelFechamentoAfterOpen(aberta); };
    }

    // The data sources are built on the queries and so must come after them. The reports get plain
    // pointers to these sources, which the destructor detaches again.
    dadosAnalitico_ = std::make_unique<report::QueryDataSource>(*qryRelFechamento);
    dadosSintetico_ = std::make_unique<report::QueryDataSource>(*qryRelFechamentoSint);
    montaRelatorio(ppReport1, QStringLiteral("Fechamento do Inventário (Analítico)"),
                   {{"Produto", "", "CODIGO_PRODUTO", 15, "", false},
                    {"Descrição", "", "DESCRICAO", 48, "", false, true},
                    {"Und", "", "CODIGO_UNIDADE_MEDIDA", 7, "", false},
                    {"Qtde", "Saldo", "QUANTIDADE_SALDO", 13, kQtde, false},
                    {"Peso", "Saldo", "PESO_SALDO", 17, kPeso, false},
                    {"CodBar", "", "CODBAR", 26, "", true, true},
                    {"Qtde", "Contagem", "QUANTIDADE_CONTAGEM", 13, kQtde},
                    {"Peso", "Contagem", "PESO_CONTAGEM", 17, kPeso},
                    {"Usuário Leitura", "", "USUARIO_LEITURA", 20, "", true, true},
                    {"Data Leitura", "", "DATA_LEITURA", 21, ""}});
    // Grouping by product is what makes the suppressed columns start afresh at the next product.
    // The bands have no height, so the group itself leaves no trace on paper. It works because the
    // query sorts by product within a case.
    ppReport1.groupField = QStringLiteral("CODIGO_PRODUTO");
    ppReport1.groupHeader.height = 0;
    ppReport1.groupFooter.height = 0;
    // Set after the layout, as the element doesn't exist before. Given in the column list, the
    // picture would mark the date as a number and move it to the right.
    ppReport1.find(QStringLiteral("fldDATA_LEITURA"))->picture = QStringLiteral("dd/mm/yyyy hh:nn");
    ppReport1.setData(dadosAnalitico_.get());
    ppReport1.beforePrint = [this](report::Report&) { ppReport1BeforePrint(); };

    // No grouping here: a product has one line per case, and a second line for it differs in
    // "Crítica", so nothing is suppressed.
    montaRelatorio(ppReport2, QStringLiteral("Fechamento do Inventário (Sintético)"),
                   {{"Produto", "", "CODIGO_PRODUTO", 15, ""},
                    {"Descrição", "", "DESCRICAO", 45, "", true, true},
                    {"Und", "", "CODIGO_UNIDADE_MEDIDA", 7, ""},
                    {"Qtde", "Saldo", "QUANTIDADE_SALDO", 12, kQtde},
                    {"Peso", "Saldo", "PESO_SALDO", 16, kPeso},
                    {"Qtde", "Contagem", "QUANTIDADE_CONTAGEM", 12, kQtde},
                    {"Peso", "Contagem", "PESO_CONTAGEM", 16, kPeso},
                    {"Qtde", "Diferença", "QUANTIDADE_DIFERENCA", 12, kQtde},
                    {"Peso", "Diferença", "PESO_DIFERENCA", 16, kPeso},
                    {"Crítica", "", "CRITICA", 46, "", true, true}});
    ppReport2.setData(dadosSintetico_.get());
    ppReport2.beforePrint = [this](report::Report&) { ppReport2BeforePrint(); };

    // Comes last because it sets the spin box created above and reads the database.
    P_CarregaContagens();
}

// The queries are child objects and are deleted by the base class, after the members of this class
// are gone. Detaching the reports first keeps them from holding pointers to sources that no longer
// exist.
TF_RelFechamentoContagemInventario::~TF_RelFechamentoContagemInventario() {
    // The reports read the queries until the end.
    ppReport1.setData(nullptr);
    ppReport2.setData(nullptr);
    // Cleared only if it still points to this screen, so that closing an older one doesn't hide a
    // newer one.
    if (F_RelFechamentoContagemInventario == this)
        F_RelFechamentoContagemInventario = nullptr;
}

// With no button checked the group answers -1, which counts as synthetic.
int TF_RelFechamentoContagemInventario::tipoRel() const {
    return tipos_->checkedId() == 1 ? 1 : 0;
}

// Whatever isn't 1 selects synthetic, in line with tipoRel(). Checking one button unchecks the
// other through the exclusive group.
void TF_RelFechamentoContagemInventario::setTipoRel(int indice) {
    (indice == 1 ? rdbAnalitico : rdbSintetico)->setChecked(true);
}

qint64 TF_RelFechamentoContagemInventario::idInventario() const {
    return ciclo_.id();
}

void TF_RelFechamentoContagemInventario::P_CarregaContagens() {
    // The last released count (1 when none), as on the count closing screen.
    db::Query q(kBase);
    // An aggregate without "group by" returns one row even if the inventory has no count control
    // yet. Its null maximum becomes 1, so no test for an empty result is needed.
    q.setSql(QStringLiteral("select coalesce(max(c.numero_contagem_liberada), 1) as ultima\n"
                            "  from vorna_pcp.controle_contagem_inventario c\n"
                            " where c.id_inventario = :id_inventario"));
    q.paramByName(QStringLiteral("id_inventario")).setAsInteger(idInventario());
    q.open();
    // The coalesce covers a missing count, this covers a stored 0 or less, which would fall below
    // the minimum of the spin box.
    const int ultima = std::max(1, int(q.field(QStringLiteral("ULTIMA")).asInteger()));
    // The maximum has to go first: a spin box limits its value to the range, so with the maximum
    // still at 1 a last count of 3 would be set as 1. Earlier counts remain selectable.
    SpinEditContagem->setMaximum(ultima);
    SpinEditContagem->setValue(ultima);
}

// Must run on the connection before a report query is opened; P_AbreConsulta() takes care of that
// order.
void TF_RelFechamentoContagemInventario::P_PreparaSaldos() {
    // Balances of the inventory's own warehouse and company at its date, on this connection.
    db::Query inventario(kBase);
    inventario.setSql(
        QStringLiteral("select i.data, i.codigo_almoxarifado, a.codigo_empresa\n"
                       "  from vorna_pcp.inventario i\n"
                       "  join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado\n"
                       " where i.id_inventario = :id_inventario"));
    inventario.paramByName(QStringLiteral("id_inventario")).setAsInteger(idInventario());
    inventario.open();
    // Also reached when the inventory exists but its warehouse has no row in almoxarifado, because
    // of the inner join. The exception stops the output before a report is made from balances of
    // something else.
    if (inventario.isEmpty())
        throw core::Error(QStringLiteral("Inventário %1 não encontrado.").arg(idInventario()));
    // The time of day is dropped; the balances are asked for by date.
    inventario::preparaSaldosEstoque(inventario.field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger(),
                                     inventario.field(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
                                     inventario.field(QStringLiteral("DATA")).asDateTime().date());
}

// Closes, prepares and opens again at each request, so the report shows the readings and balances
// of that moment and the count number now in the spin box. An error while preparing leaves the
// query closed.
db::Query& TF_RelFechamentoContagemInventario::P_AbreConsulta() {
    db::Query& q = tipoRel() == 1 ? *qryRelFechamento : *qryRelFechamentoSint;
    q.close();
    P_PreparaSaldos();
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(idInventario());
    q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(SpinEditContagem->value());
    q.open();
    return q;
}

// Runs after either query is opened, so comSaldo() has to deliver these six columns in both forms,
// even though the analytic report doesn't print the differences.
void TF_RelFechamentoContagemInventario::qryRelFechamentoAfterOpen(db::Query& query) {
    for (const char* campo : {"QUANTIDADE_CONTAGEM", "QUANTIDADE_DIFERENCA", "QUANTIDADE_SALDO"})
        query.field(QString::fromLatin1(campo)).setDisplayFormat(QStringLiteral(",00"));
    for (const char* campo : {"PESO_CONTAGEM", "PESO_DIFERENCA", "PESO_SALDO"})
        query.field(QString::fromLatin1(campo)).setDisplayFormat(QStringLiteral(",#0.00"));
}

void TF_RelFechamentoContagemInventario::B_VisualizaClick() {
    TF_Print_Form5::B_VisualizaClick();
    P_Emite(Saida::Tela);
}

void TF_RelFechamentoContagemInventario::B_ImprimeClick() {
    TF_Print_Form5::B_ImprimeClick();
    P_Emite(Saida::Impressora);
}

// The type is read here for the report and again in P_AbreConsulta() for the query. Both happen in
// the same call with no user input between them, so report and data belong together.
void TF_RelFechamentoContagemInventario::P_Emite(Saida saida) {
    report::Report& relatorio = tipoRel() == 1 ? ppReport1 : ppReport2;
    {
        // The block ends the wait cursor before a dialog or the preview appears.
        const framework::WaitCursor espera;
        P_AbreConsulta();
    }
    framework::F_Preview = nullptr;
    if (saida == Saida::Impressora) {
        report::Document documento;
        {
            const framework::WaitCursor espera;
            // The pages are made before the dialog opens because it needs their number for its
            // range.
            documento = relatorio.generate();
        }
        // Nothing to print: it ends without dialog or message.
        if (documento.pageCount() == 0)
            return;
        QPrinter& impressora = this->impressora();
        // The printer object outlives this call, so the range of an earlier print is reset first.
        impressora.setPrintRange(QPrinter::AllPages);
        ui::PrintCall chamada;
        chamada.minPage = 1;
        chamada.maxPage = documento.pageCount();
        // Cancelled: the pages already made are dropped and nothing is sent to the printer.
        if (!ui::printDialog(impressora, chamada))
            return;
        const framework::WaitCursor espera;
        // The range comes from the dialog's answer, within the 1 to pageCount() offered above.
        report::print(documento, impressora, chamada.fromPage, chamada.toPage);
        return;
    }
    // The preview is freed on every path, also when the report fails.
    std::unique_ptr<TF_Preview> preview = std::make_unique<TF_Preview>(this);
    // A pointer for other code, without ownership: the unique_ptr frees the preview when this
    // function ends. The form is its parent too, but a widget deleted earlier leaves its parent's
    // list and isn't deleted twice.
    framework::F_Preview = preview.get();
    preview->Execute(relatorio);
}

// Fills the labels that montaRelatorio() left empty. The results of find() are used without a
// test, so these names must exist in the report passed in.
void TF_RelFechamentoContagemInventario::P_PreencheCabecalho(report::Report& relatorio) {
    // The server's clock, so that the time of issue doesn't depend on the workstation.
    relatorio.printedAt = DataHoraServidor();
    Element& logo = *relatorio.find(QStringLiteral("imgLogo"));
    // The tag marks that the logo was already asked for, so repeated previews of the same report
    // don't load it again. It is set before the attempt, so a failed or empty load isn't repeated
    // either while this screen is open.
    if (logo.visible && logo.tag == 0) {
        logo.tag = 1;
        try {
            if (const auto imagem = LogotipoEmpresa(); imagem && !imagem->isNull())
                logo.image = *imagem;
        } catch (const std::exception&) {
            // Printed without logo.
        }
    }
    relatorio.find(QStringLiteral("lblUsuario"))->text = UsuarioBanco();
    // A key missing from the map yields an empty value, so "Almoxarifado" would print blank
    // instead of raising an error.
    const QVariantMap cabecalho = ciclo_.cabecalho();
    relatorio.find(QStringLiteral("lblAlmoxarifado"))->text =
        cabecalho.value(QStringLiteral("ALMOXARIFADO")).toString();
    relatorio.find(QStringLiteral("lblInventario"))->text = ciclo_.idTexto();
    relatorio.find(QStringLiteral("lblData"))->text = core::formatDateTime(
        QStringLiteral("dd/mm/yyyy"), cabecalho.value(QStringLiteral("DATA")).toDateTime());
    // Taken from the same spin box that P_AbreConsulta() bound to the query.
    relatorio.find(QStringLiteral("lblContagem"))->text = QString::number(SpinEditContagem->value());
}

// ---------------------------------------------------------------- opening from the detail screen

void P_AbreRelFechamentoContagemInventario(const inventario::CicloInventario& ciclo, QWidget* parent) {
    // The screen lives as long as this function and is freed on return, also after an exception;
    // its destructor then resets the global pointer. If the constructor fails, for instance on its
    // database query, the pointer hasn't been touched yet.
    auto tela = std::make_unique<TF_RelFechamentoContagemInventario>(ciclo, parent);
    F_RelFechamentoContagemInventario = tela.get();
    ui::execModal(*tela);
}
