// The product closing's view of differences by date.
#include "inventory/DiferencasPorData.h"
#include "inventory/U_FechamentoInventarioProduto.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Grid.h"

#include <QLabel>
#include <QLayout>
#include <QSpinBox>
#include <QToolButton>

// Swaps the closing's grids for the focused product's differences by date, and back, under one
// checkable button. Both lambdas capture the form, not values, so each call reads the count and
// product of that moment. The product is fixed in produtoDatas_ when the button goes on, while a
// new count re-reads that same product. The view goes right after gradesPanel_ in a box layout, so
// gradesPanel_, SpinEditContagem and Lbl_Almoxarifado must exist before criaDiferencasPorData
// runs.
void TF_FechamentoInventarioProduto::criaDiferencasPorData() {
    SpB_DiferencasPorData =
        addToolButton(QStringLiteral("SpB_DiferencasPorData"), ui::Caption{QStringLiteral("Por &Data")},
                      QStringLiteral("Diferenças do produto por data de produção e validade"));
    SpB_DiferencasPorData->setCheckable(true);
    auto parametros = [this](db::Query& q) {
        q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(inventario());
        q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(SpinEditContagem->value());
        // The product's whole count: a box counted without stock is filed under no chamber.
        q.paramByName(QStringLiteral("ID_CAMARA")).setAsInteger(0);
        q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsInteger(produtoDatas_);
    };
    auto cabecalho = [this] {
        return QVariantMap{{QStringLiteral("ALMOXARIFADO"), Lbl_Almoxarifado->text()},
                           {QStringLiteral("INVENTARIO"), ciclo_.idTexto()},
                           {QStringLiteral("CONTAGEM"), QString::number(SpinEditContagem->value())},
                           {QStringLiteral("DATA"), ciclo_.cabecalho().value(QStringLiteral("DATA"))}};
    };
    View_DiferencasPorData = new TF_DiferencasPorData(TF_DiferencasPorData::Origem::FechamentoProduto,
                                                      parametros, cabecalho, gradesPanel_->parentWidget());
    View_DiferencasPorData->hide();
    if (QLayout* l = gradesPanel_->parentWidget()->layout())
        if (auto* caixa = qobject_cast<QBoxLayout*>(l))
            caixa->insertWidget(caixa->indexOf(gradesPanel_) + 1, View_DiferencasPorData, 1);
    ui::onClicked(SpB_DiferencasPorData, this, [this] { SpB_DiferencasPorDataClick(); });
    // A count chosen while the view is on: its figures follow.
    ui::connectGuarded(SpinEditContagem, &QSpinBox::valueChanged, this,
                       [this] { atualizaDiferencasPorData(); });
}

// Takes the row from the pallet query while the address grid is shown, otherwise from the line
// query. A closed or empty query gives key 0 and an empty name.
std::pair<qint64, QString> TF_FechamentoInventarioProduto::produtoFocado() const {
    db::Query& q = cxGrid_ContagemEndereco->isVisibleTo(this) ? *Q_ProdutoPallet : *Q_Contagem;
    if (!q.isActive() || q.isEmpty())
        return {0, QString()};
    return {q.field(QStringLiteral("SEQUENCIAL_PRODUTO")).asInteger(),
            q.field(QStringLiteral("PRODUTO_PALLET")).asString()};
}

void TF_FechamentoInventarioProduto::SpB_DiferencasPorDataClick() {
    const bool liga = SpB_DiferencasPorData->isChecked();
    if (liga) {
        // The focus is read before gradesPanel_ is hidden, because isVisibleTo turns false under a
        // hidden parent and could pick the other query. produtoDatas_ must also be set before
        // atualiza, since the parameters are taken from it.
        const auto [produto, nome] = produtoFocado();
        produtoDatas_ = produto;
        View_DiferencasPorData->Lbl_Produto->setText(nome);
    }
    gradesPanel_->setVisible(!liga);
    View_DiferencasPorData->setVisible(liga);
    if (liga)
        View_DiferencasPorData->atualiza(View_DiferencasPorData->Lbl_Produto->text());
    else
        View_DiferencasPorData->fecha();
}

// Does nothing while the view is hidden; switching it on reads the current count anyway. The label
// still holds the name stored at that moment.
void TF_FechamentoInventarioProduto::atualizaDiferencasPorData() {
    if (View_DiferencasPorData && View_DiferencasPorData->isVisibleTo(this))
        View_DiferencasPorData->atualiza(View_DiferencasPorData->Lbl_Produto->text());
}
