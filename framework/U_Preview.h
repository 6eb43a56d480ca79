#pragma once

#include "framework/C_Global_Form5.h"
#include "platform/report/PageViewer.h"
#include "platform/xlsx/Workbook.h"

#include <QPointer>

#include <exception>

class QComboBox;
class QLabel;
class QLineEdit;

namespace db {
class Query;
}

namespace framework {

// The report preview: a page viewer with page navigation, a page box, zoom and printing. The
// report is generated once per showing, when the page box first gets the focus.
class TF_Preview : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);

    // Shows the report modally; returns when the screen closes. A failed generation closes the
    // screen and its error is raised here, once.
    void Execute(report::Report& report);
    // Offers the export dialog for these rows and this report (columns: 0 for all).
    void setExportacao(db::Query* registros, int colunas);
    // The same, the workbook carrying these fields under their captions.
    void setExportacao(db::Query* registros, std::vector<xlsx::Column> campos);

    report::PageViewer* ppViewer1 = nullptr;
    QLabel* L_Status = nullptr;
    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* B_Exportar = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QLineEdit* NumEdit1 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* Irparapgina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* Sair1 = nullptr;

    bool Executed = false;
    // Generations made since the screen was created.
    int generations() const { return generations_; }
    const report::Document& document() const { return document_; }

    void FormShow();
    void NumEdit1Enter();
    void NumEdit1Exit();
    // Returns true when the key was handled.
    bool NumEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void AdrockComboBox1Change();
    void ppViewer1PageChange();
    void ppViewer1StatusChange();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void B_ImprimeClick();
    void B_SairClick() { close(); }
    void B_ExportarClick();
    void Imprime1Click() { B_ImprimeClick(); }
    void Irparapgina1Click();
    void Zoom1Click();
    void Sair1Click() { B_SairClick(); }

protected:
    void showHandlers() override { FormShow(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void goToTypedPage();
    void showPageNumber();

    report::Report* report_ = nullptr;
    report::Document document_;
    std::exception_ptr error_;
    int generations_ = 0;
    QPointer<db::Query> exportRows_;
    int exportColumns_ = 0;
    std::vector<xlsx::Column> exportFields_;
};

extern QPointer<TF_Preview> F_Preview;

} // namespace framework

using framework::TF_Preview;
