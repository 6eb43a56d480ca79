/*
 * Takes one row of a caller's dataset through a modal edit: an entry call stores the dataset, puts
 * the row into insert or edit mode and blocks until the screen closes, then drops a row still
 * being edited. Saves and deletions share one transaction helper that restores the screen's state
 * on failure. A read-only opening works by a snapshot: activation records and disables buttons,
 * actions and grids, and a later insert puts them back. Exit checks run from an event filter as
 * the focus moves, or by hand before a save or close. The save and cancel methods use MainTable
 * without a test, so an entry call must have set it.
 */
#include "framework/C_DetailGrid5.h"

#include "host/U_VORNA.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include <functional>

namespace framework {

namespace {

// Limit on the controls in one snapshot. Slot 0 comes on top: the loop stops once the count passes
// 512, that is at 513 entries.
constexpr int kMaxSavedObjects = 512;

QString confirmationCaption() {
    return QStringLiteral(".:: Confirmação ::.");
}

// Forwards the events of the watched edits; never filters them out.
class ExitWatcher : public QObject {
public:
    ExitWatcher(std::function<void(QObject*, QEvent*)> onEvent, QObject* parent)
        : QObject(parent)
        , onEvent_(std::move(onEvent)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        onEvent_(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> onEvent_;
};

// The keys of a line grid's menu (Ins, Enter, Ctrl+Del) and Esc, which cancels a line edit.
bool isLineGridKey(const QKeyEvent* key) {
    // The keypad flag is masked out so that Enter, Ins and Del on the numeric keypad count like
    // the main keys.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return mods == Qt::NoModifier;
    case Qt::Key_Delete:
        return mods == Qt::ControlModifier;
    default:
        return false;
    }
}

} // namespace

const ui::Caption TF_DetailGrid5::IDS_0{QStringLiteral("Deseja excluir registro?"),
                                        QStringLiteral("Desea borrar el registro?"),
                                        QStringLiteral("Do you delete record?")};
const ui::Caption TF_DetailGrid5::IDS_1{QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                                        QStringLiteral("Desea gravar el registro?"),
                                        QStringLiteral("Do you save record?")};

TF_DetailGrid5::TF_DetailGrid5(QWidget* parent)
    : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_DetailGrid5"));
    setWindowTitle(QStringLiteral("F_DetailGrid5"));
    setKeyPreview(true);
    exitWatcher_ = new ExitWatcher([this](QObject* w, QEvent* e) { exitEvent(w, e); }, this);

    const ui::Caption novo{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")};
    const ui::Caption grava{QStringLiteral("&Grava")};
    const ui::Caption sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
    B_Novo = addToolButton(QStringLiteral("B_Novo"), novo, QStringLiteral("Gravar e inserir um registro"));
    B_Grava = addToolButton(QStringLiteral("B_Grava"), grava, QStringLiteral("Gravar e fechar a tela"));
    B_Sair = addToolButton(QStringLiteral("B_Sair"), sair, QStringLiteral("Fechar a janela"));

    PopupMenu1 = contextMenu_;
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = addMenuItem(QStringLiteral("Novo1"), novo, QKeySequence(Qt::Key_Insert));
    Grava1 = addMenuItem(QStringLiteral("Grava1"), grava, QKeySequence(Qt::CTRL | Qt::Key_S));
    PopupMenu1->addSeparator();
    Sair1 = addMenuItem(QStringLiteral("Sair1"), sair, QKeySequence(Qt::Key_Escape));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    auto gridItem = [this](const char* name, const ui::Caption& caption, const QKeySequence& key) {
        auto* a = new QAction(PopupMenu2);
        a->setObjectName(QString::fromLatin1(name));
        ui::bindAction(a, caption);
        a->setShortcut(key);
        // Limits each key to a widget that carries the action and has the focus; Adiciona1 shares
        // Ins with Novo1.
        a->setShortcutContext(Qt::WidgetShortcut);
        PopupMenu2->addAction(a);
        return a;
    };
    Adiciona1 = gridItem("Adiciona1",
                         {QStringLiteral("&Adiciona"), QStringLiteral("&Añade"), QStringLiteral("&Adds")},
                         QKeySequence(Qt::Key_Insert));
    Modifica1 = gridItem("Modifica1", {QStringLiteral("&Modifica")}, QKeySequence(Qt::Key_Return));
    Exclui1 =
        gridItem("Exclui1", {QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")},
                 QKeySequence(Qt::CTRL | Qt::Key_Delete));

    ui::onClicked(B_Novo, this, [this] { B_NovoClick(); });
    ui::onClicked(B_Grava, this, [this] { B_GravaClick(); });
    ui::onClicked(B_Sair, this, [this] { B_SairClick(); });
    ui::onTriggered(Novo1, this, [this] { Novo1Click(); });
    ui::onTriggered(Grava1, this, [this] { Grava1Click(); });
    ui::onTriggered(Sair1, this, [this] { Sair1Click(); });
    // Runs before the body of a derived constructor, so callbacks and a FirstTabField set there
    // replace these defaults.
    FormCreate();
}

TF_DetailGrid5::~TF_DetailGrid5() {
    for (auto& [object, binding] : exitHandlers_) {
        // The base destructor deletes the child edits after this class's map is gone. A connection
        // left in place would then erase from a dead map, and here it could change the map during
        // the loop.
        QObject::disconnect(binding.destroyed);
        object->removeEventFilter(exitWatcher_);
    }
    exitHandlers_.clear();
}

void TF_DetailGrid5::FormCreate() {
    OnCommit = [](std::uint8_t) {};
    OnCancel = [] {};
    // This is null when nothing has the focus yet; FormShow then leaves the focus alone.
    FirstTabField = focusWidget();
}

// ---------------------------------------------------------------- showing

void TF_DetailGrid5::showHandlers() {
    // The flag is tested before FormActivate, which clears it when it takes a snapshot, so the
    // opening that turns the screen read-only still runs its FormShow.
    if (showHandlerSet_)
        FormShow();
    FormActivate();
}

bool TF_DetailGrid5::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        ui::dispatch([this] { FormActivate(); });
    return TF_Global_Form5::event(e);
}

void TF_DetailGrid5::FormShow() {
    if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->isVisible() &&
        FirstTabField->focusPolicy() != Qt::NoFocus)
        FirstTabField->setFocus();
}

void TF_DetailGrid5::FormActivate() {
    // Activation comes again each time the window regains it. The flag is cleared once the
    // snapshot is taken, otherwise a second pass would record the disabled states as the original
    // ones.
    if (!SaveObjectsNow)
        return;
    // A view over a view: the states saved by the first one are the screen's own, keep them.
    if (SavedObjectsCount > 0) {
        restoreSavedObjects();
        SaveObjectsNow = true;
    }
    raise();
    activateWindow();
    SavedObjects.clear();
    // Slot 0 is a placeholder with a null object: it stands for the show handler, whose state is
    // kept in savedShowHandler_. Controls therefore start at slot 1, and the count starts at 1.
    SavedObjects.push_back(TSavedObject{});
    savedShowHandler_ = showHandlerSet_;
    showHandlerSet_ = false;
    SavedObjectsCount = 1;
    const QList<QObject*> children = findChildren<QObject*>();
    for (QObject* o : children) {
        if (SavedObjectsCount > kMaxSavedObjects)
            break;
        TSavedObject saved;
        saved.SavedObject = o;
        // The exact class is compared, so a subclass of QToolButton matches no branch and is left
        // as it is.
        if (auto* b = qobject_cast<QToolButton*>(o); b && b->metaObject() == &QToolButton::staticMetaObject) {
            // The exit button, like Sair1 below, stays enabled so that a read-only screen can
            // still be closed.
            if (b == B_Sair)
                continue;
            saved.SavedClass = QStringLiteral("TSpeedButton");
            saved.Enabled = b->isEnabled();
            b->setEnabled(false);
        } else if (auto* a = qobject_cast<QAction*>(o); a && !a->menu() && !a->isSeparator()) {
            if (a == Sair1)
                continue;
            saved.SavedClass = QStringLiteral("TMenuItem");
            saved.Enabled = a->isEnabled();
            a->setEnabled(false);
        } else if (auto* grid = qobject_cast<ui::Grid*>(o)) {
            saved.SavedClass = QStringLiteral("TcxGrid");
            // A grid without a model counts as read-only and is restored as not editable.
            saved.ReadOnly = !grid->model() || !grid->model()->editable();
            grid->setEditable(false);
        } else if (auto* g = qobject_cast<QAbstractItemView*>(o); g && !isDataGrid(g)) {
            saved.SavedClass = QStringLiteral("TDBGrid");
            // The whole trigger combination is kept, since a yes or no could not bring back, say,
            // double click plus edit key.
            saved.editTriggers = int(g->editTriggers());
            saved.ReadOnly = g->editTriggers() == QAbstractItemView::NoEditTriggers;
            g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        } else {
            continue;
        }
        SavedObjects.push_back(saved);
        ++SavedObjectsCount;
    }
    SaveObjectsNow = false;
}

// Undoes the snapshot of FormActivate and empties it. With no snapshot the loop does nothing and
// just the pending request is cleared. The static casts rely on SavedClass, which was set only
// after a matching qobject_cast.
void TF_DetailGrid5::restoreSavedObjects() {
    for (int i = 0; i < SavedObjectsCount && i < int(SavedObjects.size()); ++i) {
        const TSavedObject& s = SavedObjects[size_t(i)];
        if (i == 0) {
            showHandlerSet_ = savedShowHandler_;
            continue;
        }
        // The control was deleted since the snapshot, which made its QPointer null.
        if (!s.SavedObject)
            continue;
        if (s.SavedClass == QLatin1String("TSpeedButton"))
            static_cast<QToolButton*>(s.SavedObject.data())->setEnabled(s.Enabled);
        else if (s.SavedClass == QLatin1String("TMenuItem"))
            static_cast<QAction*>(s.SavedObject.data())->setEnabled(s.Enabled);
        else if (s.SavedClass == QLatin1String("TcxGrid"))
            static_cast<ui::Grid*>(s.SavedObject.data())->setEditable(!s.ReadOnly);
        else if (s.SavedClass == QLatin1String("TDBGrid"))
            static_cast<QAbstractItemView*>(s.SavedObject.data())
                ->setEditTriggers(QAbstractItemView::EditTriggers(s.editTriggers));
    }
    SavedObjects.clear();
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
}

// ---------------------------------------------------------------- opening

void TF_DetailGrid5::readRights() {
    // The namespace is needed because this member hides the free function of the same name.
    const Rights r = framework::readRights(MainTable->databaseName());
    NO_Insert = r.noInsert;
    NO_Update = r.noUpdate;
    NO_Delete = r.noDelete;
}

int TF_DetailGrid5::execScreen() {
    return ui::execModal(*this);
}

void TF_DetailGrid5::cancelPendingRow() {
    // A row can still be in insert or edit mode when the modal loop ends, for instance after a
    // close without saving; the caller's list must not get its dataset back in mid-edit.
    if (MainTable && MainTable->isEditing())
        MainTable->cancel();
}

void TF_DetailGrid5::NovoRegistro(db::Query& MTable) {
    MainTable = &MTable;
    readRights();
    // Lifts an earlier read-only view before the new row is started. MainTable has to be set
    // before readRights, which takes the database name from it.
    restoreSavedObjects();
    Novo();
    execScreen();
    cancelPendingRow();
}

void TF_DetailGrid5::AlteraRegistro(db::Query& MTable) {
    MainTable = &MTable;
    readRights();
    // A snapshot still held means that an earlier read-only opening took the show handler away; it
    // is put back so that FormShow runs for this row too.
    if (!showHandlerSet_ && SavedObjectsCount > 0)
        showHandlerSet_ = savedShowHandler_;
    // Without the update right the screen opens read-only: the flag makes FormActivate take its
    // snapshot when the screen is shown.
    SaveObjectsNow = NO_Update;
    Altera();
    execScreen();
    cancelPendingRow();
}

void TF_DetailGrid5::ConsultaRegistro(db::Query& MTable) {
    MainTable = &MTable;
    // The row is shown without entering edit mode, with the four save and new controls off during
    // the modal loop. Their earlier states are put back rather than plain true, so one that was
    // already disabled stays disabled.
    const bool grava = B_Grava->isEnabled(), novo = B_Novo->isEnabled();
    const bool grava1 = Grava1->isEnabled(), novo1 = Novo1->isEnabled();
    B_Grava->setEnabled(false);
    B_Novo->setEnabled(false);
    Grava1->setEnabled(false);
    Novo1->setEnabled(false);
    execScreen();
    B_Grava->setEnabled(grava);
    B_Novo->setEnabled(novo);
    Grava1->setEnabled(grava1);
    Novo1->setEnabled(novo1);
}

void TF_DetailGrid5::Novo() {
    MainTable->insert();
}

void TF_DetailGrid5::Altera() {
    MainTable->edit();
}

void TF_DetailGrid5::Cancela() {
    MainTable->cancelUpdates();
}

// ---------------------------------------------------------------- saving

namespace {

// One save: joins a transaction the caller holds (behind a savepoint) or runs in its own; on any
// failure `undo` puts the screen back (its own failure is ignored) and the error goes on.
void saveTransaction(db::Database& database, const std::function<void()>& step,
                     const std::function<void()>& undo) {
    try {
        // The scope lives inside the try block, so on an exception it is destroyed, uncommitted,
        // before the handler calls undo: the screen is put back after the database work has ended.
        db::TransactionScope save(database);
        step();
        save.commit();
    } catch (...) {
        try {
            undo();
        } catch (...) {
        }
        // The inner handler has finished by now, so this rethrows the error of the save and not
        // one from undo.
        throw;
    }
}

} // namespace

void TF_DetailGrid5::Grava() {
    saveTransaction(
        MainTable->database(),
        [this] {
            // The order matters: posting moves the typed values into the row, applying sends the
            // cached rows to the database, and OnCommit then works in the same transaction with
            // the row already written.
            if (MainTable->isEditing())
                MainTable->post();
            MainTable->applyUpdates();
            if (OnCommit)
                OnCommit(0);
        },
        [this] {
            // The row goes back to edit mode so that the user can correct it.
            if (MainTable->isActive() && !MainTable->isEmpty())
                MainTable->edit();
        });
    // Reached only after the commit, since saveTransaction rethrows. After a failure the cached
    // changes are not marked as done and can be saved again.
    MainTable->commitUpdates();
}

void TF_DetailGrid5::ExcluiRegistro(db::Query& MTable, bool Pergunta, int Retorno) {
    // When the question is asked, its answer replaces the Retorno passed in; No is the default
    // button, so a hasty Enter deletes nothing.
    if (Pergunta)
        Retorno = ui::modalResult(ui::messageDialog(IDS_0.text(ui::mainLanguageDispatcher().activeLanguage()),
                                                    confirmationCaption(), ui::Icon::Question,
                                                    ui::Button::Yes | ui::Button::No, ui::Button::No));
    if (Retorno != ui::modalResult(ui::Button::Yes))
        return;
    // Set only after a Yes, so a refused deletion leaves the former MainTable in place.
    MainTable = &MTable;
    // An exception here ends the deletion before a transaction exists, and Cancela is not called.
    if (AntesDeExcluir)
        AntesDeExcluir();
    saveTransaction(
        MainTable->database(),
        [this] {
            MainTable->remove();
            MainTable->applyUpdates();
            if (OnCommit)
                OnCommit(1);
        },
        [this] { Cancela(); });
    MainTable->commitUpdates();
}

// ---------------------------------------------------------------- exit checks

void TF_DetailGrid5::setOnExit(QWidget* edit, ExitHandler handler) {
    if (!edit)
        return;
    // A second call for the same edit only replaces the handler; the event filter and the
    // destroyed connection are installed once.
    auto it = exitHandlers_.find(edit);
    if (it == exitHandlers_.end()) {
        edit->installEventFilter(exitWatcher_);
        it = exitHandlers_.emplace(edit, ExitBinding{}).first;
        // Removes the entry with its edit, so the map holds no dangling key. The pointer serves
        // only as a key, as the widget part is already destroyed when the signal comes.
        it->second.destroyed =
            connect(edit, &QObject::destroyed, this, [this](QObject* o) { exitHandlers_.erase(o); });
    }
    it->second.handler = std::move(handler);
    it->second.attached = true;
}

void TF_DetailGrid5::exitEvent(QObject* watched, QEvent* e) {
    // Focus leaving a control inside the screen (not the window losing activation) is an exit.
    if (e->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
        // A check that takes the focus back makes the control it leaves lose it: that is no exit.
        auto it = exitHandlers_.find(watched);
        if (!runningExit_ && it != exitHandlers_.end() && it->second.attached && it->second.handler) {
            // The handler is copied because it may call setOnExit or delete the edit, which would
            // change or erase the entry while it runs.
            auto handler = it->second.handler;
            runningExit_ = true;
            ui::dispatch([&] { handler(static_cast<QWidget*>(watched)); });
            runningExit_ = false;
        }
    }
}

bool TF_DetailGrid5::eventFilter(QObject* watched, QEvent* e) {
    // The keys of a line grid belong to its menu, before the screen's own shortcuts (Ins, Esc).
    if (e->type() == QEvent::ShortcutOverride && watched == QApplication::focusWidget() &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this &&
        isLineGridKey(static_cast<QKeyEvent*>(e))) {
        ui::Grid* grid = focusedLineGrid();
        // Esc is the grid's only while a line is being edited; otherwise it leaves the screen.
        const bool ours = grid && (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape ||
                                   (grid->query() && grid->query()->isEditing()));
        if (ours) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press
            // instead of firing a shortcut. The press can then reach lineGridKey through
            // formKeyPress.
            e->accept();
            return true;
        }
    }
    return TF_Global_Form5::eventFilter(watched, e);
}

ui::Grid* TF_DetailGrid5::focusedLineGrid() const {
    // The focus may sit on the grid's view or deep in a cell editor, so the search climbs the
    // parents. The innermost grid decides: if it carries none of the three actions the result is
    // nullptr, even inside another grid.
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
        if (auto* grid = qobject_cast<ui::Grid*>(w))
            return grid->actions().contains(Adiciona1) || grid->actions().contains(Modifica1) ||
                           grid->actions().contains(Exclui1)
                       ? grid
                       : nullptr;
    return nullptr;
}

namespace {

// The open cell editor of a grid's view (the focused control inside it), or nullptr.
QWidget* openCellEditor(ui::Grid* grid) {
    QWidget* f = QApplication::focusWidget();
    QAbstractItemView* view = grid ? grid->view() : nullptr;
    if (!view || !f || f == view || !view->isAncestorOf(f))
        return nullptr;
    // The focus can be on a child of the editor, such as the text box in an editable combo box.
    // The climb stops at the direct child of the viewport, which is the editor the delegate knows.
    for (QWidget* w = f; w && w != view; w = w->parentWidget())
        if (w->parentWidget() == view->viewport())
            return w;
    return nullptr;
}

} // namespace

bool TF_DetailGrid5::commitGridEditor() {
    ui::Grid* grid = focusedLineGrid();
    QWidget* editor = openCellEditor(grid);
    // With no open editor there is nothing that could be refused, so this counts as success.
    if (!editor)
        return true;
    QAbstractItemView* view = grid->view();
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(view->currentIndex());
    // commitData can post the line and reload the grid, which may delete the editor; the QPointer
    // turns null in that case.
    QPointer<QWidget> aberto = editor;
    emit delegate->commitData(editor);
    // A reload during the post may have closed it already.
    if (aberto && aberto->isVisible())
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    view->setFocus();
    // A dataset still in edit mode after the hand-over means the post did not go through.
    return !(grid->query() && grid->query()->isEditing());
}

bool TF_DetailGrid5::lineGridKey(QKeyEvent* key) {
    // A true result means the key is used up, even where its menu item is disabled; false lets
    // formKeyPress go on to FormKeyPress.
    if (!isLineGridKey(key))
        return false;
    ui::Grid* grid = focusedLineGrid();
    if (!grid)
        return false;
    QWidget* editor = openCellEditor(grid);
    db::Query* query = grid->query();
    switch (key->key()) {
    case Qt::Key_Escape:
        // Cancels the line being added or changed: the dataset gives the line back as it was.
        if (editor) {
            // RevertModelCache closes the editor without committing its text. This comes before
            // the dataset's cancel, so the typed value cannot get into the line.
            QAbstractItemView* view = grid->view();
            emit view->itemDelegateForIndex(view->currentIndex())
                ->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            view->setFocus();
        }
        if (query && query->isEditing()) {
            query->cancel();
            grid->setEditable(false);
            return true;
        }
        // Esc that merely closed an editor is used up; with neither an editor nor a line in edit
        // it is passed on and can leave the screen.
        return editor != nullptr;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In an open cell, Enter hands the value over (the line is posted).
        if (editor) {
            commitGridEditor();
            return true;
        }
        if (Modifica1->isEnabled())
            Modifica1->trigger();
        return true;
    case Qt::Key_Insert:
        // While a cell is open, Ins and Ctrl+Del are swallowed without effect, so no line is added
        // or deleted in the middle of an edit.
        if (!editor && Adiciona1->isEnabled())
            Adiciona1->trigger();
        return true;
    // Only Ctrl+Del gets here, as isLineGridKey has turned away the keys without a case above.
    default:
        if (!editor && Exclui1->isEnabled())
            Exclui1->trigger();
        return true;
    }
}

// Makes the focused control hand over its text and runs its exit check once, without the user
// leaving it. The check is detached first, so the focus-out caused here does not run it through
// exitEvent, and is then called directly.
void TF_DetailGrid5::ExecutaOnExit() {
    QPointer<QWidget> focused = focusWidget();
    ExitHandler detached;
    auto it = focused ? exitHandlers_.find(focused.data()) : exitHandlers_.end();
    if (it != exitHandlers_.end()) {
        detached = it->second.handler;
        it->second.attached = false;
    }
    // A destructor does the clean-up so that a check that throws is also reattached and its
    // control gets the focus back. The entry is looked up anew because it may have been erased
    // meanwhile, and a deleted control is skipped.
    struct Restore {
        TF_DetailGrid5* self;
        QPointer<QWidget>& control;
        bool reattach;
        ~Restore() {
            if (!control)
                return;
            if (reattach)
                if (auto i = self->exitHandlers_.find(control.data()); i != self->exitHandlers_.end())
                    i->second.attached = true;
            if (control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
                control->setFocus();
        }
    } restore{this, focused, it != exitHandlers_.end()};
    if (focused) {
        // Must be read before clearFocus, after which the answer would be no in either case.
        const bool realFocus = QApplication::focusWidget() == focused.data();
        focused->clearFocus();
        // An inactive window sends no focus-out: let the control hand its text over anyway.
        if (!realFocus && focused) {
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(focused, &out);
        }
    }
    if (detached && focused) {
        // Focus changes made by the check itself must not start other checks; the guard below
        // resets the flag even when the check throws.
        runningExit_ = true;
        struct Fim {
            bool& b;
            ~Fim() { b = false; }
        } fim{runningExit_};
        // Called without ui::dispatch, so an exception goes up to the caller and stops the save
        // that would follow.
        detached(focused);
    }
}

// ---------------------------------------------------------------- closing

bool TF_DetailGrid5::closeQuery() {
    bool keepOpen = false;
    FormClose(keepOpen);
    return !keepOpen;
}

void TF_DetailGrid5::FormClose(bool& keepOpen) {
    // With no dataset or no update right there is nothing to save, so the screen closes without a
    // question.
    if (!MainTable || NO_Update)
        return;
    // Comes before the test for changes, because the text still in the focused control may be the
    // only change.
    if (MainTable->isEditing())
        ExecutaOnExit();
    // A dataset without cached updates brings no question; a row left in edit mode is then dropped
    // by cancelPendingRow once the modal loop ends.
    if (!MainTable->cachedUpdates() || !(MainTable->updatesPending() || RegistroAlterado(MainTable)))
        return;
    const ui::Button answer = ui::messageDialog(
        IDS_1.text(ui::mainLanguageDispatcher().activeLanguage()), confirmationCaption(), ui::Icon::Question,
        ui::Button::Yes | ui::Button::No | ui::Button::Cancel, ui::Button::Yes);
    if (answer == ui::Button::Yes)
        Grava(); // a failure is shown and keeps the screen open
    else if (answer == ui::Button::No)
        Cancela();
    else
        keepOpen = true;
}

// ---------------------------------------------------------------- buttons and keys

void TF_DetailGrid5::B_GravaClick() {
    // An exception from the exit check or the save skips close(), so the screen stays open on the
    // same row.
    ExecutaOnExit();
    Grava();
    close();
}

void TF_DetailGrid5::B_NovoClick() {
    ExecutaOnExit();
    Grava();
    Novo();
    // The screen is already open and gets no new show event, so FormShow is called by hand to put
    // the focus on the first field for the next row.
    if (showHandlerSet_)
        FormShow();
}

void TF_DetailGrid5::FormKeyPress(QKeyEvent* key, bool& handled) {
    // A plain Enter moves on like Tab: to the next column in a classic grid, otherwise to the next
    // control. With Shift, Ctrl or Alt, or in a multi-line text, the key keeps its usual meaning.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier))
        return;
    QWidget* focused = QApplication::focusWidget();
    if (isClassicGrid(focused)) {
        nextGridColumn(focused);
        handled = true;
    } else if (!isMultiLineText(focused)) {
        focusNextControl();
        handled = true;
    }
}

bool TF_DetailGrid5::formKeyPress(QKeyEvent* key) {
    // The line grid comes first: there Enter changes the line or hands over the open cell, and
    // must not also move the focus.
    if (lineGridKey(key))
        return true;
    bool handled = false;
    FormKeyPress(key, handled);
    return handled;
}

void TF_DetailGrid5::CliqueTitulo(ui::Grid* grid, const QString& fieldName) {
    if (!grid || !grid->query())
        return;
    sortByColumn(*grid->query(), fieldName, QString(), SortStyle::Consultation);
}

} // namespace framework
