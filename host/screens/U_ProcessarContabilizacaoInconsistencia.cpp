/*
 * Shows the rows of the accounting inconsistency table in a grid and prints the same rows as a
 * report. The constructor builds everything in one pass: the query, the grid bound to it, the
 * report layout over the same query, then the two header texts, and at last it opens the query.
 * Printing generates the pages first, since the print dialog is given their count. The report
 * header is laid out with blank places that a callback fills from sEmpresaContabil and
 * sPeriodoContabil, so those must be set before a print. The function at the end decides whether
 * the screen appears at all.
 */
#include "host/screens/U_ProcessarContabilizacaoInconsistencia.h"

#include "framework/C_Global_Form5.h"
#include "host/U_VORNA.h"
#include "platform/core/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QPrinter>
#include <QToolButton>

using report::Element;
using report::ElementKind;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(900, 500);
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), {QStringLiteral("&Imprime")},
                              QStringLiteral("Imprimir as inconsistências"));

    Q_Inconsistencia = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    // The error text arrives twice: i.* brings the whole DESCRICAO_ERRO, which the report prints,
    // and DESCRICAO holds its first 250 characters for the grid. Dropping either one empties a
    // column on one side.
    Q_Inconsistencia->setSql(QStringList{QStringLiteral("select i.*,"),
                                         QStringLiteral("       substr(i.descricao_erro, 1, 250) descricao"),
                                         QStringLiteral("  from vorna_fis.inconsistencia_contabilizacao i"),
                                         QStringLiteral(" order by i.data, i.especie")});

    cxGrid1 = new ui::Grid(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setQuery(Q_Inconsistencia);
    // The footer count hangs on the company column but counts rows; it is not a sum of company
    // codes.
    ui::GridColumn empresa{QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("Empresa"), 70};
    empresa.footer = ui::Summary::Count;
    empresa.summaryFormat = QStringLiteral("Total:,0");
    cxGrid1->setColumns({empresa,
                         {QStringLiteral("DATA"), QStringLiteral("Data"), 90},
                         {QStringLiteral("CHAVE"), QStringLiteral("Chave"), 80},
                         {QStringLiteral("ESPECIE"), QStringLiteral("Espécie"), 80},
                         {QStringLiteral("DOCUMENTO"), QStringLiteral("Documento"), 100},
                         {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 420}});
    cxGrid1->setFooterVisible(true);
    ClientLayout->addWidget(cxGrid1, 1);

    // Must come after the query is created, because the report's data source is built from
    // *Q_Inconsistencia.
    criaRelatorio();
    ui::onClicked(B_Imprime, this, [this] { B_ImprimeClick(); });
    FormCreate();
    Q_Inconsistencia->open();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

// Prepares the two texts the report header shows. It runs once, from the constructor, so a screen
// left open keeps the company and day it started with.
void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
    const QVariant empresa = EmpresaAtual();
    // A null company is treated as 0, and any code not above 0 prints as "<Todas>" without a name
    // lookup.
    const int codigo = empresa.isNull() ? 0 : empresa.toInt();
    sEmpresaContabil = codigo > 0 ? NomeEmpresa(codigo).toUpper() : QStringLiteral("<Todas>");
    // The day comes from the database server, not the workstation. Both ends are that same day, so
    // on 5 March 2024 the text is "05/03/2024 a 05/03/2024".
    const QString hoje = core::formatDateTime(QStringLiteral("dd/mm/yyyy"), DataHoraServidor());
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow() {
    TF_Single_Form5::FormShow();
}

// Lays out the three bands of the report once; the data is read later, when the report is
// generated.
void TF_ProcessarContabilizacaoInconsistencia::criaRelatorio() {
    Relatorio.title = QStringLiteral("Relação Inconsistências Contabilização");
    Relatorio.page.margins = QMarginsF(6.35, 6.35, 6.35, 19.05);
    // Read after the margins are set, as the right-aligned and full-width elements are sized from
    // it.
    const double width = Relatorio.page.printableWidth();
    // Adds one element to a band and returns it, so that the caller can set what the parameters
    // don't cover, such as the date picture.
    auto add = [](report::Band& band, const QString& name, ElementKind kind, const QString& text, QRectF rect,
                  double size = 8, bool bold = false,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        Element e;
        e.name = name;
        e.kind = kind;
        e.text = text;
        e.rect = rect;
        e.font.size = size;
        e.font.bold = bold;
        e.alignment = align;
        return &band.add(e);
    };
    struct Coluna {
        const char* campo;
        const char* titulo;
        double left;
        double width;
        bool right;
    };
    // One table feeds both the titles and the detail fields, which keeps them aligned. Each column
    // starts 2 units after the previous one ends: DATA is at 16 and 20 wide, so it ends at 36 and
    // CHAVE starts at 38. Width 0 means "up to the right edge" and suits only the last column.
    const Coluna colunas[] = {
        {"CODIGO_EMPRESA", "Empresa", 0, 14, true}, {"DATA", "Data", 16, 20, false},
        {"CHAVE", "Chave", 38, 18, true},           {"ESPECIE", "Espécie", 58, 16, false},
        {"DOCUMENTO", "Documento", 76, 22, false},  {"DESCRICAO_ERRO", "Descrição", 100, 0, false}};

    report::Band& header = Relatorio.pageHeader;
    header.height = 31;
    add(header, QStringLiteral("pplbTitulo"), ElementKind::Text, Relatorio.title, QRectF(0, 0, width, 8), 14,
        true, Qt::AlignRight | Qt::AlignVCenter);
    add(header, QStringLiteral("pplbEmpresaTitulo"), ElementKind::Text, QStringLiteral("Empresa:"),
        QRectF(0, 10, 18, 5), 9, true);
    // Left blank here; RelatorioBeforePrint finds it by this name, as it does pplbPeriodo, so a
    // rename must be made in both places.
    add(header, QStringLiteral("pplbEmpresa"), ElementKind::Text, QString(), QRectF(18, 10, width - 18, 5),
        9);
    add(header, QStringLiteral("pplbPeriodoTitulo"), ElementKind::Text, QStringLiteral("Período:"),
        QRectF(0, 16, 18, 5), 9, true);
    add(header, QStringLiteral("pplbPeriodo"), ElementKind::Text, QString(), QRectF(18, 16, width - 18, 5),
        9);
    add(header, QStringLiteral("ppLine1"), ElementKind::Line, QString(), QRectF(0, 23, width, 0));
    for (const auto& c : colunas)
        add(header, QStringLiteral("ppTitulo_") + QString::fromLatin1(c.campo), ElementKind::Text,
            QString::fromUtf8(c.titulo), QRectF(c.left, 24, c.width > 0 ? c.width : width - c.left, 5), 8,
            true, (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    add(header, QStringLiteral("ppLine2"), ElementKind::Line, QString(), QRectF(0, 30, width, 0));

    report::Band& detail = Relatorio.detail;
    detail.height = 5;
    for (const auto& c : colunas) {
        // The open-ended column becomes a memo over the remaining width. For fields and memos the
        // element's text is the column name to read, not words to print.
        const bool memo = c.width <= 0;
        Element* e = add(detail, QStringLiteral("ppDB_") + QString::fromLatin1(c.campo),
                         memo ? ElementKind::Memo : ElementKind::Field, QString::fromLatin1(c.campo),
                         QRectF(c.left, 0.5, memo ? width - c.left : c.width, 4), 8, false,
                         (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (QLatin1String(c.campo) == QLatin1String("DATA"))
            e->picture = QStringLiteral("dd/mm/yyyy");
    }

    report::Band& footer = Relatorio.pageFooter;
    footer.height = 7;
    add(footer, QStringLiteral("ppLine3"), ElementKind::Line, QString(), QRectF(0, 0.5, width, 0));
    add(footer, QStringLiteral("ppLabelRodape"), ElementKind::Text,
        QStringLiteral("Vorna - Sistemas Corporativos - RB"), QRectF(0, 1.5, 80, 5));
    add(footer, QStringLiteral("ppLabelEmissao"), ElementKind::Text, QStringLiteral("Emissão:"),
        QRectF(100, 1.5, 15, 5));
    add(footer, QStringLiteral("ppSysDataEmissao"), ElementKind::DateTime, QString(),
        QRectF(115, 1.5, 40, 5));
    add(footer, QStringLiteral("ppLabelPagina"), ElementKind::Text, QStringLiteral("Pag.:"),
        QRectF(165, 1.5, 12, 5));
    add(footer, QStringLiteral("ppSysDataPagina"), ElementKind::PageNumber, QString(),
        QRectF(177, 1.5, width - 177, 5), 8, false, Qt::AlignRight | Qt::AlignVCenter);

    // The report receives a plain pointer, so pipeline_ keeps the data source alive for later
    // prints.
    pipeline_ = std::make_unique<report::QueryDataSource>(*Q_Inconsistencia);
    Relatorio.setData(pipeline_.get());
    Relatorio.beforePrint = [this](report::Report&) { RelatorioBeforePrint(); };
}

// Fills in what is known only at print time. The results of find are used unchecked, so both names
// must exist in the header band.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint() {
    Relatorio.printedAt = DataHoraServidor();
    Relatorio.find(QStringLiteral("pplbEmpresa"))->text = sEmpresaContabil;
    Relatorio.find(QStringLiteral("pplbPeriodo"))->text = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    const report::Document document = Relatorio.generate();
    QPrinter printer(QPrinter::HighResolution);
    ui::PrintCall call;
    // An empty report still offers page 1 as the upper limit.
    call.maxPage = std::max(1, document.pageCount());
    if (!ui::printDialog(printer, call))
        return;
    // Created after the dialog closes, so the wait cursor covers only the printing itself.
    const framework::WaitCursor wait;
    report::print(document, printer, call.fromPage, call.toPage);
}

bool P_MostraInconsistenciasContabeis() {
    auto form = std::make_unique<TF_ProcessarContabilizacaoInconsistencia>();
    // The constructor has already opened the query; closing and reopening it runs the select
    // again, so the test for rows uses a fresh result.
    form->Q_Inconsistencia->close();
    form->Q_Inconsistencia->open();
    if (form->Q_Inconsistencia->isEmpty())
        return false;
    ui::execModal(*form);
    return true;
}
