#pragma once

#include "framework/C_PesquisaGlobal5.h"

namespace framework {

// A search dialog without order column or ROWID handling; a search never confirms by itself.
class TF_PesquisaGlobal2 : public TSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);

    // "&Pesquisar": the search button of this dialog.
    QToolButton* B_Pesquisa = nullptr;

    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);
};

TF_PesquisaGlobal2* F_PesquisaGlobal2();

} // namespace framework

using framework::TF_PesquisaGlobal2;
