/*
 * Shows a modal dialog where the user edits filter criteria, then turns them into a WHERE clause
 * in the caller's query. Filtro drives this: it collects field names and parameter values, runs
 * the dialog, cuts the statement at its marker lines, has buildConditions translate the criteria
 * and tries the result on a second query before it touches the caller's. The criteria live in an
 * in-memory table; its signals rebuild the row editors, while the editors write back through
 * writeField, and syncing_ keeps one direction from setting off the other. OK tells the caller
 * whether the filter was applied.
 */
#include "framework/C_FiltroGlobal2.h"

#include "framework/C_EntryGrid5.h"

#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace framework {

namespace {

// A criterion the statement cannot take (unknown field, operator or connector).
struct InvalidCriterion {};

QString errorCaption() {
    return QStringLiteral(".:: Erro ::.");
}

// Unknown types count as text, so their values are bound exactly as typed and patterns use the
// column directly.
bool isTextField(db::FieldType t) {
    return t == db::FieldType::String || t == db::FieldType::Memo || t == db::FieldType::Unknown;
}

} // namespace

// These words are both the choices in the combo box and the values buildConditions looks for. A
// new one needs a branch there, or its rows are refused as invalid, and has to fit the 15
// characters of the OPERADOR column.
const QStringList TF_FiltroGlobal2::Operadores{
    QStringLiteral("CONTENDO"), QStringLiteral("DENTRO"),      QStringLiteral("DIFERENTE"),
    QStringLiteral("ENTRE"),    QStringLiteral("FINALIZADO"),  QStringLiteral("IGUAL"),
    QStringLiteral("INICIADO"), QStringLiteral("MAIOR"),       QStringLiteral("MAIOR IGUAL"),
    QStringLiteral("MENOR"),    QStringLiteral("MENOR IGUAL"), QStringLiteral("NULO")};

// Leaves the criteria table closed; it is opened by copyCriteria or, failing that, by Filtro.
TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* parent)
    : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setWindowTitle(QStringLiteral("Filtro"));

    Q_Criterio = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Criterio->setObjectName(QStringLiteral("Q_Criterio"));
    Upd_Criterio = new db::UpdateSql(this);
    Upd_Criterio->setObjectName(QStringLiteral("Upd_Criterio"));
    setupCriteriaTable(*Q_Criterio, *Upd_Criterio);
    Q_Criterio->afterInsert = [this](db::Query&) { Q_CriterioAfterInsert(); };
    QryTeste = new db::Query(QStringLiteral("Data_Base"), this);
    QryTeste->setObjectName(QStringLiteral("QryTeste"));

    B_OK = addToolButton(QStringLiteral("B_OK"), {QStringLiteral("&OK")}, QString());
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), {QStringLiteral("&Cancela")}, QString());
    ui::onClicked(B_OK, this, [this] { B_OK1Click(); });
    ui::onClicked(B_Cancela, this, [this] { B_Cancela1Click(); });

    auto* header = new QWidget(ClientArea);
    auto* hl = new QGridLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(new QLabel(QStringLiteral("Critério de Seleção"), header), 0, 0);
    hl->addWidget(new QLabel(QStringLiteral("Campo"), header), 0, 1);
    hl->addWidget(new QLabel(QStringLiteral("Operador"), header), 0, 2);
    hl->addWidget(new QLabel(QStringLiteral("Valor"), header), 0, 3);
    NavInsert = new QToolButton(header);
    NavInsert->setObjectName(QStringLiteral("DBNavigator1_Insert"));
    NavInsert->setText(QStringLiteral("+"));
    NavDelete = new QToolButton(header);
    NavDelete->setObjectName(QStringLiteral("DBNavigator1_Delete"));
    NavDelete->setText(QStringLiteral("-"));
    hl->addWidget(NavInsert, 0, 4);
    hl->addWidget(NavDelete, 0, 5);
    ClientLayout->addWidget(header);
    ui::onClicked(NavInsert, this, [this] { addCriterion(); });
    ui::onClicked(NavDelete, this, [this] { removeCriterion(); });

    DBCtrlGrid1 = new QScrollArea(ClientArea);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setWidgetResizable(true);
    rowsHost_ = new QWidget(DBCtrlGrid1);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item and keeps the lines at the top; rebuildRows inserts each
    // line just before it.
    rowsLayout_->addStretch(1);
    DBCtrlGrid1->setWidget(rowsHost_);
    DBCtrlGrid1->setMinimumHeight(8 * 28);
    ClientLayout->addWidget(DBCtrlGrid1, 1);
    resize(620, 340);

    // A rebuild deletes the editors. While one of them is storing its own value this must not
    // happen, or the control whose signal is being handled would vanish and the user would lose
    // the focus and cursor position.
    auto sync = [this] {
        if (!syncing_)
            rebuildRows();
    };
    connect(Q_Criterio, &db::Query::reset, this, sync);
    connect(Q_Criterio, &db::Query::rowInserted, this, sync);
    connect(Q_Criterio, &db::Query::rowRemoved, this, sync);
    connect(Q_Criterio, &db::Query::rowChanged, this, sync);
}

TF_FiltroGlobal2::~TF_FiltroGlobal2() {
    // The query is a child and outlives this part of the object, so its event must no longer call
    // into it.
    Q_Criterio->afterInsert = nullptr;
}

// ---------------------------------------------------------------- criteria rows

void TF_FiltroGlobal2::Q_CriterioAfterInsert() {
    // Defaults of a new row, set while it is still being inserted. CampoDefault is the first field
    // of the filtered query and is known only once Filtro has started; blanks alone in CAMPO count
    // as no field.
    Q_Criterio->field(QStringLiteral("CONECTOR")).setAsString(QStringLiteral("E"));
    Q_Criterio->field(QStringLiteral("OPERADOR")).setAsString(QStringLiteral("IGUAL"));
    if (Q_Criterio->field(QStringLiteral("CAMPO")).asString().trimmed().isEmpty())
        Q_Criterio->field(QStringLiteral("CAMPO")).setAsString(CampoDefault);
}

void TF_FiltroGlobal2::addCriterion() {
    if (!Q_Criterio->isActive())
        Q_Criterio->open();
    // After the row the user is on (at the end when on none).
    const int count = Q_Criterio->recordCount();
    // With three rows and the user on row 0, at is 1 and the new row goes in before the old row 1.
    // On row 2, the last, or with no current row, at is 3 and the row is appended.
    const int at = currentRow_ >= 0 && currentRow_ < count - 1 ? currentRow_ + 1 : count;
    if (at < count) {
        Q_Criterio->moveTo(at);
        Q_Criterio->insert();
    } else {
        Q_Criterio->append();
    }
    Q_Criterio->post();
    // Comes after the table's signals have rebuilt the editors, since focusRow looks for the new
    // line in rows_.
    focusRow(at);
}

void TF_FiltroGlobal2::removeCriterion() {
    if (!Q_Criterio->isActive() || Q_Criterio->isEmpty())
        return;
    // The row the user is on (the last one when on none).
    const int count = Q_Criterio->recordCount();
    const int row = currentRow_ >= 0 && currentRow_ < count ? currentRow_ : count - 1;
    Q_Criterio->moveTo(row);
    Q_Criterio->remove();
    // The row that moves up takes the focus, or the new last one: removing row 2 of three leaves
    // two, and min(2, 1) picks row 1. After the only row goes, the result is -1, which stands for
    // no current row.
    focusRow(std::min(row, Q_Criterio->recordCount() - 1));
}

// The row is remembered even when no control can take the focus, as when the dialog is not yet
// visible or row is -1.
void TF_FiltroGlobal2::focusRow(int row) {
    currentRow_ = row;
    if (row >= 0 && row < int(rows_.size()) && isVisible())
        rows_[size_t(row)].DBComboBox1->setFocus();
}

// rebuildRows puts the row number on each editor as a property. The + and - buttons get none, so
// clicking them keeps the row they are to act on. The event is only observed and goes on to the
// base form.
bool TF_FiltroGlobal2::eventFilter(QObject* watched, QEvent* event) {
    // The row the user is on: the one whose control took the focus or a click last.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        const QVariant row = watched->property("vornaCriterio");
        if (row.isValid())
            currentRow_ = row.toInt();
    }
    return TF_Global_Form5::eventFilter(watched, event);
}

// Stores one editor's value as a complete edit and post. The row is an index into the table and
// into rows_ alike, and the table's cursor is left on it.
void TF_FiltroGlobal2::writeField(int row, const char* field, const QString& value) {
    syncing_ = true;
    // Resets the flag on leaving, even when the edit or the post throws; otherwise the editors
    // would stop following the table.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{syncing_};
    Q_Criterio->moveTo(row);
    Q_Criterio->edit();
    Q_Criterio->field(QString::fromLatin1(field)).setAsString(value);
    Q_Criterio->post();
}

void TF_FiltroGlobal2::rebuildRows() {
    // The five editors of a row share one parent widget. Deleting that parent frees them all and
    // also takes the line out of the layout.
    for (auto& r : rows_)
        delete r.DBComboBox3->parentWidget();
    rows_.clear();
    if (!Q_Criterio->isActive())
        return;
    for (int i = 0; i < Q_Criterio->recordCount(); ++i) {
        auto* line = new QWidget(rowsHost_);
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(0, 0, 0, 0);
        RowEditors e;
        e.DBComboBox3 = new QComboBox(line);
        e.DBComboBox3->addItems({QStringLiteral("E"), QStringLiteral("OU")});
        e.DBComboBox1 = new QComboBox(line);
        e.DBComboBox1->addItems(fieldNames_);
        e.DBComboBox2 = new QComboBox(line);
        e.DBComboBox2->addItems(Operadores);
        e.DBEdit1 = new QLineEdit(line);
        // Same length as the VALOR1 and VALOR2 columns of the criteria table.
        e.DBEdit1->setMaxLength(40);
        e.DBEdit2 = new QLineEdit(line);
        e.DBEdit2->setMaxLength(40);
        for (QWidget* w : std::initializer_list<QWidget*>{e.DBComboBox3, e.DBComboBox1, e.DBComboBox2,
                                                          e.DBEdit1, e.DBEdit2})
            l->addWidget(w);
        // Reads by row index, so no moveTo is needed. The trim removes blank padding, which would
        // keep findText from matching.
        auto value = [&](const char* f) {
            return db::valueText(Q_Criterio->valueAt(i, Q_Criterio->field(f).index())).trimmed();
        };
        // A stored value missing from the list gives -1 and an empty combo box; the table keeps
        // the value, as setting the index does not fire textActivated.
        e.DBComboBox3->setCurrentIndex(e.DBComboBox3->findText(value("CONECTOR")));
        e.DBComboBox1->setCurrentIndex(e.DBComboBox1->findText(value("CAMPO")));
        e.DBComboBox2->setCurrentIndex(e.DBComboBox2->findText(value("OPERADOR")));
        e.DBEdit1->setText(value("VALOR1"));
        e.DBEdit2->setText(value("VALOR2"));
        for (QWidget* w : std::initializer_list<QWidget*>{e.DBComboBox3, e.DBComboBox1, e.DBComboBox2,
                                                          e.DBEdit1, e.DBEdit2}) {
            w->setProperty("vornaCriterio", i);
            w->installEventFilter(this);
        }
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, line);
        rows_.push_back(e);
        // Has to follow push_back, because both methods look the row up in rows_.
        DBEdit1Click(i);
        DBEdit2Click(i);

        // textActivated and textEdited fire only for the user's actions, so filling the editors
        // above writes nothing back. The captured index stays right because inserting or removing
        // a row rebuilds all the lines.
        ui::connectGuarded(e.DBComboBox3, &QComboBox::textActivated, this,
                           [this, i](const QString& t) { writeField(i, "CONECTOR", t); });
        ui::connectGuarded(e.DBComboBox1, &QComboBox::textActivated, this,
                           [this, i](const QString& t) { writeField(i, "CAMPO", t); });
        ui::connectGuarded(e.DBComboBox2, &QComboBox::textActivated, this, [this, i](const QString& t) {
            writeField(i, "OPERADOR", t);
            // Runs after the operator is stored, and clears the values that the new operator does
            // not use.
            DBComboBox2Change(i);
        });
        ui::connectGuarded(e.DBEdit1, &QLineEdit::textEdited, this,
                           [this, i](const QString& t) { writeField(i, "VALOR1", t); });
        ui::connectGuarded(e.DBEdit2, &QLineEdit::textEdited, this,
                           [this, i](const QString& t) { writeField(i, "VALOR2", t); });
    }
}

// NULO compares with no value, so the first value is locked for it.
void TF_FiltroGlobal2::DBEdit1Click(int row) {
    if (row < 0 || row >= int(rows_.size()))
        return;
    const bool nulo = rows_[size_t(row)].DBComboBox2->currentText() == QLatin1String("NULO");
    rows_[size_t(row)].DBEdit1->setReadOnly(nulo);
    rows_[size_t(row)].DBEdit1->setCursor(nulo ? Qt::ForbiddenCursor : Qt::IBeamCursor);
}

// Only ENTRE reads a second value; for the other operators it is locked.
void TF_FiltroGlobal2::DBEdit2Click(int row) {
    if (row < 0 || row >= int(rows_.size()))
        return;
    const bool entre = rows_[size_t(row)].DBComboBox2->currentText() == QLatin1String("ENTRE");
    rows_[size_t(row)].DBEdit2->setReadOnly(!entre);
    rows_[size_t(row)].DBEdit2->setCursor(entre ? Qt::IBeamCursor : Qt::ForbiddenCursor);
}

// Clears both the table and the editor, since clear() does not fire textEdited. Going from ENTRE
// with 1 and 5 to IGUAL erases the 5 and keeps the 1; going to NULO erases both. The locks are set
// last, from the operator now shown.
void TF_FiltroGlobal2::DBComboBox2Change(int row) {
    if (row < 0 || row >= int(rows_.size()))
        return;
    const QString op = rows_[size_t(row)].DBComboBox2->currentText();
    if (op == QLatin1String("NULO")) {
        writeField(row, "VALOR1", QString());
        rows_[size_t(row)].DBEdit1->clear();
    }
    if (op != QLatin1String("ENTRE")) {
        writeField(row, "VALOR2", QString());
        rows_[size_t(row)].DBEdit2->clear();
    }
    DBEdit1Click(row);
    DBEdit2Click(row);
}

void TF_FiltroGlobal2::B_OK1Click() {
    // A row being typed is kept.
    if (Q_Criterio->isEditing())
        Q_Criterio->post();
    // Only closes the dialog; the criteria are checked in Filtro once the modal loop has returned.
    done(QDialog::Accepted);
}

// The edits stay in this dialog's own table. Filtro returns with OK still false, so the caller
// does not copy them back.
void TF_FiltroGlobal2::B_Cancela1Click() {
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------- the rewrite

bool TF_FiltroGlobal2::buildConditions(db::Query& MTable, QStringList& lines,
                                       std::vector<std::pair<QString, QVariant>>& values) {
    // There are three outcomes: true when all rows were translated, false when a bad date has
    // already been reported to the user, and InvalidCriterion for a row that cannot be expressed.
    // Typed values go into values as named parameters and the text holds only their names. Without
    // rows, lines stays empty, without even the marker.
    int row = 0;
    Q_Criterio->first();
    while (!Q_Criterio->eof()) {
        ++row;
        const QString conector = Q_Criterio->field(QStringLiteral("CONECTOR")).asString().trimmed().toUpper();
        const QString campo = Q_Criterio->field(QStringLiteral("CAMPO")).asString().trimmed();
        const QString operador = Q_Criterio->field(QStringLiteral("OPERADOR")).asString().trimmed().toUpper();
        const QString valor1 = Q_Criterio->field(QStringLiteral("VALOR1")).asString().trimmed();
        const QString valor2 = Q_Criterio->field(QStringLiteral("VALOR2")).asString().trimmed();

        QString line;
        // The first row opens the clause and its connector is ignored; the marker line lets the
        // next filtering find and replace this clause. No parentheses are added, so SQL precedence
        // applies: A OU B E C selects A, or B together with C.
        if (row > 1) {
            if (conector == QLatin1String("E"))
                line = QStringLiteral("AND ");
            else if (conector == QLatin1String("OU"))
                line = QStringLiteral("OR ");
            else
                throw InvalidCriterion{};
        } else {
            lines << kWhereMarker << QStringLiteral("WHERE ");
        }
        // Only fields of the query being filtered are accepted, so a blank or outdated name ends
        // here.
        const db::Field* field = MTable.findField(campo);
        if (!field)
            throw InvalidCriterion{};
        QString column;
        // Turned into the local type so that Filtro reports it with the same message as other
        // invalid criteria.
        try {
            column = columnIdentifier(MTable, campo);
        } catch (const core::Error&) {
            throw InvalidCriterion{};
        }
        const db::FieldType type = field->dataType();

        // QString::arg replaces only %1 and keeps the other percent signs: with ab typed, the
        // three shapes give %ab%, ab% and %ab.
        static const std::map<QString, QString> patterns{
            {QStringLiteral("CONTENDO"), QStringLiteral("%%1%")},
            {QStringLiteral("INICIADO"), QStringLiteral("%1%")},
            {QStringLiteral("FINALIZADO"), QStringLiteral("%%1")}};
        const bool pattern = patterns.count(operador) > 0;
        // Patterns match what the grid shows of numbers and dates; days typed alone compare with
        // the day of a date-time (so IGUAL takes the whole day, ENTRE includes the last one).
        bool wholeDays = false;
        if (isDateField(type) && !pattern) {
            // The flag holds for the whole criterion, because the column and its values must be
            // compared in one form. ENTRE with a day alone and a day with a time leaves it false,
            // and both ends are then compared as date-times.
            QStringList typed =
                operador == QLatin1String("DENTRO") ? valor1.split(QLatin1Char(',')) : QStringList{valor1};
            if (operador == QLatin1String("ENTRE"))
                typed << valor2;
            wholeDays = std::all_of(typed.begin(), typed.end(),
                                    [](const QString& t) { return typedDate(t.trimmed()).dateOnly; });
        }
        // LIKE needs text, so for numbers and dates the column is replaced by its display text.
        // This and the cast exclude each other, since wholeDays is never set for a pattern.
        if (pattern && !isTextField(type))
            column = displayTextExpression(column, type);
        else if (wholeDays)
            column = QStringLiteral("CAST(%1 AS date)").arg(column);

        // Counts the values within one criterion and keeps parameter names unique: ENTRE in row 2
        // uses vorna_filtro_2_1 and vorna_filtro_2_2.
        int n = 0;
        // One bound value, typed by the field; pattern is the LIKE shape ("%1%", "%1%" ...).
        auto bind = [&](const QString& text, const QString& pattern = QString()) -> std::optional<QString> {
            const QString name = QStringLiteral("vorna_filtro_%1_%2").arg(row).arg(++n);
            QVariant v;
            if (!pattern.isEmpty()) {
                v = pattern.arg(escapeLike(text));
            } else if (isTextField(type)) {
                v = text;
            } else if (isDateField(type)) {
                const TypedDate date = typedDate(text);
                // The empty result makes buildConditions return false, so the user sees this
                // message and not the general one as well.
                if (!date.value.isValid()) {
                    ui::messageDialog(QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA"),
                                      errorCaption(), ui::Icon::Error, ui::Button::Ok);
                    return std::nullopt;
                }
                // Matches the column: a plain date when it was cast to date above, otherwise the
                // full date-time.
                v = wholeDays ? QVariant(date.value.date()) : QVariant(date.value);
            } else {
                // Anything else goes as typed: the trial shows that the server refuses it.
                v = typedNumber(text).value_or(text);
            }
            values.emplace_back(name, v);
            return QLatin1Char(':') + name;
        };

        static const std::map<QString, QString> comparisons{
            {QStringLiteral("IGUAL"), QStringLiteral("=")},
            {QStringLiteral("DIFERENTE"), QStringLiteral("<>")},
            {QStringLiteral("MAIOR"), QStringLiteral(">")},
            {QStringLiteral("MAIOR IGUAL"), QStringLiteral(">=")},
            {QStringLiteral("MENOR"), QStringLiteral("<")},
            {QStringLiteral("MENOR IGUAL"), QStringLiteral("<=")}};
        line += column;
        // The operator picks one branch, and a word that fits none is refused at the end. Each
        // branch that binds a value stops at the first one it cannot convert.
        if (auto c = comparisons.find(operador); c != comparisons.end()) {
            const auto p = bind(valor1);
            if (!p)
                return false;
            line += QLatin1Char(' ') + c->second + QLatin1Char(' ') + *p;
        } else if (auto pt = patterns.find(operador); pt != patterns.end()) {
            const auto p = bind(valor1, pt->second);
            if (!p)
                return false;
            line += QStringLiteral(" LIKE ") + *p;
        } else if (operador == QLatin1String("ENTRE")) {
            // The ends are bound in the order typed and BETWEEN does not swap them, so 5 and 1
            // match nothing.
            const auto p1 = bind(valor1);
            if (!p1)
                return false;
            const auto p2 = bind(valor2);
            if (!p2)
                return false;
            line += QStringLiteral(" BETWEEN ") + *p1 + QStringLiteral(" AND ") + *p2;
        } else if (operador == QLatin1String("DENTRO")) {
            QStringList items;
            // In row 1, the text 1, 2 becomes IN (:vorna_filtro_1_1, :vorna_filtro_1_2). Splitting
            // an empty text still gives one item, so the parentheses are never empty.
            for (const QString& item : valor1.split(QLatin1Char(','))) {
                const auto p = bind(item.trimmed());
                if (!p)
                    return false;
                items << *p;
            }
            line += QStringLiteral(" IN (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
        } else if (operador == QLatin1String("NULO")) {
            line += QStringLiteral(" IS NULL");
        } else {
            throw InvalidCriterion{};
        }
        lines << line;
        Q_Criterio->next();
    }
    return true;
}

// Restores the values the query had before, then sets those of the filter, which win if a name
// occurs in both. Names that the statement does not contain are skipped, so one list serves any
// statement.
void TF_FiltroGlobal2::setParams(db::Query& query, const std::vector<std::pair<QString, QVariant>>& values) {
    for (const auto& [name, value] : ParametersValues)
        if (db::Param* p = query.params().find(name))
            p->setValue(value);
    for (const auto& [name, value] : values)
        if (db::Param* p = query.params().find(name))
            p->setValue(value);
}

// Works on copies of the statement until the trial has passed, so cancelling or an invalid
// criterion leaves MTable with its text, parameters and rows. MTable must already have its fields,
// as the field list is taken from them.
void TF_FiltroGlobal2::Filtro(db::Query& MTable) {
    fieldNames_.clear();
    for (int i = 0; i < MTable.fieldCount(); ++i)
        fieldNames_ << MTable.fieldAt(i).fieldName();
    CampoDefault = fieldNames_.value(0);
    ParametersValues.clear();
    for (int i = 0; i < MTable.params().count(); ++i)
        ParametersValues.emplace_back(MTable.params().at(i).name(), MTable.params().at(i).value());
    // Empties the saved values on every way out, including an exception.
    struct Clear {
        std::vector<std::pair<QString, QVariant>>& v;
        ~Clear() { v.clear(); }
    } clear{ParametersValues};

    QStringList working = MTable.sql();
    QStringList tail;
    if (!Q_Criterio->isActive())
        Q_Criterio->open();
    // Needed even when the table was filled beforehand: the lines built at that time had no field
    // names to offer, because fieldNames_ is set only above.
    rebuildRows();
    Q_Criterio->first();
    // Cleared before the dialog runs, so each early return below reports that nothing was applied.
    OK = false;

    ui::execModal(*this);
    if (result() != QDialog::Accepted)
        return;

    const int order = lastLineContaining(working, kOrderByMarker);
    const int where = lastLineContaining(working, kWhereMarker);
    if (order > 0) {
        tail = working.mid(order);
        working = working.mid(0, order);
    }
    if (where > 0 && where < working.size())
        working = working.mid(0, where);

    QStringList conditions;
    std::vector<std::pair<QString, QVariant>> values;
    bool valid = true;
    try {
        if (!buildConditions(MTable, conditions, values))
            core::abort(); // the date message was shown
    } catch (const InvalidCriterion&) {
        valid = false;
    }
    // After an invalid criterion these lines may be incomplete; valid is false then, and the
    // statement is given up before use.
    working << conditions;

    if (valid) {
        QryTeste->close();
        // The extra condition needs WHERE when there are no criteria, since buildConditions then
        // wrote none, and AND otherwise. The ordering lines are left out of the trial.
        QryTeste->setSql(working + QStringList{Q_Criterio->isEmpty() ? QStringLiteral("WHERE 1 = 0")
                                                                     : QStringLiteral("AND 1 = 0")});
        setParams(*QryTeste, values);
        db::Database& database = QryTeste->database();
        try {
            // Inside a transaction a failed trial must not spoil it.
            std::optional<db::Savepoint> sp;
            if (database.inTransaction())
                sp.emplace(database.connection());
            QryTeste->open();
            QryTeste->close();
            // When the open fails this is skipped, and sp is destroyed during unwinding, before
            // the catch block runs.
            if (sp)
                sp->release();
        } catch (const core::Error&) {
            valid = false;
        }
        // Also covers a trial that threw between its open and its close.
        QryTeste->close();
    }
    if (!valid) {
        ui::messageDialog(QStringLiteral("Erro no Critério de Seleção!"), errorCaption(), ui::Icon::Error,
                          ui::Button::Ok);
        return;
    }

    // The parameters are looked up in the new statement, so they are set after setSql and before
    // the open that needs them. If the open throws, OK stays false.
    MTable.close();
    MTable.setSql(working + tail);
    setParams(MTable, values);
    MTable.open();
    OK = true;
}

} // namespace framework
