#pragma once

#include "framework/C_Form5.h"
#include "inventory/CicloInventario.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;
class QSpinBox;
class QToolButton;
class QWidget;
class TF_DiferencasPorData;

namespace db {
class Query;
class UpdateSql;
} // namespace db

namespace ui {
class Grid;
}

// Closes an inventory counted by bar-code readings, one count at a time: stock balance against
// the readings per product, the readings that cannot be booked, the "Atualizar" marks, the release
// of the next count, the finalization and its reopening.
class TF_FechamentoContagemInventario : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_FechamentoContagemInventario(QWidget* pOwner, qint64 pIdInventario);

    // The last released count as loaded.
    int V_NumeroContagem = 0;
    // The life cycle its finalization and reopening go through (the opener's, with what it saves
    // first).
    void usaCiclo(const inventario::CicloInventario& ciclo) { ciclo_ = ciclo; }

    db::Query* qryInventario = nullptr;
    db::Query* qryFechamento = nullptr;
    db::UpdateSql* updFechamento = nullptr;
    db::Query* qryFechamentoItem = nullptr;
    db::Query* qryFechamentoFalhas = nullptr;
    db::Query* qryFechamentoItemFalhas = nullptr;

    QWidget* pnlTop = nullptr;
    QLabel* Lbl_Inventario = nullptr;
    QLabel* Lbl_Almoxarifado = nullptr;
    QSpinBox* SpinEditContagem = nullptr;
    QWidget* pmlbuttonsSaida = nullptr;
    QToolButton* b_SelecionarTodosEtqOV = nullptr;
    QToolButton* b_DesmarcarTodosEtqOv = nullptr;
    QToolButton* b_InverterSelecaoEtqOV = nullptr;

    // Top: the inventory's products; bottom: the readings that cannot be booked. Each with the
    // readings of its current line below it.
    ui::Grid* grdFechamento = nullptr;
    ui::Grid* grdFechamentoDBTableView1 = nullptr;
    ui::Grid* cxGrid1 = nullptr;
    ui::Grid* cxGrid1DBTableView1 = nullptr;

    QToolButton* SpB_LiberaProximaContagem = nullptr;
    QToolButton* btnFecharInventario = nullptr;
    QToolButton* btnReabrirInventario = nullptr;

    // Differences by date of the top grid's product, in place of the grids while the toggle is on.
    QToolButton* SpB_DiferencasPorData = nullptr;
    TF_DiferencasPorData* View_DiferencasPorData = nullptr;
    void SpB_DiferencasPorDataClick();

    // The "Atualizar" column of the top grid.
    void setAtualizarSomenteLeitura(bool somenteLeitura);
    bool atualizarSomenteLeitura() const;

    void FormShow() override;
    void qryInventarioAfterOpen();
    void qryFechamentoBeforeOpen(db::Query& query);
    void qryFechamentoAfterOpen(db::Query& query);
    void qryFechamentoItemBeforeOpen(db::Query& query);
    void qryFechamentoItemAfterOpen(db::Query& query);
    void SpinEditContagemChange();
    void SpinEditContagemExit();
    void grdFechamentoDBBandedTableView1AtualizarPropertiesEditValueChanged();
    void b_SelecionarTodosEtqOVClick() { P_Marcar(1); }
    void b_DesmarcarTodosEtqOvClick() { P_Marcar(0); }
    void b_InverterSelecaoEtqOVClick() { P_Marcar(2); }
    void SpB_LiberaProximaContagemClick();
    void btnFecharInventarioClick();
    void btnReabrirInventarioClick();

    void P_AbreConsultas();
    void P_GravaAtualizar(const QString& produto, int valor);
    // 1 marks every product, 0 clears every mark, 2 inverts them.
    void P_Marcar(int modo);
    // Clears the marks of the inventory's products other than `listados` (comma-separated keys):
    // a product the upper grid does not list cannot be adjusted, so no mark of it stays.
    void P_DesmarcaNaoListados(const QString& listados);
    // Prepares the stock balances of the inventory's warehouse at its date.
    void P_PreparaSaldos();

private:
    void criaGrades();
    void criaDiferencasPorData();
    void atualizaDiferencasPorData();
    QWidget* grades_ = nullptr;
    QVariant produtoDatas_;
    qint64 idInventario() const;
    std::optional<inventario::CicloInventario> ciclo_;
    // Finalizes (or reopens) the inventory for the count on screen through its life cycle. A
    // failure is shown and nothing stays; false then. Another workstation's change first closes
    // the screen, which is stale.
    bool mudaSituacao(bool finaliza);
};

extern QPointer<TF_FechamentoContagemInventario> F_FechamentoContagemInventario;
