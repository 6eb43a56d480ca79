#pragma once

#include "framework/C_Form5.h"
#include "platform/report/Report.h"

#include <memory>

namespace db {
class Query;
}
namespace ui {
class Grid;
}

// The accounting inconsistency screen: the inconsistencies the error dialog recorded, in a grid
// and in a printed report.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    db::Query* Q_Inconsistencia = nullptr;
    ui::Grid* cxGrid1 = nullptr;
    QToolButton* B_Imprime = nullptr;
    QString sEmpresaContabil;
    QString sPeriodoContabil;
    report::Report Relatorio;

    void FormShow() override;
    void B_ImprimeClick();
    void RelatorioBeforePrint();

private:
    void FormCreate();
    void criaRelatorio();
    std::unique_ptr<report::QueryDataSource> pipeline_;
};

// Creates the screen over the recorded inconsistencies and shows it modally when there is at
// least one; returns whether it was shown. The screen is freed on every path.
bool P_MostraInconsistenciasContabeis();
