/*
 * Stores a window's size in the user's ini file and brings it back. rememberSize() attaches a
 * SizeKeeper, owned by the window, then applies the stored size; the keeper writes the size again
 * on Hide. The object name makes the key, so it must be set before the call and stay the same.
 */
#include "platform/ui/WindowSize.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace ui {

namespace {

QString key(const QWidget& window) {
    return QStringLiteral("janelas/%1/tamanho").arg(window.objectName());
}

QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vorna"),
                     QStringLiteral("inventario"));
}

QSize available(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1920, 1080);
}

// Keeps the window's size when it is hidden (closed or minimised away).
class SizeKeeper : public QObject {
public:
    explicit SizeKeeper(QWidget& window)
        : QObject(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent()) {
            const auto& window = static_cast<const QWidget&>(*watched);
            // A maximised window reports a size close to the screen's, which would replace the one
            // the user chose.
            if (!window.isMaximized() && !window.isMinimized())
                settings().setValue(key(window), window.size());
        }
        return false;
    }
};

} // namespace

bool rememberSize(QWidget& window) {
    window.installEventFilter(new SizeKeeper(window));
    const QSize kept = settings().value(key(window)).toSize();
    if (!kept.isValid() || kept.isEmpty())
        return false;
    window.resize(kept);
    return true;
}

void growWithinScreen(QWidget& window, QSize wanted) {
    // With 800x600 now, 1500x700 wanted and 1366x728 available, the bound gives 1366x700 and the
    // window takes that size.
    window.resize(window.size().expandedTo(wanted.boundedTo(available(window))));
}

} // namespace ui
