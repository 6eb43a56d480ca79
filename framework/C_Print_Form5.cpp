/*
 * Gives report screens their button bar, a guarded way to run View and Print, Enter-key navigation
 * and the export routines. The constructor builds the buttons and ends with FormCreate, which ties
 * View and Print to replaceable handlers; their clicks pass through cliqueProtegido, which lets
 * one run at a time by means of BotaoClicado. The file exports first ask podeSobrescrever, then
 * build and write the output, then report the result. One QPrinter lives as long as the screen and
 * keeps the set-up chosen by the user.
 */
#include "framework/C_Print_Form5.h"

#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/core/Errors.h"
#include "platform/db/Query.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/xlsx/Workbook.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>

namespace framework {

namespace {

const QString kAdvertencia = QStringLiteral(".:: Advertência ::.");
const QString kInformacao = QStringLiteral(".:: Informação ::.");
const QString kConcluido = QStringLiteral(".:: Processo Concluído ::.");

} // namespace

// The printer is created before any button, so B_ConfiguraClick and impressora() find it for the
// whole life of the screen.
TF_Print_Form5::TF_Print_Form5(QWidget* parent)
    : TF_Global_Form5(parent)
    , printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowTitle(QStringLiteral("Relatorio"));
    setKeyPreview(true);
    B_Visualiza = addToolButton(
        QStringLiteral("B_Visualiza"),
        {QStringLiteral("&Visualiza"), QStringLiteral("&Visualiza"), QStringLiteral("Pre&view")},
        QStringLiteral("Exibir o relatório em vídeo"));
    B_Imprime =
        addToolButton(QStringLiteral("B_Imprime"),
                      {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")},
                      QStringLiteral("Imprimir o relatório"));
    B_Exportar =
        addToolButton(QStringLiteral("B_Exportar"),
                      {QStringLiteral("E&xportar"), QStringLiteral("E&xportar"), QStringLiteral("E&xport")},
                      QStringLiteral("Exportar o relatório"));
    // Export and Send start hidden and get no click handler here; a screen that shows one must
    // also connect it.
    B_Exportar->hide();
    B_Envia = addToolButton(QStringLiteral("B_Envia"),
                            {QStringLiteral("&Envia"), QStringLiteral("&Envía"), QStringLiteral("S&end")},
                            QStringLiteral("Enviar o relatório"));
    B_Envia->hide();
    B_Configura =
        addToolButton(QStringLiteral("B_Configura"),
                      {QStringLiteral("&Configura"), QStringLiteral("&Configura"), QStringLiteral("Set &up")},
                      QStringLiteral("Configurar a impressora"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"),
                           {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")},
                           QStringLiteral("Fechar a janela"));
    ui::onClicked(B_Configura, this, [this] { B_ConfiguraClick(); });
    ui::onClicked(B_Sair, this, [this] { B_SairClick(); });
    // Runs last because it connects B_Visualiza and B_Imprime, which must exist by then.
    FormCreate();
}

TF_Print_Form5::~TF_Print_Form5() = default;

void TF_Print_Form5::FormCreate() {
    // The derived screen's handlers run through the guard (virtual: the derived one at click time).
    EventoVisualizaFilho = [this] { B_VisualizaClick(); };
    // The handler is a plain member, so a screen can replace it instead of overriding
    // B_ImprimeClick.
    EventoImprimeFilho = [this] { B_ImprimeClick(); };
    // The lambda reads EventoVisualizaFilho when the click comes, so a handler assigned after
    // construction is the one that runs.
    ui::onClicked(B_Visualiza, this, [this] { cliqueProtegido(EventoVisualizaFilho); });
    ui::onClicked(B_Imprime, this, [this] { cliqueProtegido(EventoImprimeFilho); });
}

// The focus is cleared before the flag is tested, so the edit's exit code runs first, and it runs
// even when the click is then dropped. An empty handler is accepted and does nothing.
void TF_Print_Form5::cliqueProtegido(const std::function<void()>& handler) {
    // A pending edit is finished (and validated) before the report runs.
    if (QWidget* w = focusWidget())
        w->clearFocus();
    if (BotaoClicado)
        return;
    BotaoClicado = true;
    // The destructor lowers the flag on a normal return and also when the handler throws;
    // otherwise one failed report would leave View and Print dead until the screen is rebuilt.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{BotaoClicado};
    if (handler)
        handler();
}

// Leaves handled untouched for keys it does not use, so they go on to the focused control. A
// classic grid moves to its next column, a multi-line text or a data grid keeps Enter for itself,
// and other controls pass the focus on.
void TF_Print_Form5::FormKeyPress(QKeyEvent* key, bool& handled) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return;
    // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out before the
    // test. Keypad Enter moves the focus, while Shift+Enter or Ctrl+Enter is left alone.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (isClassicGrid(focused)) {
        nextGridColumn(focused);
        handled = true;
    } else if (!isMultiLineText(focused) && !isDataGrid(focused)) {
        focusNextControl();
        handled = true;
    }
}

// Adapts the bool result the base class expects to the handled parameter of FormKeyPress, which
// derived screens override.
bool TF_Print_Form5::formKeyPress(QKeyEvent* key) {
    bool handled = false;
    FormKeyPress(key, handled);
    return handled;
}

// The set-up stays in printer_; call is local, so a page range picked here is not kept for later
// prints.
void TF_Print_Form5::B_ConfiguraClick() {
    ui::PrintCall call;
    ui::printDialog(*printer_, call);
}

// The exports call this before they build anything, so a refusal leaves the existing file as it
// was. No is the preselected button, so a hasty Enter does not overwrite.
bool TF_Print_Form5::podeSobrescrever(const QString& path) {
    if (!QFileInfo::exists(path))
        return true;
    return ui::messageDialog(
               QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?"),
               kAdvertencia, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
               ui::Button::No) == ui::Button::Yes;
}

// Turns a failure into a message and returns normally, so the caller cannot tell it from a
// success. exportar_excel and exportar_pdf let the exception through instead.
void TF_Print_Form5::exportar_excel2(db::Query& Q_Registro, const QString& caminho, int NumeroTotalColunas,
                                     const std::vector<xlsx::Column>& campos) {
    if (!podeSobrescrever(caminho))
        return;
    try {
        // The wait cursor lives only inside the try block. It is gone before the error message or
        // the closing question appears, also when an exception leaves the block.
        const WaitCursor wait;
        // A fresh workbook each time, with the data sheet alone.
        xlsx::Workbook book(caminho);
        xlsx::Sheet sheet = book.addSheet(QStringLiteral("Relatório"));
        xlsx::DatasetOptions options;
        options.columns = NumeroTotalColunas;
        options.fields = campos;
        xlsx::writeDataset(book, sheet, Q_Registro, options);
        // Saved before the question below, because a Yes opens the file from disk.
        book.save();
    } catch (const std::exception& e) {
        ui::messageDialog(
            QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                           "Office ou OpenOffice.\r") +
                core::messageOf(e),
            kInformacao, ui::Icon::Information);
        return;
    }
    if (ui::messageDialog(QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?"),
                          kConcluido, ui::Icon::Question,
                          ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    if (!ui::openDocument(caminho))
        ui::messageDialog(
            QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\nVerifique se "
                           "algum destes softwares estão instalado!"),
            kAdvertencia, ui::Icon::Warning);
}

// Has no catch: if writing or saving throws, the success message is skipped and the caller gets
// the exception.
void TF_Print_Form5::exportar_excel(db::Query& Q_Registro, const QString& caminho, int NumeroTotalColunas) {
    if (!podeSobrescrever(caminho))
        return;
    {
        const WaitCursor wait;
        xlsx::Workbook book(caminho);
        xlsx::Sheet sheet = book.addSheet(QString());
        xlsx::DatasetOptions options;
        options.columns = NumeroTotalColunas;
        options.widenColumns = true;
        xlsx::writeDataset(book, sheet, Q_Registro, options);
        book.save();
    }
    ui::messageDialog(QStringLiteral("Relatório exportado com sucesso"), kInformacao, ui::Icon::Information);
}

// Lays the report out anew for the PDF, so the report's data must still be available; a document
// already shown in a preview is not reused.
void TF_Print_Form5::exportar_pdf(report::Report& ppRelatorio, const QString& caminho) {
    if (!podeSobrescrever(caminho))
        return;
    {
        const WaitCursor wait;
        const report::Document document = ppRelatorio.generate();
        report::writePdf(document, caminho);
    }
    ui::messageDialog(QStringLiteral("Relatório exportado com sucesso"), kInformacao, ui::Icon::Information);
}

// The dialog receives the bare pointers, and execModal returns only when it closes, so the query
// and the report must live through this call.
void TF_Print_Form5::exportar_relatorio(db::Query* Q_Registro, report::Report* ppRelatorio,
                                        int NumeroTotalColunas, const std::vector<xlsx::Column>& campos) {
    TF_RelatorioExportar dialog(this);
    dialog.Q_Registro = Q_Registro;
    dialog.ppRelatorio = ppRelatorio;
    dialog.NumeroTotalColunas = NumeroTotalColunas;
    dialog.Campos = campos;
    ui::execModal(dialog);
}

// Blocks until the preview closes, and raises here an error met while the report was generated.
void TF_Print_Form5::Preview(report::Report& Report) {
    TF_Preview preview(this);
    preview.Execute(Report);
}

} // namespace framework
