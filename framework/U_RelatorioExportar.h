#pragma once

#include "framework/C_Consult_Form5.h"
#include "platform/xlsx/Workbook.h"

#include <memory>

class QComboBox;
class QLineEdit;

namespace db {
class Query;
}
namespace report {
class Report;
}

namespace framework {

class TF_Print_Form5;

// The export dialog: a file path and a format (Excel or PDF), saved with the print screen's
// export services.
class TF_RelatorioExportar : public TF_Consult_Form5 {
    Q_OBJECT
public:
    explicit TF_RelatorioExportar(QWidget* parent = nullptr);
    ~TF_RelatorioExportar() override;

    QLineEdit* caminho = nullptr;
    QToolButton* b_arquivo = nullptr;
    QComboBox* cxComboFormaExportar = nullptr;

    db::Query* Q_Registro = nullptr;
    report::Report* ppRelatorio = nullptr;
    int NumeroTotalColunas = 0;
    // The fields a workbook carries, under their captions (empty: NumeroTotalColunas decides).
    std::vector<xlsx::Column> Campos;

    void FormShow() override;
    void b_arquivoClick();
    void B_LocalizaClick() override;

private:
    void FormCreate();
    void FormDestroy();
    std::unique_ptr<TF_Print_Form5> print_;
};

} // namespace framework

using framework::TF_RelatorioExportar;
