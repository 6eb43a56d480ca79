#pragma once

// Where a product's difference is, by production or expiry date: the view both closing screens
// show beside their own grids, its statements, and its report.

#include "platform/report/Report.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QToolButton;

namespace db {
class Query;
}
namespace ui {
class Grid;
}

namespace diferencas_por_data {

// Rows of the date grid: GRUPO (0 a date, 1 "SEM DATA", 2 "ETIQUETA NÃO LOCALIZADA"), DATA,
// OBSERVACAO, VOLUME_/PESO_ ESTOQUE, CONTAGEM and DIFERENCA (stock minus count). The box rows of
// one group and date add :GRUPO and :DATA. Every statement takes :POR_VALIDADE (0 production
// date, 1 expiry date) and reads the product's rows once: no statement per date.

// Product closing, from the working table of the count: :ID_INVENTARIO, :NUMERO_CONTAGEM,
// :ID_CAMARA (0 all, -1 without chamber, else a chamber id), :SEQUENCIAL_PRODUTO. A box not in
// stock takes its label's dates; a pallet's counted totals go to the date of its first box.
QString sqlDatasProduto();
QString sqlCaixasProduto();

// Count closing, from the readings of the count against the warehouse's boxes at the end of the
// inventory's date: :ID_INVENTARIO, :NUMERO_CONTAGEM, :CODIGO_EMPRESA, :CODIGO_ALMOXARIFADO,
// :SEQUENCIAL_PRODUTO. The balance prepared on the connection is the stock: what no box of it
// carries (postings) is "SEM DATA"; readings that are no box's label are "ETIQUETA NÃO LOCALIZADA".
QString sqlDatasContagem();
QString sqlCaixasContagem();

// The report of the date grid, with the closing report's header lines (A4).
class Relatorio {
public:
    Relatorio();
    // Header values: ALMOXARIFADO, INVENTARIO, CONTAGEM, PRODUTO, DATA (the inventory's).
    void prepara(const db::Query& datas, bool porValidade, const QVariantMap& cabecalho);
    report::Report& report() { return report_; }

private:
    report::Report report_;
    std::unique_ptr<report::QueryDataSource> dados_;
};

} // namespace diferencas_por_data

// The view: a choice of date, the product's dates with their stock, count and difference, and,
// on a double-click, the boxes of a date. Its owner says how the statements are bound and what
// the report's header reads.
class TF_DiferencasPorData : public QWidget {
    Q_OBJECT
public:
    enum class Origem { FechamentoProduto, FechamentoContagem };
    using Parametros = std::function<void(db::Query&)>;
    using Cabecalho = std::function<QVariantMap()>;

    TF_DiferencasPorData(Origem origem, Parametros parametros, Cabecalho cabecalho,
                         QWidget* parent = nullptr);
    ~TF_DiferencasPorData() override;

    QLabel* Lbl_Produto = nullptr;
    QButtonGroup* RdgTipoData = nullptr;
    QToolButton* SpB_Imprimir = nullptr;
    ui::Grid* cxGrid_Datas = nullptr;
    ui::Grid* cxGrid_Caixas = nullptr;
    db::Query* Q_Datas = nullptr;
    db::Query* Q_Caixas = nullptr;

    // Reads the focused product's dates again (the product as the owner's grid shows it).
    void atualiza(const QString& produto);
    void fecha();
    bool porValidade() const;
    void setPorValidade(bool validade);
    // Lists the boxes of the date grid's current row.
    void mostraCaixas();
    // Preview of the date grid, with export (XLSX, PDF).
    void imprime();
    diferencas_por_data::Relatorio& relatorio() { return relatorio_; }

private:
    Parametros parametros_;
    Cabecalho cabecalho_;
    diferencas_por_data::Relatorio relatorio_;
    QString produto_;
};
