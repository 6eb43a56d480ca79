/*
 * Runs a list screen: the constructor builds the buttons, the context menu and two queries, one
 * for the listed rows and one that holds the filter criteria in memory. Showing the screen reads
 * the user's rights, opens the list and sets which actions are enabled; the list's open, post and
 * delete events compute that again. A button and its menu item end in the same virtual handler, so
 * a derived screen overrides one method for both. Filtering lends a copy of the criteria to a
 * modal dialog that rewrites and reopens the list, and copies them back only when the filter was
 * applied.
 */
#include "framework/C_EntryGrid5.h"

#include "framework/C_FiltroGlobal2.h"

#include "host/U_VORNA.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include <memory>

namespace framework {

namespace {

// One report shared by all list screens of the process. The function-local static is built on
// first use, so it can be installed during static initialization too; it starts empty, and
// B_PrintClick tests for that.
TF_EntryGrid5::ListingReport& listingReport() {
    static TF_EntryGrid5::ListingReport report;
    return report;
}

} // namespace

const ui::Caption TF_EntryGrid5::IDS_0{QStringLiteral("Listagem "), QStringLiteral("Listado"),
                                       QStringLiteral("Report")};

// Takes effect on screens that are already open, because the report is looked up at each print. An
// empty function brings back the message that printing is unavailable.
void TF_EntryGrid5::setListingReport(ListingReport report) {
    listingReport() = std::move(report);
}

// The select only supplies a column layout: blanks padded to 2, 30, 15, 40 and 40 characters. Keep
// the column order the same for all criteria tables, since copyCriteria pairs fields by position.
void setupCriteriaTable(db::Query& query, db::UpdateSql& update) {
    query.setSql(QStringList{
        QStringLiteral("select  rpad(' ',2) conector, "), QStringLiteral("           rpad(' ',30) campo,"),
        QStringLiteral("           rpad(' ',15) operador,"),
        QStringLiteral("           rpad(' ',40) valor1,"), QStringLiteral("           rpad(' ',40) valor2"),
        QStringLiteral("where 1 = 0")});
    update.modifySql = QStringList{QStringLiteral("/* inserido para permitir alterar */")};
    update.insertSql = QStringList{QStringLiteral("/* inserido para permitir inserir */")};
    update.deleteSql = QStringList{QStringLiteral("/* inserido para permitir excluir */")};
    query.setCachedUpdates(true);
    query.setUpdateObject(&update);
}

TF_EntryGrid5::TF_EntryGrid5(QWidget* parent)
    : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_EntryGrid5"));
    setSizeGripEnabled(true);

    MainTable = new db::Query(QStringLiteral("Data_Base"), this);
    MainTable->setObjectName(QStringLiteral("MainTable"));
    UPD_MainTable = new db::UpdateSql(this);
    UPD_MainTable->setObjectName(QStringLiteral("UPD_MainTable"));
    MainTable->setCachedUpdates(true);
    MainTable->setUpdateObject(UPD_MainTable);
    // The lambdas call virtual methods through this, so a derived screen's override is reached
    // once construction is over.
    MainTable->afterOpen = [this](db::Query&) { MainTableAfterOpen(); };
    MainTable->afterPost = [this](db::Query&) { MainTableAfterPost(); };
    MainTable->afterDelete = [this](db::Query&) { MainTableAfterDelete(); };

    Q_Criterio_Filtro2 = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Criterio_Filtro2->setObjectName(QStringLiteral("Q_Criterio_Filtro2"));
    Upd_Criterio = new db::UpdateSql(this);
    Upd_Criterio->setObjectName(QStringLiteral("Upd_Criterio"));
    setupCriteriaTable(*Q_Criterio_Filtro2, *Upd_Criterio);

    auto cap = [](const char* pt, const char* es, const char* en) {
        return ui::Caption{QString::fromUtf8(pt), QString::fromUtf8(es), QString::fromUtf8(en)};
    };
    B_Novo = addToolButton(QStringLiteral("B_Novo"), cap("&Novo", "&Nuevo", "&New"),
                           QStringLiteral("Cria um novo registro"));
    B_Altera = addToolButton(QStringLiteral("B_Altera"), cap("&Altera", "&Edita", "&Edit"),
                             QStringLiteral("Altera o registro corrente"));
    B_Exclui = addToolButton(QStringLiteral("B_Exclui"), cap("&Exclui", "&Borra", "&Delete"),
                             QStringLiteral("Exclui o registro corrente"));
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), cap("&Localiza", "En&contra", "&Find"),
                               QStringLiteral("Localiza um registro"));
    B_Pesquisa_Principal = addToolButton(QStringLiteral("B_Pesquisa_Principal"), cap("&Pesquisa", "", ""),
                                         QStringLiteral("Localiza um registro"));
    // Starts hidden, and this constructor connects no click handler to it.
    B_Pesquisa_Principal->hide();
    B_Filtro = addToolButton(QStringLiteral("B_Filtro"), cap("&Filtro", "&Filtro", "&Filter"),
                             QStringLiteral("Filtra os dados"));
    B_Print = addToolButton(QStringLiteral("B_Print"), cap("&Imprime", "&Imprime", "&Print"),
                            QStringLiteral("Imprime relatório de conferência"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"), cap("&Sair", "&Salir", "E&xit"),
                           QStringLiteral("Fechar a janela"));

    // A second name for the base form's menu, not a new menu.
    PopupMenu1 = contextMenu_;
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 =
        addMenuItem(QStringLiteral("Novo1"), cap("&Novo", "&Nuevo", "&New"), QKeySequence(Qt::Key_Insert));
    Altera1 = addMenuItem(QStringLiteral("Altera1"), cap("&Altera", "&Edita", "&Edit"),
                          QKeySequence(Qt::ALT | Qt::Key_Return));
    Exclui1 = addMenuItem(QStringLiteral("Exclui1"), cap("&Exclui", "&Borra", "&Delete"),
                          QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Filtro1 = addMenuItem(QStringLiteral("Filtro1"), cap("&Filtro", "&Filtro", "&Filter"),
                          QKeySequence(Qt::CTRL | Qt::Key_F));
    Imprime1 = addMenuItem(QStringLiteral("Imprime1"), cap("&Imprime", "&Imprime", "&Print"),
                           QKeySequence(Qt::CTRL | Qt::Key_P));
    Sair1 = addMenuItem(QStringLiteral("Sair1"), cap("&Sair", "&Salir", "E&xit"),
                        QKeySequence(Qt::ALT | Qt::Key_F4));
    // The keypad's Enter works like Return with Alt.
    Altera1->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});

    ui::onClicked(B_Novo, this, [this] { B_NovoClick(); });
    ui::onClicked(B_Altera, this, [this] { B_AlteraClick(); });
    ui::onClicked(B_Exclui, this, [this] { B_ExcluiClick(); });
    ui::onClicked(B_Localiza, this, [this] { B_LocalizaClick(); });
    ui::onClicked(B_Filtro, this, [this] { B_FiltroClick(); });
    ui::onClicked(B_Print, this, [this] { B_PrintClick(); });
    ui::onClicked(B_Sair, this, [this] { B_SairClick(); });
    ui::onTriggered(Novo1, this, [this] { Novo1Click(); });
    ui::onTriggered(Altera1, this, [this] { Altera1Click(); });
    ui::onTriggered(Exclui1, this, [this] { Exclui1Click(); });
    ui::onTriggered(Filtro1, this, [this] { Filtro1Click(); });
    ui::onTriggered(Imprime1, this, [this] { Imprime1Click(); });
    ui::onTriggered(Sair1, this, [this] { Sair1Click(); });
    FormCreate();
}

// The queries are children of this widget, so they still exist here; QObject deletes them later,
// in the base destructor.
TF_EntryGrid5::~TF_EntryGrid5() {
    FormDestroy();
}

void TF_EntryGrid5::FormCreate() {}

void TF_EntryGrid5::FormDestroy() {
    // The screen is going away: nothing may reach its handlers any more.
    MainTable->afterOpen = nullptr;
    MainTable->afterPost = nullptr;
    MainTable->afterDelete = nullptr;
    // This runs inside the destructor, where an escaping exception would end the program, so a
    // failed close is dropped.
    try {
        MainTable->close();
    } catch (...) {
    }
}

// The order counts. Closing and reopening the criteria empties them for a fresh showing; the
// rights must be known before the list opens, because the open event enables buttons from them;
// and the fetch mode has to be set before the open that uses it.
void TF_EntryGrid5::FormShow() {
    Q_Criterio_Filtro2->close();
    Q_Criterio_Filtro2->open();
    const Rights rights = readRights(MainTable->databaseName());
    noInsert_ = rights.noInsert;
    noUpdate_ = rights.noUpdate;
    noDelete_ = rights.noDelete;
    fetchOnDemand();
    MainTable->open();
    // Repeats what the open event does, which covers an override of MainTableAfterOpen that leaves
    // out the base call.
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::fetchOnDemand() {
    // The fields the deletion names as old values identify a row: pages follow the list's order
    // made unique by them. Without them, the list is fetched whole.
    QStringList keys;
    for (const QString& name : db::parseNamedParameters(UPD_MainTable->deleteSql.join('\n')).names)
        if (name.startsWith(QStringLiteral("OLD_"), Qt::CaseInsensitive))
            keys << name.mid(4);
    // A deletion with ID = :OLD_ID gives the key ID, as mid(4) drops the prefix, and the first
    // fetch is then 100 rows. Without such a parameter the size passed is 0. UPD_MainTable needs
    // its statement before the screen is shown.
    MainTable->setFetchOnDemand(keys.isEmpty() ? 0 : kFirstRows, keys);
}

// Never refuses the close. The confirmed criteria are dropped on the way out.
bool TF_EntryGrid5::closeQuery() {
    FormClose();
    return true;
}

void TF_EntryGrid5::FormClose() {
    Q_Criterio_Filtro2->close();
}

// Inserting depends on the right alone; changing, deleting and printing also need an open list
// with at least one row. isHidden is used because it reports an explicit hide, whereas isVisible
// would also be false before the window appears. The menu items copy the buttons' state, so they
// must come last.
void TF_EntryGrid5::Ativa_Desativa_Botoes() {
    B_Novo->setEnabled(!noInsert_);
    const bool hasRows = MainTable->isActive() && !MainTable->isEmpty();
    if (!B_Altera->isHidden())
        B_Altera->setEnabled(hasRows);
    if (!B_Print->isHidden())
        B_Print->setEnabled(hasRows);
    if (!B_Exclui->isHidden())
        B_Exclui->setEnabled(hasRows && !noDelete_);
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

// Plain Return or Enter moves on to the next grid column or control. The keypad modifier is masked
// out because the keypad's Enter carries it; with Alt or another modifier the key is left for the
// shortcuts.
void TF_EntryGrid5::FormKeyPress(QKeyEvent* key, bool& handled) {
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier))
        return;
    QWidget* focused = QApplication::focusWidget();
    if (isClassicGrid(focused))
        nextGridColumn(focused);
    else
        focusNextControl();
    handled = true;
}

// Esc is looked at only after FormKeyPress has declined the key, so an override can still give it
// a meaning.
bool TF_EntryGrid5::formKeyPress(QKeyEvent* key) {
    bool handled = false;
    FormKeyPress(key, handled);
    if (!handled && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
        return true; // a list screen is left with Sair (Alt+F4), not with Esc
    return handled;
}

// Losing the focus lets the current control finish its input before an override, which calls this
// first, starts to search.
void TF_EntryGrid5::B_LocalizaClick() {
    if (QWidget* w = focusWidget())
        w->clearFocus();
}

void TF_EntryGrid5::copyCriteria(db::Query& from, db::Query& to) {
    to.close();
    to.open();
    // An inactive source leaves the target open and empty.
    if (!from.isActive())
        return;
    from.first();
    while (!from.eof()) {
        // In the filter dialog's table this also fires the default values of a new row; the loop
        // below then overwrites them with the copied ones.
        to.append();
        for (int i = 0; i < from.fieldCount() && i < to.fieldCount(); ++i)
            to.fieldAt(i).setValue(from.fieldAt(i).value());
        to.post();
        from.next();
    }
}

// The dialog works on its own copy, so a cancelled edit leaves this screen's criteria alone.
// F_FiltroGlobal2 is a QPointer and turns null when the dialog is destroyed at the end.
void TF_EntryGrid5::B_FiltroClick() {
    auto dialog = std::make_unique<TF_FiltroGlobal2>(this);
    F_FiltroGlobal2 = dialog.get();
    if (!Q_Criterio_Filtro2->isActive())
        Q_Criterio_Filtro2->open();
    copyCriteria(*Q_Criterio_Filtro2, *dialog->Q_Criterio);
    dialog->Filtro(*MainTable);
    // OK is tested rather than the dialog's result, because accepted criteria can still be refused
    // by the trial in Filtro.
    if (dialog->OK)
        copyCriteria(*dialog->Q_Criterio, *Q_Criterio_Filtro2);
}

void TF_EntryGrid5::B_PrintClick() {
    // The plain table wins over the table view, and that over the banded view. With none set the
    // click is ignored, even the message below.
    ui::Grid* grid = Grid ? Grid : cxGridTV ? cxGridTV : cxGridBandTV;
    if (!grid)
        return;
    if (!listingReport()) {
        ui::messageDialog(QStringLiteral("A impressão da listagem ainda não está disponível nesta versão."),
                          QStringLiteral(".:: Informação ::."), ui::Icon::Information, ui::Button::Ok);
        return;
    }
    // One blank between the word and the caption, whichever language's text carries it.
    const QString listagem = IDS_0.text(ui::mainLanguageDispatcher().activeLanguage()).trimmed();
    listingReport()(*this, *grid, listagem + QLatin1Char(' ') + windowTitle());
}

void TF_EntryGrid5::CliqueTitulo(ui::Grid* grid, const QString& fieldName) {
    if (!grid || !grid->query())
        return;
    sortByColumn(*grid->query(), fieldName, QString(), SortStyle::List);
}

void TF_EntryGrid5::CliqueTituloCxGrid(ui::Grid* view, const QString& fieldName) {
    if (!view || !view->query())
        return;
    const bool ascending = view->sortIndicator(fieldName) == Qt::AscendingOrder;
    sortByColumn(*view->query(), fieldName,
                 Iif(ascending, QStringLiteral("DESC"), QStringLiteral("ASC")).toString(), SortStyle::List);
    // Set after the sort, so a sort that throws leaves the column showing the order still in
    // force.
    view->setSortIndicator(fieldName, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

} // namespace framework
