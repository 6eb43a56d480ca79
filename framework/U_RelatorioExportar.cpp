/*
 * Collects a destination path and a format, then hands the rows or the report to a print form that
 * writes the file. The constructor turns the inherited search screen into a save dialog and
 * creates that print form. The caller sets Q_Registro or ppRelatorio, which stay plain pointers,
 * and B_LocalizaClick picks one of them by the chosen format.
 */
#include "framework/U_RelatorioExportar.h"

#include "framework/C_Print_Form5.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

namespace framework {

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* parent)
    : TF_Consult_Form5(parent) {
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    setWindowTitle(QStringLiteral("Exportar"));
    // Alt+S is the inherited "&Sair".
    ui::bindText(B_Localiza, {QStringLiteral("Sa&lvar")});
    B_Localiza->setToolTip(QStringLiteral("Salvar"));
    // These two inherited buttons have no role in saving, so they are hidden; B_Localiza stays and
    // becomes the save button.
    b_detalhe->hide();
    b_imprime->hide();

    auto* form = new QFormLayout;
    auto* pathRow = new QHBoxLayout;
    caminho = new QLineEdit(ClientArea);
    caminho->setObjectName(QStringLiteral("caminho"));
    caminho->setMinimumWidth(360);
    b_arquivo = new QToolButton(ClientArea);
    b_arquivo->setObjectName(QStringLiteral("b_arquivo"));
    b_arquivo->setText(QStringLiteral("..."));
    b_arquivo->setToolTip(QStringLiteral("Escolher o arquivo"));
    pathRow->addWidget(caminho, 1);
    pathRow->addWidget(b_arquivo);
    form->addRow(QStringLiteral("Caminho"), pathRow);
    cxComboFormaExportar = new QComboBox(ClientArea);
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    form->addRow(QStringLiteral("Formato"), cxComboFormaExportar);
    ClientLayout->addLayout(form);
    ClientLayout->addStretch(1);

    ui::onClicked(b_arquivo, this, [this] { b_arquivoClick(); });
    FormCreate();
}

// Defined here because the header only forward-declares TF_Print_Form5, and the unique_ptr needs
// the complete type to delete it.
TF_RelatorioExportar::~TF_RelatorioExportar() {
    FormDestroy();
}

void TF_RelatorioExportar::FormCreate() {
    print_ = std::make_unique<TF_Print_Form5>(this);
}

void TF_RelatorioExportar::FormDestroy() {
    print_.reset();
}

// Each showing starts again with Excel, whatever was chosen before; this override leaves the path
// alone.
void TF_RelatorioExportar::FormShow() {
    TF_Consult_Form5::FormShow();
    cxComboFormaExportar->setCurrentText(QStringLiteral("Excel"));
}

void TF_RelatorioExportar::b_arquivoClick() {
    const QString chosen = ui::saveFileName({QStringLiteral("Exportar"), QString(),
                                             QStringLiteral("Planilha (*.xlsx);;Todos os arquivos (*)"),
                                             QStringLiteral("xlsx")});
    // A cancelled file dialog yields an empty name, so a path already typed is kept.
    if (!chosen.isEmpty())
        caminho->setText(chosen);
}

// Runs the inherited action first, then stops with the focus on the path box if no path was given.
void TF_RelatorioExportar::B_LocalizaClick() {
    TF_Consult_Form5::B_LocalizaClick();
    const QString path = caminho->text();
    if (path.isEmpty()) {
        ui::messageDialog(
            QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"),
            QStringLiteral(".:: Informação ::."), ui::Icon::Information);
        caminho->setFocus();
        return;
    }
    // The PDF extension is added only when missing, in any letter case: "vendas" becomes
    // "vendas.pdf", while "VENDAS.PDF" stays as typed. Without a report nothing is written.
    if (cxComboFormaExportar->currentText() == QStringLiteral("PDF")) {
        if (ppRelatorio)
            print_->exportar_pdf(*ppRelatorio, path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                                                   ? path
                                                   : path + QStringLiteral(".pdf"));
    } else if (Q_Registro) {
        // The Excel path is passed on exactly as typed. Campos, when filled, names the columns;
        // otherwise NumeroTotalColunas decides.
        print_->exportar_excel2(*Q_Registro, path, NumeroTotalColunas, Campos);
    }
}

} // namespace framework
