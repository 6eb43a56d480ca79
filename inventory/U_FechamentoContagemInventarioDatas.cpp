// The count closing's view of differences by date.
#include "inventory/DiferencasPorData.h"
#include "inventory/U_FechamentoContagemInventario.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

// Builds the toggle button and the hidden view that takes the grids' place. It must run after the
// grids are in ClientLayout and the count box exists, because it picks up the last layout item and
// connects the box.
void TF_FechamentoContagemInventario::criaDiferencasPorData() {
    SpB_DiferencasPorData =
        addToolButton(QStringLiteral("SpB_DiferencasPorData"), ui::Caption{QStringLiteral("Por &Data")},
                      QStringLiteral("Diferenças do produto por data de produção e validade"));
    SpB_DiferencasPorData->setCheckable(true);
    // B_Sair is taken out and put back one place before the bar's last item: with 6 items left
    // after the removal it goes in at index 5, ahead of the item that was there.
    if (auto* barra = qobject_cast<QBoxLayout*>(B_Sair->parentWidget()->layout())) {
        barra->removeWidget(B_Sair);
        barra->insertWidget(barra->count() - 1, B_Sair);
    }
    // Read before the view is added below; afterwards the last item would be the view itself and
    // the toggle would hide the wrong widget.
    grades_ = ClientLayout->itemAt(ClientLayout->count() - 1)->widget();
    // Both lambdas read the controls when they are called, not now, so they follow the count on
    // screen.
    auto parametros = [this](db::Query& q) {
        q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(idInventario());
        q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(SpinEditContagem->value());
        q.paramByName(QStringLiteral("CODIGO_EMPRESA"))
            .setValue(qryInventario->field(QStringLiteral("CODIGO_EMPRESA")).value());
        q.paramByName(QStringLiteral("CODIGO_ALMOXARIFADO"))
            .setValue(qryInventario->field(QStringLiteral("CODIGO_ALMOXARIFADO")).value());
        q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO"))
            .setValue(produtoDatas_.isNull() ? QVariant(0) : produtoDatas_);
    };
    auto cabecalho = [this] {
        return QVariantMap{{QStringLiteral("ALMOXARIFADO"), Lbl_Almoxarifado->text()},
                           {QStringLiteral("INVENTARIO"), Lbl_Inventario->text()},
                           {QStringLiteral("CONTAGEM"), QString::number(SpinEditContagem->value())},
                           {QStringLiteral("DATA"), qryInventario->field(QStringLiteral("DATA")).value()}};
    };
    View_DiferencasPorData = new TF_DiferencasPorData(TF_DiferencasPorData::Origem::FechamentoContagem,
                                                      parametros, cabecalho, ClientArea);
    View_DiferencasPorData->hide();
    ClientLayout->addWidget(View_DiferencasPorData, 1);
    ui::onClicked(SpB_DiferencasPorData, this, [this] { SpB_DiferencasPorDataClick(); });
    ui::connectGuarded(SpinEditContagem, &QSpinBox::valueChanged, this,
                       [this] { atualizaDiferencasPorData(); });
}

void TF_FechamentoContagemInventario::SpB_DiferencasPorDataClick() {
    const bool liga = SpB_DiferencasPorData->isChecked();
    if (liga) {
        const bool produto = qryFechamento->isActive() && !qryFechamento->isEmpty();
        // The product is fixed when the toggle goes on; later count changes keep asking for this
        // one. With no current row it stays null, which the parameters turn into 0.
        produtoDatas_ =
            produto ? qryFechamento->field(QStringLiteral("SEQUENCIAL_PRODUTO")).value() : QVariant();
        View_DiferencasPorData->Lbl_Produto->setText(
            produto ? qryFechamento->field(QStringLiteral("CODIGO_PRODUTO")).asString() +
                          QStringLiteral(" - ") + qryFechamento->field(QStringLiteral("DESCRICAO")).asString()
                    : QString());
    }
    grades_->setVisible(!liga);
    View_DiferencasPorData->setVisible(liga);
    // Comes after setVisible(), since the refresh returns early for a hidden view.
    if (liga)
        atualizaDiferencasPorData();
    else
        View_DiferencasPorData->fecha();
}

void TF_FechamentoContagemInventario::atualizaDiferencasPorData() {
    // Changes of the count box arrive here even while the grids are on screen; nothing is
    // refreshed then.
    if (!View_DiferencasPorData || !View_DiferencasPorData->isVisibleTo(this))
        return;
    View_DiferencasPorData->atualiza(View_DiferencasPorData->Lbl_Produto->text());
}
