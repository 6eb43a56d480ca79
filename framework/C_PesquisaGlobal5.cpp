/*
 * Builds the shared search dialogs and implements the search they have in common. A caller's
 * statement is kept as a list of lines with two markers; prepare opens it, and later searches and
 * title clicks cut out and replace the lines at those markers, then reopen the same query. The
 * word search turns the chosen column, operator and text into a condition with a bound value.
 * Closing with OK or Cancel ends the modal loop in Open, which reads the current row. The dialogs
 * are single objects, so createSearchDialogs must run before the F_ functions return anything but
 * null.
 */
#include "framework/C_PesquisaGlobal5.h"

#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5Report.h"

#include "platform/core/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <memory>

namespace framework {

namespace {

// Predicado writes this name into the condition and search binds it, so both must go on using this
// constant.
const QString kSearchParam = QStringLiteral("vorna_pesquisa");

struct SearchDialogs {
    std::unique_ptr<TF_PesquisaGlobal> global;
    std::unique_ptr<TF_PesquisaGlobal2> global2;
    std::unique_ptr<TF_PesquisaGlobal5> global5;
    std::unique_ptr<TF_PesquisaGlobal5Report> report;
};

// The holder is built on first use, but its pointers stay null until createSearchDialogs fills
// them.
SearchDialogs& searchDialogs() {
    static SearchDialogs d;
    return d;
}

} // namespace

// Fills just the empty slots, so a repeated call keeps the existing dialogs and the pointers
// callers hold. The dialogs are widgets, so the QApplication must already exist.
void createSearchDialogs() {
    SearchDialogs& d = searchDialogs();
    if (!d.global)
        d.global = std::make_unique<TF_PesquisaGlobal>();
    if (!d.global2)
        d.global2 = std::make_unique<TF_PesquisaGlobal2>();
    if (!d.global5)
        d.global5 = std::make_unique<TF_PesquisaGlobal5>();
    if (!d.report)
        d.report = std::make_unique<TF_PesquisaGlobal5Report>();
}

// Call this while the QApplication still exists, since widgets must not outlive it. Afterwards the
// F_ functions return null, and earlier pointers dangle, until createSearchDialogs runs again.
void destroySearchDialogs() {
    SearchDialogs& d = searchDialogs();
    d.global.reset();
    d.global2.reset();
    d.global5.reset();
    d.report.reset();
}

TF_PesquisaGlobal* F_PesquisaGlobal() {
    return searchDialogs().global.get();
}
TF_PesquisaGlobal2* F_PesquisaGlobal2() {
    return searchDialogs().global2.get();
}
TF_PesquisaGlobal5* F_PesquisaGlobal5() {
    return searchDialogs().global5.get();
}
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report() {
    return searchDialogs().report.get();
}

// ---------------------------------------------------------------- TSearchDialog

TSearchDialog::TSearchDialog(QWidget* parent)
    : TF_Global_Form5(parent) {
    setWindowTitle(QStringLiteral("Pesquisa "));
    setSizeGripEnabled(true);
    resize(640, 420);

    // The dialog owns the query through its parent, and the grid below shows it, so each reopen
    // changes what the user sees.
    Query = new db::Query(QStringLiteral("Data_Base"), this);
    Query->setObjectName(QStringLiteral("Query"));

    B_OK = addToolButton(QStringLiteral("B_OK"), {QStringLiteral("&OK")}, QString());
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), {QStringLiteral("&Cancela")}, QString());
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), {QStringLiteral("&Localizar")},
                               QStringLiteral("Localiza um registro"));

    Panel1 = new QWidget(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioMaiuscula->setChecked(true);
    bar->addWidget(Word_Search, 1);
    bar->addWidget(ComboBox1);
    bar->addWidget(ComboBox2);
    bar->addWidget(RadioMaiuscula);
    bar->addWidget(RadioMinuscula);
    bar->addWidget(RadioIdentico);
    ClientLayout->addWidget(Panel1);

    DBGrid1 = new ui::Grid(ClientArea);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setQuery(Query);
    DBGrid1->setReadOnly(true);
    ClientLayout->addWidget(DBGrid1, 1);

    Pesquisar1 =
        addMenuItem(QStringLiteral("Pesquisar1"), {QStringLiteral("&Localizar")}, QKeySequence(Qt::Key_F3));
    OK1 = addMenuItem(QStringLiteral("OK1"), {QStringLiteral("OK")}, QKeySequence());
    Cancela1 =
        addMenuItem(QStringLiteral("Cancela1"), {QStringLiteral("Cancela")}, QKeySequence(Qt::Key_Escape));
    Word_SearchMenu = new QMenu(Word_Search);
    Localizar1 = new QAction(QStringLiteral("Localizar"), Word_SearchMenu);
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    Word_SearchMenu->addAction(Localizar1);
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Word_SearchMenu->popup(Word_Search->mapToGlobal(p)); });
    // The line edit receives its keys before the dialog does, so Enter in the search box can only
    // be told apart from Enter elsewhere through this filter.
    Word_Search->installEventFilter(this);

    ui::onClicked(B_OK, this, [this] { B_OKClick(); });
    ui::onClicked(B_Cancela, this, [this] { B_CancelaClick(); });
    ui::onClicked(B_Localiza, this, [this] { B_LocalizaClick(); });
    ui::onTriggered(Pesquisar1, this, [this] { B_LocalizaClick(); });
    ui::onTriggered(OK1, this, [this] { B_OKClick(); });
    ui::onTriggered(Cancela1, this, [this] { B_CancelaClick(); });
    ui::onTriggered(Localizar1, this, [this] {
        B_LocalizaClick();
        // A search that finds one row may already have closed the dialog, in which case the focus
        // must stay where it is.
        if (isVisible())
            DBGrid1->view()->setFocus();
    });
    ui::connectGuarded(Word_Search, &QLineEdit::textChanged, this,
                       [this](const QString& t) { B_Localiza->setEnabled(!t.isEmpty()); });
    ui::connectGuarded(DBGrid1, &ui::Grid::titleClicked, this,
                       [this](const QString& field, int) { DBGrid1TitleClick(field); });
    ui::connectGuarded(DBGrid1, &ui::Grid::doubleClicked, this, [this] { B_OKClick(); });
    B_Localiza->setEnabled(false);
}

// Opens the statement before touching the search bar, because the column list comes from the
// opened result. afterOpen runs between the two, so a subclass can still drop names from columns_
// before they reach ComboBox1. With pgSingle the bar, button and menu action are switched off and
// the combo boxes are left as they were.
void TSearchDialog::prepare(const QStringList& statement, int defaultField, int defaultOperator,
                            pgStyle style) {
    Query->close();
    Query->setSql(statement);
    Query->open();
    columns_ = serverColumnNames(*Query);
    if (hideRowId_ && Query->findField(QStringLiteral("ROWID")))
        DBGrid1->setColumnVisible(QStringLiteral("ROWID"), false);
    afterOpen();

    const bool words = style == pgWordSearch;
    Panel1->setVisible(words);
    B_Localiza->setVisible(words);
    Pesquisar1->setEnabled(words);
    if (words) {
        ComboBox1->clear();
        for (const QString& c : columns_)
            ComboBox1->addItem(c);
        // Selected before ROWID is removed, so defaultField counts ROWID too: with ROWID, CODE,
        // NAME in columns_, 2 selects CODE, which stays selected when it moves to index 0. A value
        // of 0 selects nothing, and search then rejects the empty caption.
        ComboBox1->setCurrentIndex(defaultField - 1);
        if (hideRowId_)
            for (int i = ComboBox1->count() - 1; i >= 0; --i)
                if (ComboBox1->itemText(i).compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
                    ComboBox1->removeItem(i);
        ComboBox2->clear();
        ComboBox2->addItems(operators_);
        // The position is 1-based within the operators_ list that the subclass filled in.
        ComboBox2->setCurrentIndex(defaultOperator - 1);
    }
    // Kept for showHandlers, which decides the focus once the dialog is on screen.
    focusSearch_ = words;
    // The dialog is reused and keeps its old search text, for which no textChanged signal will
    // come, so the button state is set directly.
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TSearchDialog::showHandlers() {
    // Text left from the previous use is selected so that typing replaces it. Without a visible
    // search box the grid takes the focus.
    if (focusSearch_ && Word_Search->isVisible()) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else if (DBGrid1->view()) {
        DBGrid1->view()->setFocus();
    }
}

// Tries three forms in turn: a LIKE pattern, a comparison by number or date, and a comparison of
// texts. The column goes into the SQL as given, so the caller must quote it, while the typed text
// leaves only through value. With Iniciado, the text "ab" and RadioMaiuscula checked, value
// becomes "AB%" and the condition is upper(...) LIKE :vorna_pesquisa. An operator outside the
// known captions throws.
QString TSearchDialog::Predicado(const QString& operador, const QString& column, const QString& text,
                                 QVariant& value, db::FieldType type) const {
    const bool upper = RadioMaiuscula->isChecked(), lower = RadioMinuscula->isChecked();
    // The typed text must be folded the same way as asText folds the column; with just one side in
    // upper case, equal words would not match.
    const QString typed = upper ? text.toUpper() : lower ? text.toLower() : text;
    const QString param = QLatin1Char(':') + kSearchParam;
    const QString shown = displayTextExpression(column, type);
    auto asText = [&] {
        if (upper)
            return QStringLiteral("upper(%1)").arg(shown);
        if (lower)
            return QStringLiteral("lower(%1)").arg(shown);
        return shown;
    };
    if (operador == QLatin1String("Iniciado") || operador == QLatin1String("Finalizado") ||
        operador == QLatin1String("Contendo")) {
        // Escaping comes before the wildcards are added, so it applies to what the user typed and
        // not to the % signs that make the pattern.
        const QString like = escapeLike(typed);
        value = operador == QLatin1String("Iniciado")     ? like + QLatin1Char('%')
                : operador == QLatin1String("Finalizado") ? QLatin1Char('%') + like
                                                          : QLatin1Char('%') + like + QLatin1Char('%');
        return asText() + QStringLiteral(" LIKE ") + param;
    }
    static const QStringList comparisons{QStringLiteral("="), QStringLiteral("<"),  QStringLiteral("<="),
                                         QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")};
    if (!comparisons.contains(operador))
        throw core::Error(QStringLiteral("Operador inválido: %1").arg(operador));
    const QString op = QLatin1Char(' ') + operador + QLatin1Char(' ');
    // A text that is not a number, typed for a numeric column, is no error: it falls through to
    // the text comparison at the end. An unreadable date does the same.
    if (isNumericField(type)) {
        if (const auto number = typedNumber(text)) {
            value = *number;
            return QStringLiteral("CAST(%1 AS numeric)").arg(column) + op +
                   QStringLiteral("CAST(%1 AS numeric)").arg(param);
        }
    } else if (isDateField(type)) {
        const TypedDate date = typedDate(text);
        if (date.value.isValid()) {
            // A day typed alone stands for the whole day.
            if (date.dateOnly) {
                value = date.value.date();
                // Casting the column to date drops its time of day. A row stamped 14:30 on the 5th
                // therefore matches "= the 5th", which it would not do against a timestamp at
                // midnight.
                return QStringLiteral("CAST(%1 AS date)").arg(column) + op +
                       QStringLiteral("CAST(%1 AS date)").arg(param);
            }
            value = date.value;
            return QStringLiteral("CAST(%1 AS timestamp)").arg(column) + op +
                   QStringLiteral("CAST(%1 AS timestamp)").arg(param);
        }
    }
    value = typed;
    return asText() + op + param;
}

// Replaces the current search condition instead of adding to it, so each search starts again from
// the caller's full statement. Lines from the order marker onwards are kept, and with them the
// sorting. The row count returned lets B_LocalizaClick decide whether to confirm.
int TSearchDialog::search() {
    WaitCursor wait;
    // The column comes from the result's own column list; nothing else can reach the statement.
    const QString caption = ComboBox1->currentText();
    if (!columns_.contains(caption))
        throw core::Error(QStringLiteral("Campo '%1' não encontrado.").arg(caption));
    QVariant value;
    // The type has to be read before the query is closed below. Without an open result or a
    // matching field, the column is compared as text.
    const db::Field* field = Query->isActive() ? Query->findField(caption) : nullptr;
    QStringList conditions{Predicado(ComboBox2->currentText(), db::quoteIdentifier(caption),
                                     Word_Search->text().trimmed(), value,
                                     field ? field->dataType() : db::FieldType::String)};
    conditions << extraConditions();

    QStringList sql = Query->sql();
    const int where = sql.indexOf(kWhereMarker);
    const int order = sql.indexOf(kOrderByMarker);
    // Drops the where marker and any condition after it. After one search the list is SELECT,
    // caller's SQL, closing line, where marker, WHERE, order marker; indexes 3 and 4 go and the
    // order marker moves from 5 to 3.
    if (where >= 0 && order > where)
        sql.erase(sql.begin() + where, sql.begin() + order);
    // Looked up again because the erase has shifted the lines.
    const int at = sql.indexOf(kOrderByMarker);
    const QStringList lines{kWhereMarker,
                            QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "))};
    // The new lines go in front of the order marker, at 3 and 4 in the example, so WHERE comes
    // before ORDER BY. Without an order marker they are appended in the same sequence.
    for (int i = 0; i < lines.size(); ++i)
        sql.insert(at < 0 ? sql.size() : at + i, lines[i]);
    Query->close();
    Query->setSql(sql);
    // The statement that prepare opens has no such parameter of its own, so the value is bound
    // after the text that names it is set.
    Query->paramByName(kSearchParam).setValue(value);
    Query->open();
    if (hideRowId_ && Query->findField(QStringLiteral("ROWID")))
        DBGrid1->setColumnVisible(QStringLiteral("ROWID"), false);
    return Query->recordCount();
}

// One row confirms the dialog at once when autoConfirm_ is set. With no rows the dialog stays open
// on an empty grid, and with several the first becomes current.
void TSearchDialog::B_LocalizaClick() {
    const int rows = search();
    if (rows == 1 && autoConfirm_)
        B_OKClick();
    else if (rows > 1)
        Query->first();
}

// Cuts the statement at the order marker and writes a new ORDER BY after it, so a new sort column
// replaces the old one. The WHERE lines stand before the marker and stay in place. Without a
// marker the ordering is simply appended.
void TSearchDialog::DBGrid1TitleClick(const QString& fieldName) {
    WaitCursor wait;
    const QString column = columnIdentifier(*Query, fieldName);
    QStringList sql = Query->sql();
    const int order = lastLineContaining(sql, kOrderByMarker);
    if (order >= 0)
        sql = sql.mid(0, order);
    sql << kOrderByMarker << QStringLiteral("ORDER BY ") + column;
    Query->close();
    Query->setSql(sql);
    Query->open();
    if (hideRowId_ && Query->findField(QStringLiteral("ROWID")))
        DBGrid1->setColumnVisible(QStringLiteral("ROWID"), false);
}

bool TSearchDialog::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Word_Search && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Going through the action also moves the focus to the grid. It works with an empty
            // search box too, since only the button is disabled then.
            Localizar1->trigger();
            // The key must stop here; passed on, it could reach keyPressEvent, where Enter
            // confirms the dialog.
            return true;
        }
    }
    return TF_Global_Form5::eventFilter(watched, e);
}

void TSearchDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter pressed outside the search box confirms the current row.
        OK1->trigger();
        return;
    }
    TF_Global_Form5::keyPressEvent(e);
}

// ---------------------------------------------------------------- TF_PesquisaGlobal5

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : TSearchDialog(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    operators_ =
        QStringList{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                    QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
                    QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

// Returns Null for a cancelled dialog, an empty result and a ResultField outside 1 to the column
// count alike, so a caller cannot tell these apart from a Null in the chosen column.
QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField) {
    // Closes the query on every way out, including an exception; on a normal return the value has
    // already been read by then.
    struct CloseQuery {
        db::Query* q;
        ~CloseQuery() { q->close(); }
    } closeQuery{Query};
    QStringList lines{QStringLiteral("SELECT * FROM ("), SQL, QStringLiteral(") pesquisa"), kWhereMarker,
                      kOrderByMarker};
    // Placed after the order marker, where a title click will find and replace it. The whole text
    // is quoted as one identifier, so it must be a single column name without a direction.
    if (!OrderField.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + db::quoteIdentifier(OrderField.trimmed());
    prepare(lines, DefaultField, DefaultOperator, Style);
    ui::execModal(*this);
    // The dialog's own result: a search that confirms by itself closes it with OK.
    if (result() != QDialog::Accepted || !Query->isActive() || Query->isEmpty())
        return QVariant();
    if (ResultField < 1 || ResultField > Query->fieldCount())
        return QVariant();
    return Query->fieldAt(ResultField - 1).value();
}

} // namespace framework
