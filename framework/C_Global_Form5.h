#pragma once

#include "platform/db/Value.h"
#include "platform/ui/Language.h"

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QMenu>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

class QFrame;
class QHBoxLayout;
class QKeyEvent;

namespace db {
class Query;
}

namespace framework {

// Marker lines of a list statement: the filter writes its conditions after the first, a title
// click replaces everything from the second to the end.
inline const QString kWhereMarker = QStringLiteral("/* Clausula WHERE */");
inline const QString kOrderByMarker = QStringLiteral("/* Clausula ORDER BY */");

// Index of the last line holding text, -1 when none does.
int lastLineContaining(const QStringList& lines, const QString& text);

// Column names of an open query exactly as the server gave them (case kept), in field order.
QStringList serverColumnNames(db::Query& query);

// The field as a quoted identifier for the query's own text. Throws core::Error when the name is
// not one of the query's columns, so nothing but a real column can reach the statement.
QString columnIdentifier(db::Query& query, const QString& fieldName);

// Title-click sorting. Rewrites the query's ordering tail to ORDER BY the field (direction "",
// "ASC" or "DESC") and re-opens it. List screens add the WHERE marker only when the text has none;
// consultation and detail screens whenever no ORDER BY marker line was found after the first line.
enum class SortStyle { List, Consultation };
void sortByColumn(db::Query& query, const QString& fieldName, const QString& direction, SortStyle style);

// The user's missing rights as the rights package reports them for the session user.
struct Rights {
    bool noInsert = false;
    bool noUpdate = false;
    bool noDelete = false;
};
Rights readRights(const QString& databaseName = QStringLiteral("Data_Base"));

// The SQL-wait cursor for its lifetime.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// For its lifetime: the busy cursor, and a busy progress window (no cancel) once a statement on
// the connection of `databaseName` has run for `after` milliseconds, painted while it runs.
class LongWorkProgress {
public:
    LongWorkProgress(QWidget* parent, const QString& text, int after = 1000,
                     const QString& databaseName = QStringLiteral("Data_Base"));
    ~LongWorkProgress();
    LongWorkProgress(const LongWorkProgress&) = delete;
    LongWorkProgress& operator=(const LongWorkProgress&) = delete;
    // The progress window was shown.
    bool shown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// What the user sees of a column's values, as an SQL expression over the column: numbers with a
// decimal comma and no trailing zeros, dates day first (with the time when it is not midnight).
// Typed texts are matched against it.
QString displayTextExpression(const QString& column, db::FieldType type);
bool isNumericField(db::FieldType type);
bool isDateField(db::FieldType type);
// A number typed as the screens show it ("2,5", "1.234,5") or plainly ("2.5"), as plain SQL
// number text; nullopt when the text is not a number.
std::optional<QString> typedNumber(const QString& text);
// A date typed day first; dateOnly tells that no time was typed. Invalid when it is not a date.
struct TypedDate {
    QDateTime value;
    bool dateOnly = false;
};
TypedDate typedDate(const QString& text);

// Escapes LIKE's own characters (% _ \) so that a typed text is matched literally.
QString escapeLike(const QString& text);

// The kind of grid a focused control is, for the Enter key rules.
// A classic grid is a plain table view; a data grid (ui::Grid) handles its own keys.
bool isClassicGrid(const QWidget* w);
bool isDataGrid(const QWidget* w);
bool isMultiLineText(const QWidget* w);
// Moves the current cell of a classic grid one column right, wrapping to the first.
void nextGridColumn(QWidget* grid);

// Base of every screen: the white toolbar strip at the top, the body below it.
// Screens are run modally through ui::execModal; every way of closing them passes through
// closeQuery(), so a screen can refuse to close.
class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);
    ~TF_Global_Form5() override;

    QFrame* Panel_ToolBar = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QWidget* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    // Where derived screens put their controls.
    QWidget* ClientArea = nullptr;
    QVBoxLayout* ClientLayout = nullptr;

    // A flat toolbar button (65 x 26, glyph above the caption, bold navy caption) with a hint.
    QToolButton* addToolButton(const QString& objectName, const ui::Caption& caption, const QString& hint);
    // A menu item of the form: its shortcut works anywhere on the screen.
    QAction* addMenuItem(const QString& objectName, const ui::Caption& caption, const QKeySequence& shortcut);

    void done(int result) override;

    // For a screen that opens maximised: its normal size is the work area of its screen too, so
    // that it fills the screen also where no window manager maximises it.
    void sizeToScreen();

protected:
    // Asked before the screen closes; false keeps it open. Exceptions are shown and keep it open.
    virtual bool closeQuery() { return true; }
    // Called from showEvent through ui::dispatch.
    virtual void showHandlers() {}

    void showEvent(QShowEvent* event) override;
    // Key preview: the screen sees every key of its controls before they do.
    void setKeyPreview(bool on);
    bool keyPreview() const { return keyPreview_; }
    // A key seen by the screen (previewed or propagated); return true to swallow it.
    virtual bool formKeyPress(QKeyEvent*) { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Moves the focus to the next control in tab order.
    void focusNextControl() { focusNextPrevChild(true); }

    QHBoxLayout* toolBarLayout_ = nullptr;
    QMenu* contextMenu_ = nullptr;

private:
    bool keyPreview_ = false;
    bool closing_ = false;
};

} // namespace framework

using framework::TF_Global_Form5;
