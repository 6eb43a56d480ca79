#pragma once

#include "framework/C_Global_Form5.h"

#include <QVariant>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace db {
class Query;
}

namespace ui {
class Grid;
}

namespace framework {

// Search styles: the full result only, or with the word-search bar.
enum pgStyle { pgSingle, pgWordSearch };

// What the search dialogs share: the caller's statement wrapped between marker lines, a word
// search over one result column (the value always bound), title-click sorting that keeps the
// search, and the result grid.
class TSearchDialog : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TSearchDialog(QWidget* parent = nullptr);

    QWidget* Panel1 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QComboBox* ComboBox1 = nullptr; // column (the result's captions)
    QComboBox* ComboBox2 = nullptr; // operator
    QRadioButton* RadioMaiuscula = nullptr;
    QRadioButton* RadioMinuscula = nullptr;
    QRadioButton* RadioIdentico = nullptr;
    ui::Grid* DBGrid1 = nullptr;
    db::Query* Query = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* B_Localiza = nullptr; // "B_Pesquisa" on TF_PesquisaGlobal2
    QAction* Pesquisar1 = nullptr;
    QAction* OK1 = nullptr;
    QAction* Cancela1 = nullptr;
    QMenu* Word_SearchMenu = nullptr;
    QAction* Localizar1 = nullptr;

    virtual void B_LocalizaClick();
    void B_OKClick() { done(QDialog::Accepted); }
    void B_CancelaClick() { done(QDialog::Rejected); }
    void DBGrid1TitleClick(const QString& fieldName);

    // The condition of one operator (by its caption) on a column, value bound as :param.
    // Returns the SQL text and sets value to what the parameter must hold.
    // Numbers and dates compare by value when the typed text is one; the pattern operators, and
    // comparisons of texts, work on what the grid shows.
    QString Predicado(const QString& operador, const QString& column, const QString& text, QVariant& value,
                      db::FieldType type = db::FieldType::String) const;

protected:
    // Rebuilds the statement and opens it; fills the column list.
    void prepare(const QStringList& statement, int defaultField, int defaultOperator, pgStyle style);
    // Extra conditions after the search condition (joined with AND).
    virtual QStringList extraConditions() { return {}; }
    virtual void afterOpen() {}
    // Search; returns the rows found.
    int search();
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showHandlers() override;

    QStringList operators_;
    bool autoConfirm_ = true;
    bool hideRowId_ = true;
    bool focusSearch_ = false;
    QStringList columns_; // the result's column names as the server gives them
};

// The search dialog of the inventory screens: one row of the caller's statement.
class TF_PesquisaGlobal5 : public TSearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);

    // The value of column ResultField (1-based) of the chosen row; Null when cancelled.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField = QString());
};

// The global instance, created at library start-up (createSearchDialogs).
TF_PesquisaGlobal5* F_PesquisaGlobal5();

} // namespace framework

using framework::pgSingle;
using framework::pgStyle;
using framework::pgWordSearch;
using framework::TF_PesquisaGlobal5;
