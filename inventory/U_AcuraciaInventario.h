#pragma once

#include "framework/C_Global_Form5.h"
#include "inventory/AcuraciaInventario.h"

#include <functional>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QToolButton;

namespace db {
class Query;
}
namespace ui {
class Grid;
}

namespace acuracia {
// Bars of the missing and surplus kg by chamber (rows of AcuraciaInventario::sqlPorCamara).
QChart* graficoCamaras(const db::Query& porCamara);
// The accuracy of each finalized inventory over time (rows of AcuraciaInventario::sqlHistorico).
QChart* graficoHistorico(const db::Query& historico);
// The chart drawn on a picture for the report; takes the chart and frees it.
QImage imagem(QChart* grafico);
} // namespace acuracia

// The accuracy of one inventory's last released count: the summary, the figures by chamber and by
// product, the chart of the differences by chamber; printed and exported.
class TF_AcuraciaInventario : public TF_Global_Form5 {
    Q_OBJECT
public:
    TF_AcuraciaInventario(qint64 idInventario, QWidget* parent = nullptr);
    ~TF_AcuraciaInventario() override;

    QLabel* Lbl_Inventario = nullptr;
    QLabel* Lbl_Resumo = nullptr;
    QToolButton* SpB_Imprimir = nullptr;
    QToolButton* SpB_Sair = nullptr;
    ui::Grid* cxGrid_Camaras = nullptr;
    ui::Grid* cxGrid_Produtos = nullptr;
    QChartView* Chart_Camaras = nullptr;
    db::Query* Q_Camaras = nullptr;
    db::Query* Q_Produtos = nullptr;

    // Reads the figures again.
    void atualiza();
    // Preview of the figures by chamber with the chart, with export (XLSX, PDF).
    void SpB_ImprimirClick();
    inventario::FigurasAcuracia figuras() const;
    inventario::RelatorioAcuracia& relatorio() { return relatorio_; }

private:
    qint64 id_;
    QStringList cabecalho_;
    inventario::RelatorioAcuracia relatorio_;
};

// Finalized inventories of a warehouse (or all the user may see) over a date range: accuracy and
// adjusted kg, a table and a line chart; printed and exported.
class TF_AcuraciaHistorico : public TF_Global_Form5 {
    Q_OBJECT
public:
    // codigoEmpresa: the list's company (0 all the user may see).
    explicit TF_AcuraciaHistorico(qint64 codigoEmpresa, QWidget* parent = nullptr);
    ~TF_AcuraciaHistorico() override;

    QComboBox* Cmb_Almoxarifado = nullptr;
    QDateEdit* Edt_Inicio = nullptr;
    QDateEdit* Edt_Fim = nullptr;
    QLabel* Lbl_Resumo = nullptr;
    QToolButton* SpB_Consultar = nullptr;
    QToolButton* SpB_Imprimir = nullptr;
    QToolButton* SpB_Sair = nullptr;
    ui::Grid* cxGrid_Historico = nullptr;
    QChartView* Chart_Historico = nullptr;
    db::Query* Q_Historico = nullptr;
    db::Query* Q_Almoxarifados = nullptr;

    // Warehouses the user may see (false: none).
    bool carregaAlmoxarifados();
    void selecionaAlmoxarifado(int codigo);
    void SpB_ConsultarClick();
    void SpB_ImprimirClick();
    inventario::RelatorioAcuracia& relatorio() { return relatorio_; }

private:
    qint64 empresa_;
    inventario::RelatorioAcuracia relatorio_;
};

// Opens the accuracy of an inventory (modal, freed on every path).
void P_AbreAcuraciaInventario(qint64 idInventario, QWidget* parent = nullptr);
// Opens the accuracy over time for the list's company; says so when the user may see no warehouse.
void P_AbreAcuraciaHistorico(qint64 codigoEmpresa, QWidget* parent = nullptr);
// The "Acurácia" button of a screen, opening the accuracy of the inventory it gives.
QToolButton* P_BotaoAcuracia(TF_Global_Form5& tela, std::function<qint64()> inventario);
// The inventory list's "Acurácia" button and menu item, opening the accuracy over time for the
// company the list shows.
void P_AcuraciaNaLista(TF_Global_Form5& lista, QMenu* menu, std::function<qint64()> empresa);
