#pragma once

#include "framework/C_EntryGrid5.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;

namespace db {
class Query;
}

class TF_InventarioDetalhe;

// The inventory list: inventories of one company (or all) filtered by situation; opens the
// detail screen to create, change or delete one. The header of an inventory is numbered and
// validated here, by MainTable's handlers, while the user edits it on the detail screen.
class TF_Inventario : public TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit TF_Inventario(QWidget* parent = nullptr);
    ~TF_Inventario() override;

    // The selected company works with a stock base date.
    bool utiliza_data_base = false;
    // The situation a save of the header leads to (a start saves it while still pending); -1: the
    // stored one.
    int situacaoDestino = -1;

    QWidget* Pnl_Top = nullptr;
    QComboBox* ComboEmpresa = nullptr;
    QCheckBox* CkB_Pendente = nullptr;
    QCheckBox* CkB_Iniciado = nullptr;
    QCheckBox* CkB_Finalizado = nullptr;
    ui::Grid* cxGrdInventario = nullptr;
    ui::Grid* DBTVInventario = nullptr;
    db::Query* Q_Empresa = nullptr;
    db::Query* Q_PARAMETROS = nullptr;

    // Code of the company chosen in the combo (0 for "<Todas>").
    double empresaSelecionada() const;
    void selecionaEmpresa(double codigo);

    void FormShow() override;
    void B_NovoClick() override;
    void B_AlteraClick() override;
    void B_ExcluiClick() override;
    void B_LocalizaClick() override;
    void CkB_PendenteClick() { B_LocalizaClick(); }
    void CkB_IniciadoClick() { B_LocalizaClick(); }
    void CkB_FinalizadoClick() { B_LocalizaClick(); }
    void ComboEmpresaCloseUp() { B_LocalizaClick(); }
    void DBTVInventarioDblClick() { B_AlteraClick(); }
    void PopupMenu1Popup();
    void MainTableAfterOpen() override;
    void MainTableAfterPost() override;
    void MainTableAfterDelete() override;
    void MainTableBeforeOpen();
    void MainTableAfterInsert();
    void MainTableBeforePost();
    void MainTableBeforeDelete();
    void MainTableAfterScroll();
    void Q_PARAMETROSBeforeOpen();

private:
    // The first list shown sets a size that shows its names, unless the user gave the window one.
    void ajustaTamanho();
    bool tamanhoDado_ = false;

    void FormCreate();
    void FormDestroy();
    bool releLinhaAtual();
};

extern QPointer<TF_Inventario> F_Inventario;
