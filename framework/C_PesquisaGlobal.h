#pragma once

#include "framework/C_Global_Form5.h"

#include <QVariant>

class QLineEdit;
class QRadioButton;

namespace db {
class Query;
}

namespace ui {
class Grid;
}

namespace framework {

// The oldest search dialog: the caller writes Query's statement itself, with a text parameter
// :WordSearch that receives the search text with its % signs, and sets ResultField and WordSearch.
class TF_PesquisaGlobal : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

    db::Query* Query = nullptr;
    int ResultField = 1;    // 1-based
    bool WordSearch = true; // search bar shown
    // Every column value of the row chosen by the last OK.
    QVariantList Results;

    QWidget* Panel1 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioConteudo = nullptr;
    QRadioButton* RadioIniciado = nullptr;
    QRadioButton* RadioFinalizado = nullptr;
    ui::Grid* DBGrid1 = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Localiza = nullptr;

    // The ResultField column of the chosen row; Null when cancelled.
    QVariant Open();
    // The i-th (1-based) value of Results.
    QVariant GetResults(int index) const;

    void B_LocalizaClick();
    void DBGrid1TitleClick(const QString& fieldName);

protected:
    void showHandlers() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void bindSearch();
};

TF_PesquisaGlobal* F_PesquisaGlobal();

} // namespace framework

using framework::TF_PesquisaGlobal;
