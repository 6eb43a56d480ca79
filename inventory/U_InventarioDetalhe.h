#pragma once

#include "framework/C_DetailGrid5.h"
#include "inventory/CicloInventario.h"
#include "inventory/LinhasInventario.h"

#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace db {
class Field;
class Query;
class UpdateSql;
} // namespace db

// One inventory document: its header (the list screen's current MainTable row), its product or
// address lines, and the side buttons of its life cycle.
enum class UsoFechamentoContagem;

class TF_InventarioDetalhe : public TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_InventarioDetalhe(QWidget* parent = nullptr);
    ~TF_InventarioDetalhe() override;

    // Header.
    QFrame* Panel1 = nullptr;
    QLabel* DBText1 = nullptr;
    QLineEdit* dbDTdata = nullptr;
    QLineEdit* dbCodAlmoxarifado = nullptr;
    QToolButton* bPsqAlmoxarifado = nullptr;
    QLabel* dblAlmoxarifado = nullptr;
    QGroupBox* gbSituacao = nullptr;
    QLabel* DBText2 = nullptr;
    QLabel* DBText3 = nullptr;
    QLabel* DBText4 = nullptr;
    QWidget* pnlDataBase = nullptr;
    QLineEdit* dbDTdatabase = nullptr;
    QWidget* pnlCustoMedio = nullptr;
    QComboBox* dbcbCustoMedio = nullptr;
    QWidget* pnlOperacao = nullptr;
    QLineEdit* DBEditOperacao = nullptr;
    QToolButton* SpdBOperacao = nullptr;
    QLabel* DBText5 = nullptr;
    QLabel* DBText6 = nullptr;
    QLineEdit* edtMotivo = nullptr;
    QToolButton* btnMotivo = nullptr;
    QLabel* txtMotivo = nullptr;

    // Lines (their statements: inventario::LinhasInventario).
    QWidget* Pnl_InventarioProduto = nullptr;
    ui::Grid* cxGrdInventarioProduto = nullptr;
    ui::Grid* DBTVInventarioProduto = nullptr;
    QWidget* Pnl_InventarioEndereco = nullptr;
    ui::Grid* cxGrid_InventarioEndereco = nullptr;
    ui::Grid* View_InventarioEndereco = nullptr;
    db::Query* Q_InventarioProduto = nullptr;
    db::UpdateSql* UPD_InventarioProduto = nullptr;
    db::Query* Q_InventarioEndereco = nullptr;
    db::UpdateSql* Update_InventarioEndereco = nullptr;

    // Side buttons and the toolbar's print button.
    QWidget* pnlBotoesLateral = nullptr;
    QToolButton* b_adiciona = nullptr;
    QToolButton* b_modifica = nullptr;
    QToolButton* b_exclui = nullptr;
    QToolButton* b_IncluiProdutosAlmoxarifado = nullptr;
    QToolButton* b_inicia = nullptr;
    QToolButton* b_finaliza = nullptr;
    QToolButton* b_desfaz_finaliza = nullptr;
    QToolButton* SpB_VisualizarFechamento = nullptr;
    QToolButton* btnImprimir = nullptr;

    // Header handlers.
    void FormShow() override;
    void FormClose(bool& keepOpen) override;
    void B_GravaClick() override;
    void B_NovoClick() override;
    void dbCodAlmoxarifadoExit();
    void bPsqAlmoxarifadoClick();
    void DBEditOperacaoExit();
    void SpdBOperacaoClick();
    void edtMotivoExit();
    void btnMotivoClick();
    void dbcbCustoMedioChange();
    void dbDTdatabaseExit();
    void btnImprimirClick();
    void cxGrdInventarioProdutoExit() { P_GravaItemPendente(); }
    void cxGrid_InventarioEnderecoExit() { P_GravaItemPendente(); }

    // Line handlers.
    void b_adicionaClick();
    void b_modificaClick();
    void b_excluiClick();
    void Adiciona1Click() { b_adiciona->click(); }
    void Modifica1Click() { b_modifica->click(); }
    void Exclui1Click() { b_exclui->click(); }
    void b_IncluiProdutosAlmoxarifadoClick();
    void DBTVInventarioProdutoCODIGO_PRODUTOPropertiesButtonClick();
    void DBTVInventarioProdutoCODIGO_PRODUTOPropertiesValidate(const QVariant& valor);
    void View_InventarioEnderecoCODIGO_ENDERECOPropertiesButtonClick();
    void View_InventarioEnderecoCODIGO_ENDERECOPropertiesValidate(const QVariant& valor);
    void Q_InventarioProdutoAfterInsert();
    void Q_InventarioProdutoBeforePost();
    void Q_InventarioProdutoAfterPost();
    void Q_InventarioProdutoBeforeDelete();
    void Q_InventarioProdutoAfterDelete();
    void Q_InventarioProdutoAfterScroll();
    void Q_InventarioEnderecoBeforeOpen();
    void Q_InventarioEnderecoAfterInsert();
    void Q_InventarioEnderecoBeforePost();
    void Q_InventarioEnderecoAfterPost();
    void Q_InventarioEnderecoBeforeDelete();
    void Q_InventarioEnderecoAfterDelete();
    void Q_InventarioEnderecoAfterScroll();

    // Routines.
    void P_HabilitaBotoes(int situacao);
    void P_HabilitaCabecalho();
    void P_AbreProdutos(qint64 idInventario);
    void P_ExibeGrade(bool enderecos);
    void P_GravaItemPendente();
    void P_BuscaProduto();
    void P_BuscaEndereco();
    void P_AtualizaEnderecos();
    void P_BloqueiaEtiquetasEndereco(qint64 idEndereco, int operacao, qint64 idInventario);
    // Shows the header fields in their controls.
    void P_MostraCabecalho();

    // Life cycle (U_InventarioDetalheCiclo.cpp).
    void b_iniciaClick();
    void b_finalizaClick();
    void b_desfaz_finalizaClick();
    void SpB_VisualizarFechamentoClick();
    // Finalizes the header's inventory for its NUMERO_CONTAGEM; raises on failure.
    void P_FinalizaInventario();
    // Shows the inventory as stored (re-read into the list's current row, which stays this
    // inventory whatever the list's filter) and edits it; closes the screen only when the inventory
    // no longer exists.
    void P_RecarregaInventario();
    // The life cycle of the header's inventory.
    inventario::CicloInventario ciclo() const;
    // The same, saving this screen's unsaved header edits before any transition (for the closing
    // screens, whose transitions this screen does not run itself).
    inventario::CicloInventario cicloComGravacao();
    // Puts the focus on the control of a header field, where it can take it.
    void focaCampo(const QString& campo);

    // The lines of the header's inventory.
    inventario::LinhasInventario linhas() const;
    // The current address line.
    inventario::LinhaEndereco linhaEndereco() const;

    // The header's lines are addresses (the operation counts by address).
    bool modoEndereco() const;
    // Line dataset of the current mode.
    db::Query& linhasAtuais() const;

protected:
    bool formKeyPress(QKeyEvent* key) override;

private:
    void criaCabecalho();
    void criaLinhas();
    // Adds (nova) or changes the current line of the grid of the current mode.
    void P_EditaLinha(bool nova);
    void vincula(QLineEdit* edit, const QString& campo);
    void escreveCampo(const QString& campo, const QString& texto);
    db::Field& cab(const QString& campo) const;
    int situacao() const;
    void editaCabecalho();
    void P_VisualizaFechamento();
    void P_DesfazFinalizacao();
    // Saves what the user changed in the header (the list's checks run) before a transition to
    // situation `destino`.
    void P_GravaPendente(int destino);
    // Runs a transition: another workstation's change is told and the screen re-reads the record;
    // any other failure re-reads it too and goes on.
    void P_Transita(const std::function<void()>& transicao);
    void P_AvisaSituacaoAlterada(const inventario::SituacaoAlterada& e);
    void P_RecusaTelaDesatualizada(int armazenada);
    void P_AbreFechamentoContagem(UsoFechamentoContagem uso);
    void conectaCiclo();
    qint64 idInventario() const;
    void saidaDeGrade(QWidget* antes, QWidget* agora);
    bool mostrando_ = false;
    bool validandoCodigo_ = false;
    bool atualizandoEnderecos_ = false;
};

extern QPointer<TF_InventarioDetalhe> F_InventarioDetalhe;
