#pragma once

#include "framework/C_Global_Form5.h"
#include "platform/xlsx/Workbook.h"

#include <QPrinter>

#include <functional>
#include <memory>

namespace db {
class Query;
}
namespace report {
class Report;
}

namespace framework {

// Base of the report screens: View, Print, printer set-up and exit buttons (View and Print
// guarded against a second click while one runs), Enter moving the focus, and the export
// services (workbook, PDF, the export dialog).
class TF_Print_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget* parent = nullptr);
    ~TF_Print_Form5() override;

    QToolButton* B_Visualiza = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* B_Exportar = nullptr;
    QToolButton* B_Envia = nullptr;
    QToolButton* B_Configura = nullptr;
    QToolButton* B_Sair = nullptr;

    // A View or Print action is running.
    bool BotaoClicado = false;
    // The View and Print handlers the guard runs (by default B_VisualizaClick and B_ImprimeClick).
    std::function<void()> EventoVisualizaFilho;
    std::function<void()> EventoImprimeFilho;

    db::Query* MainTable = nullptr;
    report::Report* ppRelatorio = nullptr;
    int QuantidadeColunas = 0;
    int forma_exportar = 0;
    QString caminho;

    // The printer set up by B_ConfiguraClick, used by the screen's prints.
    QPrinter& impressora() { return *printer_; }

    // The first NumeroTotalColunas fields (all when 0), or the given fields under their captions.
    void exportar_excel2(db::Query& Q_Registro, const QString& caminho, int NumeroTotalColunas = 0,
                         const std::vector<xlsx::Column>& campos = {});
    void exportar_excel(db::Query& Q_Registro, const QString& caminho, int NumeroTotalColunas);
    void exportar_pdf(report::Report& ppRelatorio, const QString& caminho);
    void exportar_relatorio(db::Query* Q_Registro, report::Report* ppRelatorio, int NumeroTotalColunas,
                            const std::vector<xlsx::Column>& campos = {});
    void Preview(report::Report& Report);

    virtual void B_VisualizaClick() {}
    virtual void B_ImprimeClick() {}
    void B_ConfiguraClick();
    void B_SairClick() { close(); }
    void ToolButton6Click() { close(); }
    virtual void FormKeyPress(QKeyEvent* key, bool& handled);

    // Runs a View or Print handler unless one is already running.
    void cliqueProtegido(const std::function<void()>& handler);

protected:
    void FormCreate();
    bool formKeyPress(QKeyEvent* key) override;

private:
    // "Yes" when the file does not exist or may be overwritten.
    static bool podeSobrescrever(const QString& path);
    std::unique_ptr<QPrinter> printer_;
};

} // namespace framework

using framework::TF_Print_Form5;
