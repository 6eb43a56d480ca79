/*
 * Runs a query in a modal pick list and hands back the values of the chosen row. The statement
 * must be in Query before Open is called; showing the dialog binds the search text and opens the
 * query. Searching and title clicks re-open it, the first with a new parameter value and the
 * second with a rewritten ORDER BY. Once the dialog is accepted, Open copies the current row into
 * Results, from which GetResults reads.
 */
#include "framework/C_PesquisaGlobal.h"

#include "platform/core/Errors.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

namespace framework {

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    setWindowTitle(QStringLiteral("Pesquisa"));
    setSizeGripEnabled(true);
    resize(600, 400);
    Query = new db::Query(QStringLiteral("Data_Base"), this);
    Query->setObjectName(QStringLiteral("Query"));

    B_OK = addToolButton(QStringLiteral("B_OK"), {QStringLiteral("&OK")}, QString());
    B_Cancela = addToolButton(QStringLiteral("B_Cancela"), {QStringLiteral("&Cancela")}, QString());
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), {QStringLiteral("&Localizar")},
                               QStringLiteral("Localiza um registro"));

    Panel1 = new QWidget(ClientArea);
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    RadioConteudo = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioIniciado = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioFinalizado = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioConteudo->setChecked(true);
    bar->addWidget(Word_Search, 1);
    bar->addWidget(RadioConteudo);
    bar->addWidget(RadioIniciado);
    bar->addWidget(RadioFinalizado);
    ClientLayout->addWidget(Panel1);
    DBGrid1 = new ui::Grid(ClientArea);
    DBGrid1->setQuery(Query);
    DBGrid1->setReadOnly(true);
    ClientLayout->addWidget(DBGrid1, 1);
    // Lets eventFilter catch Enter in the search box and run the search, since key preview is not
    // switched on for this dialog.
    Word_Search->installEventFilter(this);

    ui::onClicked(B_OK, this, [this] { done(QDialog::Accepted); });
    ui::onClicked(B_Cancela, this, [this] { done(QDialog::Rejected); });
    ui::onClicked(B_Localiza, this, [this] { B_LocalizaClick(); });
    ui::connectGuarded(DBGrid1, &ui::Grid::titleClicked, this,
                       [this](const QString& field, int) { DBGrid1TitleClick(field); });
    ui::connectGuarded(DBGrid1, &ui::Grid::doubleClicked, this, [this] { done(QDialog::Accepted); });
}

// Builds the LIKE pattern from the trimmed, upper-cased text, so the statement must compare
// upper-case values for case not to matter. Typing "ana_" gives %ANA\_% for content, ANA\_% for a
// beginning and %ANA\_ for an ending. An empty box leaves only wildcards, and a statement without
// the WordSearch parameter is left untouched.
void TF_PesquisaGlobal::bindSearch() {
    const QString text = escapeLike(Word_Search->text().trimmed().toUpper());
    const QString value = RadioIniciado->isChecked()     ? text + QLatin1Char('%')
                          : RadioFinalizado->isChecked() ? QLatin1Char('%') + text
                                                         : QLatin1Char('%') + text + QLatin1Char('%');
    if (db::Param* p = Query->params().find(QStringLiteral("WordSearch")))
        p->setAsString(value);
}

void TF_PesquisaGlobal::showHandlers() {
    Panel1->setVisible(WordSearch);
    B_Localiza->setVisible(WordSearch);
    // Each showing starts with an empty search; the box is cleared before bindSearch so that the
    // query does not open with the previous pattern.
    Word_Search->clear();
    bindSearch();
    Query->close();
    Query->open();
    if (WordSearch)
        Word_Search->setFocus();
    else if (DBGrid1->view())
        DBGrid1->view()->setFocus();
}

// Returns an invalid QVariant when the dialog is not accepted or there is no row. Results is
// cleared first, so values from an earlier call do not survive a cancelled one.
QVariant TF_PesquisaGlobal::Open() {
    Results.clear();
    // The query opens when the dialog is shown.
    ui::execModal(*this);
    // The dialog's own result: a search that confirms by itself closes it with OK.
    if (result() != QDialog::Accepted || !Query->isActive() || Query->isEmpty())
        return QVariant();
    // The query is still open on the row the user picked, and its values are copied in field
    // order.
    for (int i = 0; i < Query->fieldCount(); ++i)
        Results << Query->fieldAt(i).value();
    return GetResults(ResultField);
}

// Positions count from 1: index 1 reads Results[0], while 0 or a number past the end gives an
// invalid QVariant.
QVariant TF_PesquisaGlobal::GetResults(int index) const {
    return index >= 1 && index <= Results.size() ? Results[index - 1] : QVariant();
}

void TF_PesquisaGlobal::B_LocalizaClick() {
    WaitCursor wait;
    Query->close();
    bindSearch();
    Query->open();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(const QString& fieldName) {
    // Throws for an unknown field before anything is changed, and needs the query to be open.
    const QString column = columnIdentifier(*Query, fieldName);
    const QString old = Query->sqlText();
    QString text = old;
    const QString lower = text.toLower();
    const int wherePos = lower.indexOf(QLatin1String("where"));
    const int orderPos = lower.indexOf(QLatin1String("order by"));
    // The select part ends at the first "where", else at "order by", else at the end of the text.
    // From "select a from t where b = 1 order by c" it takes "select a from t", the condition
    // becomes "b = 1" and the old ordering is dropped.
    const int selectEnd = wherePos >= 0 ? wherePos : orderPos >= 0 ? orderPos : int(text.size());
    QString select = text.left(selectEnd).trimmed();
    QString condition;
    if (wherePos >= 0)
        condition = text.mid(wherePos + 5, (orderPos > wherePos ? orderPos : int(text.size())) - wherePos - 5)
                        .trimmed();
    const QString ascending = column + QStringLiteral(" ASC /* ORDER ASC */");
    // Only a text that already ends in this exact ascending clause flips to DESC. Repeated clicks
    // on one title thus alternate ASC, DESC, ASC, and a click on another column starts at ASC.
    const bool flip = text.trimmed().endsWith(ascending);
    QString rebuilt = select;
    if (!condition.isEmpty())
        rebuilt += QStringLiteral(" where ") + condition;
    rebuilt +=
        QStringLiteral(" order by ") + (flip ? column + QStringLiteral(" DESC /* ORDER DESC */") : ascending);
    // The parameters keep their values across the new text.
    Query->close();
    Query->setSql(rebuilt);
    try {
        Query->open();
    } catch (const core::Error&) {
        // The rebuilt text did not open, so after the message the former statement is put back and
        // opened again, with its earlier ordering.
        ui::messageDialog(QStringLiteral("Erro no filtro!"), QStringLiteral(".:: Erro ::."), ui::Icon::Error);
        Query->close();
        Query->setSql(old);
        Query->open();
        core::abort();
    }
}

bool TF_PesquisaGlobal::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Word_Search && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // ui::dispatch keeps an exception from the search inside this handler; returning true
            // stops Enter from travelling on to the dialog.
            ui::dispatch([this] { B_LocalizaClick(); });
            return true;
        }
    }
    return TF_Global_Form5::eventFilter(watched, e);
}

} // namespace framework
