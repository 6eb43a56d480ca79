#pragma once

#include "framework/C_Print_Form5.h"
#include "inventory/CicloInventario.h"
#include "platform/report/Report.h"

#include <QPointer>

#include <memory>

class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QSpinBox;

namespace db {
class Query;
}

// Prints or previews the closing of an inventory counted by bar-code readings, for one count:
// per product ("Sintético") or per reading ("Analítico"), the stock balance beside what was read,
// with the critiques of the count closing screen.
//
// Its own rule: a weighed product's reading of any of its EAN codes (of whatever company) is
// set apart as a critique; the count closing screen only sets apart the EAN codes of the
// inventory's company.
class TF_RelFechamentoContagemInventario : public TF_Print_Form5 {
    Q_OBJECT
public:
    // The inventory printed is the detail screen's current header.
    explicit TF_RelFechamentoContagemInventario(const inventario::CicloInventario& ciclo,
                                                QWidget* parent = nullptr);
    ~TF_RelFechamentoContagemInventario() override;

    QGroupBox* rdgTipoRel = nullptr;
    QRadioButton* rdbSintetico = nullptr;
    QRadioButton* rdbAnalitico = nullptr;
    // The count printed: 1 to the last released one, which it shows first.
    QSpinBox* SpinEditContagem = nullptr;

    db::Query* qryRelFechamento = nullptr;     // analytic: one line per reading
    db::Query* qryRelFechamentoSint = nullptr; // synthetic: one line per product

    report::Report ppReport1; // "Fechamento do Inventário (Analítico)"
    report::Report ppReport2; // "Fechamento do Inventário (Sintético)"

    // 0 "Sintético", 1 "Analítico".
    int tipoRel() const;
    void setTipoRel(int indice);

    void B_VisualizaClick() override;
    void B_ImprimeClick() override;
    void qryRelFechamentoAfterOpen(db::Query& query);
    void ppReport1BeforePrint() { P_PreencheCabecalho(ppReport1); }
    void ppReport2BeforePrint() { P_PreencheCabecalho(ppReport2); }

    // Opens the chosen report's query for the chosen count, its balances prepared first.
    db::Query& P_AbreConsulta();

private:
    enum class Saida { Tela, Impressora };
    void P_Emite(Saida saida);
    void P_PreparaSaldos();
    void P_PreencheCabecalho(report::Report& relatorio);
    void P_CarregaContagens();
    qint64 idInventario() const;

    inventario::CicloInventario ciclo_;
    QButtonGroup* tipos_ = nullptr;
    std::unique_ptr<report::QueryDataSource> dadosAnalitico_;
    std::unique_ptr<report::QueryDataSource> dadosSintetico_;
};

extern QPointer<TF_RelFechamentoContagemInventario> F_RelFechamentoContagemInventario;

// The detail screen's print button: the report screen over its current inventory, shown
// modally and freed.
void P_AbreRelFechamentoContagemInventario(const inventario::CicloInventario& ciclo,
                                           QWidget* parent = nullptr);
