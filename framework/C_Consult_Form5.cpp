/*
 * Builds a query screen on top of the single-form base: the constructor adds four tool buttons,
 * hides the chart one and moves the exit button near the end of the toolbar. Only the find button
 * is wired here, to a virtual handler.
 */
#include "framework/C_Consult_Form5.h"

#include "platform/ui/Application.h"

#include <QBoxLayout>
#include <QPrintDialog>
#include <QToolButton>

namespace framework {

TF_Consult_Form5::TF_Consult_Form5(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_Consult_Form5"));
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), {QStringLiteral("&Localizar")},
                               QStringLiteral("Localiza um registro"));
    b_detalhe = addToolButton(QStringLiteral("b_detalhe"), {QStringLiteral("&Detalhes")},
                              QStringLiteral("Exibir detalhes do item selecionado"));
    b_imprime = addToolButton(QStringLiteral("b_imprime"), {QStringLiteral("&Imprime")},
                              QStringLiteral("Imprimir os dados da consulta"));
    b_grafico = addToolButton(QStringLiteral("b_grafico"), {QStringLiteral("&Gráfico")},
                              QStringLiteral("Exibir o gráfico da consulta"));
    b_grafico->hide();
    B_Sair->setToolTip(QStringLiteral("Fechar a janela"));
    // B_Sair stays the rightmost button.
    if (auto* layout = B_Sair->parentWidget()->layout()) {
        layout->removeWidget(B_Sair);
        // The count is read after the removal: with five items left the index is 4, so the button
        // goes in before the last item, which keeps its place.
        static_cast<QBoxLayout*>(layout)->insertWidget(layout->count() - 1, B_Sair);
    }
    ui::onClicked(B_Localiza, this, [this] { B_LocalizaClick(); });
}

QPrintDialog* TF_Consult_Form5::PrintDialog1() {
    // Later calls get the same dialog back with the user's choices; the screen is its parent and
    // deletes it.
    if (!printDialog_) {
        printDialog_ = new QPrintDialog(this);
        printDialog_->setObjectName(QStringLiteral("PrintDialog1"));
    }
    return printDialog_;
}

void TF_Consult_Form5::B_LocalizaClick() {
    // Dropping the focus gives an edit box its focus-out.
    if (QWidget* w = focusWidget())
        w->clearFocus();
}

void TF_Consult_Form5::CliqueTitulo(db::Query& dataset, const QString& fieldName) {
    sortByColumn(dataset, fieldName, QString(), SortStyle::Consultation);
}

} // namespace framework
