#pragma once

#include "framework/C_Form5.h"

#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTabBar;
class QToolButton;
class TF_DiferencasPorData;

namespace db {
class Query;
class UpdateSql;
} // namespace db
namespace ui {
class Grid;
}

#include "inventory/CicloInventario.h"
#include "inventory/FechamentoProduto.h"

// Closing of an inventory for one count: the stock position of every box beside its counted
// position, line by line (product grid) or pallet by pallet with their labels (pallet grid), per
// chamber; the marks "update according to the count"; release of the next count and finalization.
// Works on one inventory, whose life cycle it is given.
class TF_FechamentoInventarioProduto : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_FechamentoInventarioProduto(const inventario::CicloInventario& ciclo,
                                            QWidget* parent = nullptr);
    ~TF_FechamentoInventarioProduto() override;

    // Header panel.
    QFrame* Pnl_Top = nullptr;
    QLabel* Lbl_Inventario = nullptr;
    QLabel* Lbl_Almoxarifado = nullptr;
    QSpinBox* SpinEditContagem = nullptr;
    QGroupBox* RdgTipoContagem = nullptr;
    QRadioButton* RdgContagemDivergente = nullptr;
    QRadioButton* RdgContagemIdentica = nullptr;
    QCheckBox* CkB_AtualizarConformeContagem = nullptr;
    QTabBar* TabC_Camara = nullptr;

    // Grids: product lines; pallets with their labels.
    ui::Grid* cxGrid_ContagemProduto = nullptr;
    ui::Grid* View_ContagemProduto = nullptr;
    ui::Grid* cxGrid_ContagemEndereco = nullptr;
    ui::Grid* View_ProdutoPallet = nullptr;
    ui::Grid* View_ProdutoEtiqueta = nullptr;

    QWidget* Pnl_Right = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;
    QToolButton* SpB_LiberaProximaContagem = nullptr;
    QToolButton* SpB_Finalizar = nullptr;

    db::Query* Q_InventarioProduto = nullptr;
    db::Query* Q_Camaras = nullptr;
    db::Query* Q_Contagem = nullptr;
    db::Query* Q_ProdutoPallet = nullptr;
    db::Query* Q_ProdutoEtiqueta = nullptr;
    db::Query* Q_VerificaDivergencia = nullptr;
    db::UpdateSql* Upd_Contagem = nullptr;
    db::UpdateSql* Upd_ProdutoPallet = nullptr;

    // Handlers.
    void FormShow() override;
    bool formKeyPress(QKeyEvent* key) override;
    void Q_InventarioProdutoAfterOpen();
    void TabC_CamaraChange();
    void SpinEditContagemChange();
    void SpinEditContagemExit();
    void RdgTipoContagemClick();
    void View_ContagemProdutoATUALIZAR_CONFORME_CONTAGEMPropertiesEditValueChanged();
    void View_ProdutoPalletATUALIZAR_CONFORME_CONTAGEMPropertiesEditValueChanged();
    void View_ProdutoPalletCanFocusRecord();
    void b_SelecionarTodosClick() { P_Marcar(1); }
    void b_DesmarcarTodosClick() { P_Marcar(0); }
    void b_InverterSelecaoClick() { P_Marcar(2); }
    void SpB_LiberaProximaContagemClick();
    void SpB_FinalizarClick();

    // Routines.
    void P_GeraTempContagem(int contagem, qint64 idInventario);
    void P_CriaTabCamara();
    // Chamber filter of the tab Q_Camaras is on (-1: the lines without chamber).
    qint64 camaraDaAba() const;
    void P_ConfiguraGrade();
    void P_AtualizaTela();
    void P_ConfiguraMarcacao();
    bool P_ContagemRealizada(int contagem, qint64 idInventario);
    void P_Marcar(int modo);
    void P_GravaMarcacaoPallet();
    bool P_ExisteReenderecamento(qint64 idInventario, int contagem);
    void P_InsereControleContagem(const QString& usuario, const QDateTime& data, int contagem,
                                  qint64 idInventario, int reenderecar);
    void P_InsereInventarioProduto(qint64 idInventario);

    // Differences by date of the focused product, in place of the grids while the toggle is on.
    QToolButton* SpB_DiferencasPorData = nullptr;
    TF_DiferencasPorData* View_DiferencasPorData = nullptr;
    void SpB_DiferencasPorDataClick();

    // State, for the screen's own tests.
    qint64 idCamara() const { return V_IdCamara; }
    int numeroContagem() const { return V_NumeroContagem; }
    // Item index of RdgTipoContagem (0 divergent, 1 identical).
    int tipoContagem() const;
    void setTipoContagem(int index);

private:
    void criaCabecalho();
    void criaGrades();
    void criaQueries();
    void criaDiferencasPorData();
    // The focused product's key and "code - description" (key 0: none).
    std::pair<qint64, QString> produtoFocado() const;
    void atualizaDiferencasPorData();
    qint64 inventario() const;
    inventario::FechamentoProduto fechamento() const;
    int contagensPlanejadas() const; // N
    int ultimaLiberada() const;      // L
    int situacao() const;
    bool porPallet() const;   // P
    bool porEndereco() const; // E
    bool correcaoPallet() const;
    // D: the radio group is visible and "Contagem Divergente" is chosen.
    bool divergenteEscolhida() const;
    void mostraMarcacaoProduto(bool visivel);
    void aplicaRegraPainelDireito();
    void abreContagem();
    // The stock and counted addresses of the product grid, shown where a line has a box counted
    // outside its place in an operation that does not show them.
    void mostraEnderecosForaDoLugar();
    void abreProdutoPallet();
    void liberaTela();
    // Arrow keys: Left folds, Right unfolds with all under it, the record focused in a grid.
    bool dobraRegistroFocado(bool expande);
    bool dobraGrupoProduto(bool expande);
    bool dobraPallet(bool expande);

    inventario::CicloInventario ciclo_;
    QButtonGroup* tipoContagem_ = nullptr;
    QWidget* gradesPanel_ = nullptr;

    qint64 V_IdCamara = 0;
    int V_NumeroContagem = 0;
    qint64 V_Id_EnderecoAlmoxarifadoEstoque = 0;
    qint64 V_Id_PalletEstoque = 0;
    qint64 V_Id_CamaraEstoque = 0;
    bool marcando_ = false;
    qint64 produtoDatas_ = 0;
};

extern QPointer<TF_FechamentoInventarioProduto> F_FechamentoInventarioProduto;
