#pragma once

#include "framework/C_PesquisaGlobal5.h"

#include <QStringList>

#include <optional>

class QCheckBox;

namespace framework {

// Options of TF_PesquisaGlobal5Report, back to their defaults after every Open.
struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField = 1;
    QVariant DefaultField = 2;
    QVariant DefaultOperator = 3;
    QString nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
    bool EscondeCheckAtivoInativo = false;
};

// The search for report parameters: several rows may be checked (SEL column), active / inactive
// boxes over an active-flag column, inactive rows drawn in red.
class TF_PesquisaGlobal5Report : public TSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    QWidget* PanelAtivo = nullptr;
    QCheckBox* CheckAtivos = nullptr;
    QCheckBox* CheckInativos = nullptr;
    QWidget* PanelSelecao = nullptr;
    QToolButton* B_SelecionarTodos = nullptr;
    QToolButton* B_DesmarcarTodos = nullptr;
    QToolButton* B_InverterSelecao = nullptr;

    // The texts of the chosen row(s); none when cancelled.
    std::optional<QStringList> Open();

    void B_LocalizaClick() override;
    void SelecionarTodos() { marcar(1); }
    void DesmarcarTodos() { marcar(0); }
    void InverterSelecao() { marcar(-1); }
    // The active-flag column in use ("" when none).
    const QString& campoAtivo() const { return flag_; }

protected:
    QStringList extraConditions() override;
    void afterOpen() override;
    void showHandlers() override;

private:
    void restoreDefaults();
    void marcar(int value); // 1, 0, or -1 to flip
    void confirmRow();

    QString flag_;       // active-flag column (field name)
    QString flagColumn_; // as the server names it
    bool multi_ = false;
};

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report();

// Creates the four search dialogs once (TF_PesquisaGlobal, TF_PesquisaGlobal2, TF_PesquisaGlobal5,
// TF_PesquisaGlobal5Report, in this order); destroySearchDialogs frees them in the same order.
void createSearchDialogs();
void destroySearchDialogs();

} // namespace framework

using framework::TF_PesquisaGlobal5Report;
using framework::TParametrosPesquisa;
