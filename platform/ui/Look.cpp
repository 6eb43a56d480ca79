/*
 * Keeps the palettes of a window's controls in step with their read-only and disabled states.
 * useStateLook() hangs one StateLook on the window; that object installs itself as event filter on
 * the window and the widgets below it, and takes in new children as they arrive. Polish,
 * ReadOnlyChange and PaletteChange events then lead to followReadOnly() for edit boxes or
 * followDisabled() for buttons. The colour to give back later is stored on the edit box itself, as
 * a dynamic property.
 */
#include "platform/ui/Look.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace ui {

namespace {

const char* const kEditableBase = "vornaEditableBase";

bool isReadOnly(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->isReadOnly();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->isReadOnly();
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return t->isReadOnly();
    return false;
}

bool isEditBox(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// Read-only: the window's colour as background; editable again: the background it had.
void followReadOnly(QWidget* w) {
    QPalette pal = w->palette();
    const QVariant saved = w->property(kEditableBase);
    if (isReadOnly(w)) {
        const QColor face = pal.color(QPalette::Active, QPalette::Window);
        if (pal.color(QPalette::Active, QPalette::Base) == face)
            return;
        // The first saved colour is kept until the box is editable again, so a palette change made
        // while it is read-only does not replace it.
        if (!saved.isValid())
            w->setProperty(kEditableBase, pal.color(QPalette::Active, QPalette::Base));
        for (auto group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::Base, face);
        w->setPalette(pal);
    } else if (saved.isValid()) {
        for (auto group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::Base, saved.value<QColor>());
        w->setProperty(kEditableBase, QVariant());
        w->setPalette(pal);
    }
}

// A caption colour set for every state hides the disabled state: give the disabled state back the
// standard greyed text.
void followDisabled(QAbstractButton* b) {
    QPalette pal = b->palette();
    const QColor standard = QApplication::palette(b).color(QPalette::Disabled, QPalette::ButtonText);
    // Leaves alone a button whose disabled caption already differs from the active one.
    // setPalette() below sends a PaletteChange that comes back here through the filter, and this
    // test ends that second pass.
    if (pal.color(QPalette::Disabled, QPalette::ButtonText) !=
            pal.color(QPalette::Active, QPalette::ButtonText) ||
        pal.color(QPalette::Active, QPalette::ButtonText) == standard)
        return;
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, standard);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, standard);
    b->setPalette(pal);
}

// Watches a window and every control in it, those added later included. It belongs to the window,
// so nothing of it outlives the window (or the library that made it).
class StateLook : public QObject {
public:
    explicit StateLook(QWidget* window)
        : QObject(window) {
        watch(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::ChildAdded) {
            // The child may still be under construction here, so qobject_cast could not yet tell
            // an edit from a button. It is just watched; its Polish event, sent before it is first
            // shown, brings the colours.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                watch(static_cast<QWidget*>(child));
            return false;
        }
        if (t != QEvent::Polish && t != QEvent::ReadOnlyChange && t != QEvent::PaletteChange)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // Edit boxes skip PaletteChange because followReadOnly() calls setPalette() itself and
        // would be entered again.
        if (isEditBox(w) && t != QEvent::PaletteChange)
            followReadOnly(w);
        else if (auto* b = qobject_cast<QAbstractButton*>(w); b && t != QEvent::ReadOnlyChange)
            followDisabled(b);
        return false;
    }

private:
    void watch(QWidget* w) {
        // A child can arrive by ChildAdded more than once, for example when it is moved; removing
        // first keeps one registration per widget.
        w->removeEventFilter(this);
        w->installEventFilter(this);
        for (QObject* child : w->children())
            if (child->isWidgetType())
                watch(static_cast<QWidget*>(child));
    }
};

} // namespace

void useStateLook(QWidget* window) {
    if (!window || window->property("vornaStateLook").toBool())
        return;
    window->setProperty("vornaStateLook", true);
    new StateLook(window);
}

} // namespace ui
