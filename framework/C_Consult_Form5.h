#pragma once

#include "framework/C_Form5.h"

class QPrintDialog;

namespace framework {

// A consultation screen: find, details, print and chart buttons; classic-grid title sorting.
// The details, print and chart buttons do nothing by themselves: derived screens connect them.
class TF_Consult_Form5 : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_Consult_Form5(QWidget* parent = nullptr);

    QToolButton* B_Localiza = nullptr;
    QToolButton* b_detalhe = nullptr;
    QToolButton* b_imprime = nullptr;
    QToolButton* b_grafico = nullptr;
    // Made on first use.
    QPrintDialog* PrintDialog1();

    virtual void B_LocalizaClick();
    // Sorts the dataset by the field of the clicked title (ascending).
    void CliqueTitulo(db::Query& dataset, const QString& fieldName);

private:
    QPrintDialog* printDialog_ = nullptr;
};

} // namespace framework

using framework::TF_Consult_Form5;
