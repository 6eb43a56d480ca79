/*
 * Supplies what the inventory accuracy screens and their printed report share: the SQL by chamber,
 * by product and over time, the field captions and formats, the totals and a summary line. The
 * queries differ in columns, so the helpers look fields up by name and pass over those a query
 * lacks. RelatorioAcuracia::prepara lays out a landscape report from an open query and a list of
 * columns, works out the totals at once and leaves the print time, user and logo to the moment of
 * printing. Captions exist in three languages and are resolved when asked for.
 */
#include "inventory/AcuraciaInventario.h"

#include "host/U_VORNA.h"
#include "platform/core/Format.h"
#include "platform/db/Query.h"
#include "platform/report/TotalDataSource.h"

namespace inventario {

namespace {

// The sums of one grouping of acuracia_inventario (a).
const QString kSomas = QStringLiteral(
    "       sum(a.posicoes)::bigint as posicoes, coalesce(sum(a.conferem), 0)::bigint as conferem,\n"
    "       coalesce(sum(a.faltam), 0)::bigint as faltam, coalesce(sum(a.sobram), 0)::bigint as sobram,\n"
    "       coalesce(sum(a.outro_lugar), 0)::bigint as outro_lugar,\n"
    "       round(100.0 * coalesce(sum(a.conferem), 0) / nullif(sum(a.posicoes), 0), 2) as acuracia,\n"
    "       sum(a.volume_falta) as volume_falta, sum(a.volume_sobra) as volume_sobra,\n"
    "       sum(a.volume_sobra) - sum(a.volume_falta) as volume_ajuste,\n"
    "       sum(a.unidades_falta) as unidades_falta, sum(a.unidades_sobra) as unidades_sobra,\n"
    "       sum(a.unidades_sobra) - sum(a.unidades_falta) as unidades_ajuste,\n"
    "       sum(a.peso_falta) as peso_falta, sum(a.peso_sobra) as peso_sobra,\n"
    "       sum(a.peso_sobra) - sum(a.peso_falta) as peso_ajuste\n"
    "  from vorna_pcp_pkg_inventario.acuracia_inventario(cast(:ID_INVENTARIO as integer)) a\n");

double numero(const db::Query& q, int linha, const char* campo) {
    // A column the query does not select counts as 0. The history has no box or unit columns, so
    // soma leaves those figures at 0 for it.
    const db::Field* f = q.findField(QString::fromLatin1(campo));
    return f ? q.valueAt(linha, f->index()).toDouble() : 0.0;
}

} // namespace

// kSomas holds the rest of the select list and the from clause, so the text before it must end in
// a comma and the text after it must start with a join. The accuracy is taken from the summed
// counts: 45 agreed of 60 positions give 75.00, and a group with 0 positions gives NULL through
// nullif. The left join keeps positions without a chamber, as 'SEM CÂMARA', sorted last.
QString AcuraciaInventario::sqlPorCamara() {
    return QStringLiteral("select a.id_camara, coalesce(c.descricao, 'SEM CÂMARA') as camara,\n") + kSomas +
           QStringLiteral("  left join vorna_mat.camara c on c.id_camara = a.id_camara\n"
                          " group by a.id_camara, c.descricao\n"
                          " order by c.descricao nulls last");
}

// Built around kSomas like the query by chamber, but with an inner join: a position whose product
// is not in the product table is left out. SEQUENCIAL_PRODUTO is selected for the caller's use and
// hidden by rotulaCampos.
QString AcuraciaInventario::sqlPorProduto() {
    return QStringLiteral(
               "select a.sequencial_produto, p.codigo_produto || ' - ' || p.descricao as produto,\n") +
           kSomas +
           QStringLiteral("  join vorna_ven.produto p on p.sequencial_produto = a.sequencial_produto\n"
                          " group by a.sequencial_produto, p.codigo_produto, p.descricao\n"
                          " order by p.codigo_produto");
}

// The function receives the day after FIM: for FIM 31/01 its last argument is 01/02, so callers
// pass the last day itself and must not add one. Accuracy comes ready from the function for each
// inventory; only the weight adjustment, surplus minus missing, is worked out here.
QString AcuraciaInventario::sqlHistorico() {
    return QStringLiteral(
        "select h.id_inventario, h.data, h.almoxarifado, h.posicoes, h.conferem, h.faltam, h.sobram,\n"
        "       h.outro_lugar, h.acuracia, h.peso_falta, h.peso_sobra, h.peso_sobra - h.peso_falta as "
        "peso_ajuste,\n"
        "       h.peso_lancado, h.camaras\n"
        "  from vorna_pcp_pkg_inventario.acuracia_historico(cast(:CODIGO_EMPRESA as integer),\n"
        "         cast(:CODIGO_ALMOXARIFADO as integer), cast(:INICIO as date),\n"
        "         cast(:FIM as date) + 1) h\n"
        " order by h.data, h.id_inventario");
}

// CODIGO_EMPRESA NULL or 0 lists the warehouses of every company the user has permission for;
// another value narrows the list to that company, still subject to the permission. The casts give
// the parameter a type even when it is NULL.
QString AcuraciaInventario::sqlAlmoxarifados() {
    return QStringLiteral("select a.codigo_almoxarifado, a.codigo_almoxarifado || ' - ' || a.nome as nome\n"
                          "  from vorna_mat.almoxarifado a\n"
                          " where vorna.permissao_empresa(a.codigo_empresa) = 1\n"
                          "   and (coalesce(cast(:CODIGO_EMPRESA as integer), 0) = 0\n"
                          "        or a.codigo_empresa = cast(:CODIGO_EMPRESA as integer))\n"
                          " order by a.codigo_almoxarifado");
}

// Adds up counts and quantities but not ACURACIA, because percentages of groups of different sizes
// cannot be added or averaged. Groups with 90 of 100 and 1 of 2 agreed are 90 % and 50 %; together
// they are 91 of 102, or 89.22 %, not 70 %. A query that is not open gives all zeros.
FigurasAcuracia AcuraciaInventario::soma(const db::Query& linhas) {
    FigurasAcuracia f;
    if (!linhas.isActive())
        return f;
    for (int i = 0; i < linhas.recordCount(); ++i) {
        // The counts pass through double, which holds whole numbers exactly up to 2^53, so
        // converting them back loses nothing at these sizes.
        f.posicoes += qint64(numero(linhas, i, "POSICOES"));
        f.conferem += qint64(numero(linhas, i, "CONFEREM"));
        f.faltam += qint64(numero(linhas, i, "FALTAM"));
        f.sobram += qint64(numero(linhas, i, "SOBRAM"));
        f.outroLugar += qint64(numero(linhas, i, "OUTRO_LUGAR"));
        f.volumeFalta += numero(linhas, i, "VOLUME_FALTA");
        f.volumeSobra += numero(linhas, i, "VOLUME_SOBRA");
        f.unidadesFalta += numero(linhas, i, "UNIDADES_FALTA");
        f.unidadesSobra += numero(linhas, i, "UNIDADES_SOBRA");
        f.pesoFalta += numero(linhas, i, "PESO_FALTA");
        f.pesoSobra += numero(linhas, i, "PESO_SOBRA");
    }
    return f;
}

// One table of captions serves all the queries: entries whose field is absent are skipped. The
// texts are resolved during the call, so after a change of language the fields keep the old
// captions until it is called again.
void AcuraciaInventario::rotulaCampos(db::Query& q) {
    using legenda::texto;
    const QString caixas =
        texto({QStringLiteral("Caixas"), QStringLiteral("Cajas"), QStringLiteral("Boxes")});
    const QString unidades =
        texto({QStringLiteral("Unidades"), QStringLiteral("Unidades"), QStringLiteral("Units")});
    const QString kg = QStringLiteral("kg");
    // An empty format leaves the field's own as it is. The inventory number uses "0" rather than
    // the ",0" of the counts, being an identifier and not a quantity.
    const struct {
        const char* campo;
        QString rotulo;
        const char* formato;
    } campos[] = {
        {"ID_INVENTARIO",
         texto({QStringLiteral("Inventário"), QStringLiteral("Inventario"), QStringLiteral("Inventory")}),
         "0"},
        {"DATA", texto({QStringLiteral("Data"), QStringLiteral("Fecha"), QStringLiteral("Date")}),
         "dd/mm/yyyy"},
        {"ALMOXARIFADO",
         texto({QStringLiteral("Almoxarifado"), QStringLiteral("Almacén"), QStringLiteral("Warehouse")}), ""},
        {"CAMARA", texto(legenda::camara()), ""},
        {"PRODUTO", texto(legenda::produto()), ""},
        {"POSICOES", texto(legenda::posicoes()), ",0"},
        {"CONFEREM", texto(legenda::conferem()), ",0"},
        {"FALTAM", texto(legenda::faltam()), ",0"},
        {"SOBRAM", texto(legenda::sobram()), ",0"},
        {"OUTRO_LUGAR", texto(legenda::outroLugar()), ",0"},
        {"ACURACIA", texto(legenda::acuracia()), ",0.00"},
        {"VOLUME_FALTA", caixas + QLatin1Char(' ') + texto(legenda::falta()), ",0"},
        {"VOLUME_SOBRA", caixas + QLatin1Char(' ') + texto(legenda::sobra()), ",0"},
        {"VOLUME_AJUSTE", caixas + QLatin1Char(' ') + texto(legenda::ajuste()), ",0"},
        {"UNIDADES_FALTA", unidades + QLatin1Char(' ') + texto(legenda::falta()), ",0.###"},
        {"UNIDADES_SOBRA", unidades + QLatin1Char(' ') + texto(legenda::sobra()), ",0.###"},
        {"UNIDADES_AJUSTE", unidades + QLatin1Char(' ') + texto(legenda::ajuste()), ",0.###"},
        {"PESO_FALTA", texto(legenda::faltaKg()), ",0.000"},
        {"PESO_SOBRA", texto(legenda::sobraKg()), ",0.000"},
        {"PESO_AJUSTE", texto(legenda::ajuste()) + QStringLiteral(" (") + kg + QLatin1Char(')'), ",0.000"},
        {"PESO_LANCADO",
         texto({QStringLiteral("Lançado (kg)"), QStringLiteral("Contabilizado (kg)"),
                QStringLiteral("Posted (kg)")}),
         ",0.000"},
        {"CAMARAS",
         texto({QStringLiteral("Câmaras com maior diferença"), QStringLiteral("Cámaras con mayor diferencia"),
                QStringLiteral("Chambers that differed most")}),
         ""},
    };
    for (const auto& c : campos)
        if (db::Field* f = q.findField(QString::fromLatin1(c.campo))) {
            f->setDisplayLabel(c.rotulo);
            // Tests the first character: an empty C string starts with its terminator, so text
            // fields get a caption but no format.
            if (*c.formato)
                f->setDisplayFormat(QString::fromLatin1(c.formato));
        }
    // Hidden but still in the data, so a screen can read the key of the selected row.
    for (const char* oculto : {"ID_CAMARA", "SEQUENCIAL_PRODUTO"})
        if (db::Field* f = q.findField(QString::fromLatin1(oculto)))
            f->setVisible(false);
}

// ---------------------------------------------------------------- captions

namespace legenda {

// Each use defines a whole function, which is why the lines below end without a semicolon. The
// caption is a local static, built on the first call, so the returned reference stays valid
// afterwards. The texts must be literals, in the order Portuguese, Spanish, English, because
// QStringLiteral does not take a variable.
#define VORNA_LEGENDA(nome, pt, es, en)                                                                      \
    const ui::Caption& nome() {                                                                              \
        static const ui::Caption c{QStringLiteral(pt), QStringLiteral(es), QStringLiteral(en)};              \
        return c;                                                                                            \
    }
VORNA_LEGENDA(posicoes, "Posições", "Posiciones", "Positions")
VORNA_LEGENDA(conferem, "Conferem", "Coinciden", "Agreed")
VORNA_LEGENDA(faltam, "Faltam", "Faltan", "Missing")
VORNA_LEGENDA(sobram, "Sobram", "Sobran", "Surplus")
VORNA_LEGENDA(outroLugar, "Outro Local", "Otro Lugar", "Elsewhere")
VORNA_LEGENDA(acuracia, "Acurácia %", "Exactitud %", "Accuracy %")
VORNA_LEGENDA(falta, "Falta", "Falta", "Missing")
VORNA_LEGENDA(sobra, "Sobra", "Sobra", "Surplus")
VORNA_LEGENDA(ajuste, "Ajuste", "Ajuste", "Adjustment")
VORNA_LEGENDA(faltaKg, "Falta (kg)", "Falta (kg)", "Missing (kg)")
VORNA_LEGENDA(sobraKg, "Sobra (kg)", "Sobra (kg)", "Surplus (kg)")
VORNA_LEGENDA(camara, "Câmara", "Cámara", "Chamber")
VORNA_LEGENDA(produto, "Produto", "Producto", "Product")
VORNA_LEGENDA(tituloInventario, "Acurácia do Inventário", "Exactitud del Inventario", "Inventory Accuracy")
VORNA_LEGENDA(tituloHistorico, "Acurácia dos Inventários", "Exactitud de los Inventarios",
              "Inventory Accuracy over Time")
#undef VORNA_LEGENDA

QString texto(const ui::Caption& c) {
    // Looks up the current language at each call; a QString already obtained does not follow a
    // later change.
    return ui::mainLanguageDispatcher().text(c);
}

// Produces one line of "caption: value" pairs in the current language, used for the figures of a
// whole list. Accuracy is derived from the summed counts and not from any row's percentage.
QString resumo(const FigurasAcuracia& f) {
    const auto n = [](double v, const char* formato) {
        return core::formatNumber(QString::fromLatin1(formato), v);
    };
    // The first arg call fills places 1 to 14 in one pass and the second fills 15 and 16, the
    // lowest ones left. The second call scans text already inserted, so a caption or value must
    // not contain a percent sign followed by a digit; "Acurácia %" is harmless because a colon
    // follows it.
    return QStringLiteral("%1: %2   %3: %4   %5: %6   %7: %8   %9: %10   %11: %12   %13: %14   %15: %16")
        .arg(texto(posicoes()), n(double(f.posicoes), ",0"), texto(conferem()), n(double(f.conferem), ",0"),
             texto(faltam()), n(double(f.faltam), ",0"), texto(sobram()), n(double(f.sobram), ",0"),
             texto(outroLugar()), n(double(f.outroLugar), ",0"), texto(acuracia()), n(f.acuracia(), ",0.00"),
             texto(faltaKg()), n(f.pesoFalta, ",0.000"))
        .arg(texto(sobraKg()), n(f.pesoSobra, ",0.000"));
}

} // namespace legenda

// ---------------------------------------------------------------- report

namespace {

using report::Element;
using report::ElementKind;

// Height of a detail row, also given to the total elements so that both lines of figures match.
constexpr double kLinha = 3.6;
constexpr double kGrafico = 70; // mm of the chart's picture

using ComTotal = report::TotalDataSource;

} // namespace

// Starts with an empty report, so report_ is not null even before prepara has run.
RelatorioAcuracia::RelatorioAcuracia()
    : report_(std::make_unique<report::Report>()) {}

// Builds the whole layout anew from its arguments, in this order: page, bands, one set of elements
// for each column, data, totals. The totals come last because they are written into elements found
// by name and read from the data source set just before.
void RelatorioAcuracia::prepara(const QString& titulo, const QStringList& cabecalho, const QString& resumo,
                                const QImage& grafico, const db::Query& linhas,
                                const std::vector<Coluna>& colunas) {
    // A second call starts from a blank report instead of adding elements to the old bands. The
    // old report also goes away before dados_, to which it holds a plain pointer, is replaced
    // further down.
    report_ = std::make_unique<report::Report>();
    report::Report& r = *report_;
    r.title = titulo;
    r.page.landscape = true;
    r.page.margins = QMarginsF(8, 8, 8, 8);
    // Read after the orientation and margins are set, since the printable width depends on both.
    const double largura = r.page.printableWidth();
    const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;

    // Each heading line takes 4.5 mm. Three lines give 18 + 13.5 = 31.5: the last one ends at
    // 30.5, the closing rule lies at 31.5 and the band is 32.5 high.
    const double alturaCabecalho = 18 + 4.5 * double(cabecalho.size());
    r.pageHeader.height = alturaCabecalho + 1;
    r.pageHeader.add(report::imageElement(QStringLiteral("imgLogo"), QRectF(0, 0, 47, 15)));
    r.pageHeader.add(report::textElement(QStringLiteral("lblTitulo"), titulo, QRectF(50, 3, largura - 50, 9),
                                         14, true, false, direita));
    r.pageHeader.add(report::ruleElement(QStringLiteral("linCabecalho1"), 16.5, largura));
    for (int i = 0; i < cabecalho.size(); ++i)
        r.pageHeader.add(report::textElement(QStringLiteral("lblCabecalho%1").arg(i), cabecalho[i],
                                             QRectF(0, 17.5 + 4.5 * i, largura, 4), 8));
    r.pageHeader.add(report::ruleElement(QStringLiteral("linCabecalho2"), alturaCabecalho, largura));

    // The totals live in the group footer, so all rows must fall in a single group for them to be
    // the list's totals. The queries above do not select a TOTAL column; the data goes to the
    // report wrapped in a TotalDataSource.
    r.groupField = QStringLiteral("TOTAL");
    // 6 mm for the summary line alone, or 78 mm with the chart and its 2 mm gap.
    r.groupHeader.height = 6 + (grafico.isNull() ? 0 : kGrafico + 2);
    r.groupHeader.add(
        report::textElement(QStringLiteral("lblResumo"), resumo, QRectF(0, 0.5, largura, 4.5), 8, true));
    if (!grafico.isNull()) {
        // The height is fixed and the width follows the picture's proportions: 1400 by 700 pixels
        // become 140 by 70 mm. The product starts from a double, so the division is not cut to a
        // whole number, and the null test above keeps the height from being 0.
        Element imagem =
            report::imageElement(QStringLiteral("imgGrafico"),
                                 QRectF(0, 6, kGrafico * grafico.width() / grafico.height(), kGrafico));
        imagem.image = grafico;
        r.groupHeader.add(imagem);
    }

    r.columnHeader.height = 5;
    r.detail.height = kLinha;
    r.groupFooter.height = 5;
    r.groupFooter.topLine = true;
    // Running left edge of the columns. Each text is inset by 0.5 mm on both sides, so a column 30
    // wide starting at 20 is written from 20.5 to 49.5. The widths are used as given and are not
    // scaled to the page.
    double x = 0;
    for (const Coluna& c : colunas) {
        // The picture decides the alignment: empty means text and "dd..." a date, both to the
        // left; anything else is a number, to the right. Caption, value and total share the
        // result.
        const bool numero = !c.picture.isEmpty() && !c.picture.startsWith(QLatin1String("dd"));
        const Qt::Alignment alinhamento = numero ? direita : Qt::AlignLeft | Qt::AlignVCenter;
        r.columnHeader.add(report::textElement(QStringLiteral("cap") + c.campo, c.titulo,
                                               QRectF(x + 0.5, 0.5, c.largura - 1, 4), 7, true, false,
                                               alinhamento));
        Element e =
            report::textElement(QStringLiteral("fld") + c.campo, c.campo,
                                QRectF(x + 0.5, 0, c.largura - 1, kLinha), 7, false, false, alinhamento);
        // Made a field after creation: the element's text, c.campo, is then the name of the column
        // to print and not a literal.
        e.kind = ElementKind::Field;
        e.picture = c.picture;
        r.detail.add(e);
        // Left empty here and filled after the data is set, found again by the name "tot" plus the
        // field. Two columns with the same field would therefore share one name.
        r.groupFooter.add(report::textElement(QStringLiteral("tot") + c.campo, QString(),
                                              QRectF(x + 0.5, 0.8, c.largura - 1, kLinha), 7, true, false,
                                              alinhamento));
        x += c.largura;
    }
    r.columnHeader.add(report::ruleElement(QStringLiteral("linColunas"), 4.8, largura));

    r.pageFooter.height = 6;
    r.pageFooter.add(report::ruleElement(QStringLiteral("linRodape"), 0.5, largura));
    r.pageFooter.add(report::textElement(QStringLiteral("lblSistema"), QStringLiteral("MORVELIN Software"),
                                         QRectF(0, 1.5, 50, 4), 7));
    // Empty until beforePrint writes the user into it; that code finds it by this name.
    r.pageFooter.add(report::textElement(QStringLiteral("lblUsuario"), QString(), QRectF(62, 1.5, 60, 4), 7));
    Element emissao =
        report::textElement(QStringLiteral("sysEmissao"), QString(), QRectF(130, 1.5, 30, 4), 7);
    emissao.kind = ElementKind::DateTime;
    emissao.picture = QStringLiteral("dd/mm/yyyy hh:nn");
    r.pageFooter.add(emissao);
    Element pagina = report::textElement(QStringLiteral("sysPagina"), QString(),
                                         QRectF(largura - 12, 1.5, 12, 4), 7, false, false, direita);
    pagina.kind = ElementKind::PageNumber;
    r.pageFooter.add(pagina);

    dados_ = std::make_unique<ComTotal>(linhas);
    // The report receives a plain pointer, so dados_ has to stay alive and unreplaced for as long
    // as the report may print.
    r.setData(dados_.get());
    // Totals of the summed columns; the accuracy's is the share of all positions.
    const FigurasAcuracia f = AcuraciaInventario::soma(linhas);
    for (const Coluna& c : colunas) {
        // Found for each column, because the loop above added one total element for every entry of
        // the same list.
        Element* total = r.find(QStringLiteral("tot") + c.campo);
        if (c.campo == QLatin1String("ACURACIA")) {
            total->text = core::formatNumber(c.picture, f.acuracia());
            continue;
        }
        // Text, dates and numbers with the plain "0" picture, such as an inventory number, have no
        // meaningful sum; their total stays blank.
        if (c.picture.isEmpty() || c.picture.startsWith(QLatin1String("dd")) ||
            c.picture == QLatin1String("0"))
            continue;
        // Summed from the report's own data source, with the column's picture applied once to the
        // final sum, so roundings of single rows do not add up.
        const int i = dados_->fieldIndex(c.campo);
        double soma = 0;
        for (int linha = 0; linha < dados_->rowCount(); ++linha)
            soma += dados_->value(linha, i).toDouble();
        total->text = core::formatNumber(c.picture, soma);
    }
    // Runs at printing, so a report prepared earlier shows the server time and user of the moment
    // it is printed. It captures nothing and works on the report it is handed.
    r.beforePrint = [](report::Report& rel) {
        rel.printedAt = DataHoraServidor();
        rel.find(QStringLiteral("lblUsuario"))->text = UsuarioBanco();
        Element& logo = *rel.find(QStringLiteral("imgLogo"));
        // The tag records that the logo was already tried. It is set before the attempt, so a
        // lookup that fails or finds no image is not repeated at the next print of the same
        // report.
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

} // namespace inventario
