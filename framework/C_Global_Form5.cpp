/*
 * Holds the SQL, typed-text and grid helpers that screens share, and the dialog base they derive
 * from. Sorting goes through columnIdentifier, so only a real column of the open query enters the
 * statement, and then rewrites the marked tail of the text and re-opens it. The dialog base sends
 * closing through done and closeQuery, and keys through formKeyPress, either previewed by an
 * application-wide event filter or passed up by the controls. Overridable handlers are called
 * inside ui::dispatch, which keeps their exceptions out of Qt's event code.
 */
#include "framework/C_Global_Form5.h"

#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Look.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace framework {

int lastLineContaining(const QStringList& lines, const QString& text) {
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

QStringList serverColumnNames(db::Query& query) {
    QStringList names;
    for (int i = 0; i < query.fieldCount(); ++i)
        names << query.fieldAt(i).originName();
    return names;
}

// A closed query throws just like an unknown name, so the identifier must be fetched before the
// query is closed.
QString columnIdentifier(db::Query& query, const QString& fieldName) {
    const db::Field* f = query.isActive() ? query.findField(fieldName.trimmed()) : nullptr;
    if (!f)
        throw core::Error(QStringLiteral("Campo '%1' não encontrado.").arg(fieldName.trimmed()));
    return db::quoteIdentifier(f->originName());
}

void sortByColumn(db::Query& query, const QString& fieldName, const QString& direction, SortStyle style) {
    WaitCursor wait;
    // Resolved first, while the query is still open: an unknown field throws here and leaves both
    // the text and the open rows as they were.
    const QString column = columnIdentifier(query, fieldName);
    QStringList sql = query.sql();
    const bool hasWhere = sql.join('\n').contains(kWhereMarker);
    const int order = lastLineContaining(sql, kOrderByMarker);
    const bool orderFound = order > 0;
    if (orderFound)
        sql = sql.mid(0, order);
    // hasWhere was read before the cut, so it describes the whole former text, not just the lines
    // that were kept.
    if (style == SortStyle::List ? !hasWhere : !orderFound)
        sql << kWhereMarker;
    sql << kOrderByMarker;
    QString line = QStringLiteral("ORDER BY ") + column;
    if (!direction.isEmpty())
        line += QLatin1Char(' ') + direction;
    sql << line;
    query.close();
    query.setSql(sql);
    query.open();
}

Rights readRights(const QString& databaseName) {
    db::Query q(databaseName);
    q.setSql(QStringList{QStringLiteral("SELECT coalesce(vorna_pkg_vorna.get_no_insert(),0) no_insert, "
                                        "coalesce(vorna_pkg_vorna.get_no_update(),0) no_update, "
                                        "coalesce(vorna_pkg_vorna.get_no_delete(),0) no_delete")});
    q.setPrepared(true);
    q.open();
    Rights r;
    // Only the value 1 takes a right away; the coalesce in the statement turns a null into 0,
    // which leaves the right in place.
    r.noInsert = q.field(QStringLiteral("NO_INSERT")).asInteger() == 1;
    r.noUpdate = q.field(QStringLiteral("NO_UPDATE")).asInteger() == 1;
    r.noDelete = q.field(QStringLiteral("NO_DELETE")).asInteger() == 1;
    return r;
}

// Qt stacks override cursors, so nested waits work as long as each constructor is matched by one
// destructor; the cursor returns to normal after the outermost one.
WaitCursor::WaitCursor() {
    if (qApp)
        QApplication::setOverrideCursor(Qt::BusyCursor);
}

WaitCursor::~WaitCursor() {
    if (qApp)
        QApplication::restoreOverrideCursor();
}

// Members are destroyed in reverse order, so the progress window goes away before the busy cursor
// is restored. The parent is a QPointer because it may be gone by the time the window is created.
struct LongWorkProgress::Impl {
    WaitCursor cursor;
    db::Connection* connection = nullptr;
    std::function<void()> previous;
    QElapsedTimer started;
    QPointer<QWidget> parent;
    QString text;
    int after = 1000;
    std::unique_ptr<QProgressDialog> window;
    bool shown = false;

    // Called repeatedly by the connection while a statement runs. Time counts from the
    // construction of LongWorkProgress, not from the start of a statement, so several short
    // statements can add up to the delay. With 1000, a call at 400 ms does nothing and one at 1200
    // ms opens the window.
    void waiting() {
        if (!window && started.elapsed() >= after) {
            window = std::make_unique<QProgressDialog>(text, QString(), 0, 0, parent);
            window->setWindowTitle(QStringLiteral("Aguarde"));
            window->setCancelButton(nullptr);
            window->setWindowModality(Qt::ApplicationModal);
            window->setMinimumDuration(0);
            window->show();
            shown = true;
        }
        // Lets the window repaint during the wait. User input is held back, so a click cannot
        // start other work while the statement is still running.
        if (window)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
};

LongWorkProgress::LongWorkProgress(QWidget* parent, const QString& text, int after,
                                   const QString& databaseName)
    : d_(std::make_unique<Impl>()) {
    d_->parent = parent;
    d_->text = text;
    d_->after = after;
    d_->started.start();
    // Without a connected database of that name no hook is installed, and the object only shows
    // the busy cursor.
    if (db::Database* base = db::Database::find(databaseName); base && base->connected()) {
        d_->connection = &base->connection();
        // The earlier hook is kept for the destructor and is not called meanwhile. Nested objects
        // on one connection must therefore end in reverse order, or an outdated hook would be put
        // back.
        d_->previous = d_->connection->whileWaiting;
        d_->connection->whileWaiting = [impl = d_.get()] { impl->waiting(); };
    }
}

// The hook holds a raw pointer to the Impl, so it has to be replaced here, before d_ is destroyed.
LongWorkProgress::~LongWorkProgress() {
    if (d_->connection)
        d_->connection->whileWaiting = d_->previous;
}

bool LongWorkProgress::shown() const {
    return d_->shown;
}

bool isNumericField(db::FieldType type) {
    return type == db::FieldType::Integer || type == db::FieldType::LargeInt || type == db::FieldType::Float;
}

bool isDateField(db::FieldType type) {
    return type == db::FieldType::Date || type == db::FieldType::DateTime;
}

// The column text is inserted into the SQL as it stands, so callers must pass a ready identifier,
// such as the result of columnIdentifier.
QString displayTextExpression(const QString& column, db::FieldType type) {
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::LargeInt:
        return QStringLiteral("CAST(%1 AS text)").arg(column);
    // trim_scale drops the trailing zeros and replace swaps the decimal point: 2.50 becomes 2.5
    // and then 2,5.
    case db::FieldType::Float:
        return QStringLiteral("replace(CAST(trim_scale(CAST(%1 AS numeric)) AS text), '.', ',')").arg(column);
    case db::FieldType::Date:
        return QStringLiteral("to_char(%1, 'DD/MM/YYYY')").arg(column);
    case db::FieldType::DateTime:
        return QStringLiteral("to_char(%1, CASE WHEN CAST(%1 AS time) = time '00:00' THEN 'DD/MM/YYYY' "
                              "ELSE 'DD/MM/YYYY HH24:MI:SS' END)")
            .arg(column);
    default:
        return QStringLiteral("CAST(%1 AS text)").arg(column);
    }
}

std::optional<QString> typedNumber(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // The screens' locale is tried first, so a text that both locales accept gets the reading the
    // user sees on screen; plain notation is only the fallback.
    double d = core::displayLocale().toDouble(t, &ok);
    if (!ok)
        d = QLocale::c().toDouble(t, &ok);
    // Texts such as "inf" or "nan" can parse as numbers, so the finite check turns them away.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    // The C locale writes a decimal point and no grouping, so 1234.5 gives "1234.5". Fifteen
    // significant digits are kept; longer input is rounded, and very large values come out with an
    // exponent.
    return QLocale::c().toString(d, 'g', 15);
}

TypedDate typedDate(const QString& text) {
    TypedDate d;
    d.value = core::parseDateTime(text);
    // The colon is the sign of a typed time: a valid text without one counts as a date only, even
    // though the value itself carries a time part.
    d.dateOnly = d.value.isValid() && !text.contains(QLatin1Char(':'));
    return d;
}

QString escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped too, otherwise a typed one would change the meaning of the
        // character after it. For example, 10%_a becomes 10\%\_a.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Walks up the parents because the focused widget can be a view inside the ui::Grid rather than
// the grid itself.
bool isDataGrid(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const ui::Grid*>(w))
            return true;
    return false;
}

bool isClassicGrid(const QWidget* w) {
    return qobject_cast<const QTableView*>(w) != nullptr && !isDataGrid(w);
}

bool isMultiLineText(const QWidget* w) {
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

void nextGridColumn(QWidget* grid) {
    auto* view = qobject_cast<QAbstractItemView*>(grid);
    if (!view || !view->model())
        return;
    const QAbstractItemModel* m = view->model();
    QModelIndex cur = view->currentIndex();
    // With no current cell the move starts at row 0, column 0; an empty model returns just below
    // without any change.
    const int row = cur.isValid() ? cur.row() : 0;
    const int cols = m->columnCount(cur.parent());
    if (cols <= 0 || m->rowCount(cur.parent()) <= 0)
        return;
    int col = cur.isValid() ? cur.column() + 1 : 0;
    // Hidden columns are skipped; past the last one the first visible column is taken.
    auto* table = qobject_cast<QTableView*>(view);
    for (int tries = 0; tries < cols; ++tries, ++col) {
        if (col >= cols)
            col = 0;
        if (!table || !table->isColumnHidden(col))
            break;
    }
    // If every column is hidden the loop can end with col equal to cols, and the modulo brings it
    // back into range: with 3 columns, 3 becomes 0.
    view->setCurrentIndex(m->index(row, col % cols, cur.parent()));
}

// ---------------------------------------------------------------- TF_Global_Form5

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setSizeGripEnabled(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette pal = Panel_ToolBar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(pal);
    Panel_ToolBar->setMinimumHeight(37);
    auto* bar = new QVBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    Panel_TopToolBar = new QWidget(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(5);
    bar->addWidget(Panel_TopToolBar);

    ToolBar1 = new QWidget(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    toolBarLayout_ = new QHBoxLayout(ToolBar1);
    toolBarLayout_->setContentsMargins(2, 0, 2, 0);
    toolBarLayout_->setSpacing(1);
    // This stretch stays the last item of the bar and pushes the buttons to the left;
    // addToolButton relies on it.
    toolBarLayout_->addStretch(1);
    bar->addWidget(ToolBar1);

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(Bevel_Panel);
    outer->addWidget(Panel_ToolBar);

    ClientArea = new QWidget(this);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientLayout = new QVBoxLayout(ClientArea);
    ClientLayout->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(ClientArea, 1);

    contextMenu_ = new QMenu(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    ui::useStateLook(this);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { contextMenu_->popup(mapToGlobal(pos)); });
}

TF_Global_Form5::~TF_Global_Form5() {
    if (keyPreview_ && qApp)
        qApp->removeEventFilter(this);
}

QToolButton* TF_Global_Form5::addToolButton(const QString& objectName, const ui::Caption& caption,
                                            const QString& hint) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // As wide as its caption needs, never narrower than the classic 65 pixels.
    b->setMinimumWidth(65);
    b->setFixedHeight(26);
    // A click leaves the focus in the control being edited, so that control sees no focus-out when
    // a toolbar button is pressed.
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    QPalette pal = b->palette();
    // Navy while enabled; a disabled button keeps the greyed text of the style.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(pal);
    b->setToolTip(hint);
    ui::bindText(b, caption);
    // Inserted just before the closing stretch, so buttons appear in the order they were added.
    toolBarLayout_->insertWidget(toolBarLayout_->count() - 1, b);
    return b;
}

QAction* TF_Global_Form5::addMenuItem(const QString& objectName, const ui::Caption& caption,
                                      const QKeySequence& shortcut) {
    auto* a = new QAction(this);
    a->setObjectName(objectName);
    ui::bindAction(a, caption);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    contextMenu_->addAction(a);
    // Also added to the form itself, which is what makes the shortcut work while the context menu
    // is closed.
    addAction(a);
    return a;
}

// QDialog's accept and reject, and the closing of a visible window, arrive here. closing_ ignores
// a second request made while closeQuery is still running, for example from a message it shows.
void TF_Global_Form5::done(int result) {
    if (closing_)
        return;
    closing_ = true;
    // Starts as false so that an exception in closeQuery, caught by ui::dispatch, keeps the screen
    // open.
    bool allowed = false;
    ui::dispatch([&] { allowed = closeQuery(); });
    closing_ = false;
    if (allowed)
        QDialog::done(result);
}

void TF_Global_Form5::sizeToScreen() {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    resize(area.size());
    move(area.topLeft());
}

void TF_Global_Form5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and do not run the handlers. Each show made by the program does, not just the first.
    if (!event->spontaneous())
        ui::dispatch([&] { showHandlers(); });
}

// The filter sits on the application, so it sees events of other windows too; eventFilter has to
// sort them out. The early return on an unchanged state keeps installing and removing paired.
void TF_Global_Form5::setKeyPreview(bool on) {
    if (on == keyPreview_ || !qApp)
        return;
    keyPreview_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TF_Global_Form5::eventFilter(QObject* watched, QEvent* event) {
    // A key travels from the focused control up to its parents; it is previewed once, on the first.
    QWidget* first = QApplication::focusWidget();
    // Accepts only the first receiver: the focused control if it belongs to this window, otherwise
    // the screen itself. Without this test a key that a control ignores would be previewed again
    // at each parent.
    if (keyPreview_ && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        watched == (first && first->window() == this ? first : static_cast<QWidget*>(this))) {
        bool swallow = false;
        ui::dispatch([&] { swallow = formKeyPress(static_cast<QKeyEvent*>(event)); });
        if (swallow)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Global_Form5::keyPressEvent(QKeyEvent* event) {
    // With preview on, the filter has already offered this key to formKeyPress, so a second call
    // would handle it twice. With preview off, only keys the controls ignored get here.
    if (!keyPreview_) {
        bool swallow = false;
        ui::dispatch([&] { swallow = formKeyPress(event); });
        if (swallow)
            return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace framework
