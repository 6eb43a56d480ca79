#pragma once

#include "framework/C_Global_Form5.h"

#include <QPointer>
#include <QVariant>

#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace db {
class Query;
class UpdateSql;
} // namespace db

namespace framework {

// The filter builder of the list screens: criteria rows (connector, field, operator, values) kept
// in memory in Q_Criterio; OK rewrites the list statement after its WHERE marker, with every value
// bound as a parameter typed by the field, and re-opens it once a trial of the new text succeeds.
class TF_FiltroGlobal2 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_FiltroGlobal2(QWidget* parent = nullptr);
    ~TF_FiltroGlobal2() override;

    db::Query* Q_Criterio = nullptr;
    db::UpdateSql* Upd_Criterio = nullptr;
    db::Query* QryTeste = nullptr;
    // True when a filter was applied.
    bool OK = false;

    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancela = nullptr;
    QToolButton* NavInsert = nullptr;
    QToolButton* NavDelete = nullptr;

    // Operators of DBComboBox2, sorted.
    static const QStringList Operadores;

    // Shows the dialog for the list query and, on OK, rewrites and re-opens it.
    void Filtro(db::Query& MTable);

    void B_OK1Click();
    void B_Cancela1Click();
    void Q_CriterioAfterInsert();
    // Value boxes of a criteria row follow its operator.
    void DBEdit1Click(int row);
    void DBEdit2Click(int row);
    void DBComboBox2Change(int row);

    // Field names offered in DBComboBox1.
    const QStringList& fieldNames() const { return fieldNames_; }
    // Row editors (one per criteria row) for tests and keyboard use.
    struct RowEditors {
        QComboBox* DBComboBox3 = nullptr; // CONECTOR
        QComboBox* DBComboBox1 = nullptr; // CAMPO
        QComboBox* DBComboBox2 = nullptr; // OPERADOR
        QLineEdit* DBEdit1 = nullptr;     // VALOR1
        QLineEdit* DBEdit2 = nullptr;     // VALOR2
    };
    const std::vector<RowEditors>& rowEditors() const { return rows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    void writeField(int row, const char* field, const QString& value);
    void addCriterion();
    void removeCriterion();
    void focusRow(int row);
    // Builds the condition lines and their values; false when the filter was abandoned.
    bool buildConditions(db::Query& MTable, QStringList& lines,
                         std::vector<std::pair<QString, QVariant>>& values);
    void setParams(db::Query& query, const std::vector<std::pair<QString, QVariant>>& values);

    std::vector<std::pair<QString, QVariant>> ParametersValues;
    QString CampoDefault;
    QStringList fieldNames_;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QScrollArea* DBCtrlGrid1 = nullptr;
    std::vector<RowEditors> rows_;
    bool syncing_ = false;
    // Criteria row the user is on (-1: none).
    int currentRow_ = -1;
};

} // namespace framework

using framework::TF_FiltroGlobal2;
