// Loaded by host_start_child after the library: notes when the inventory list's grid has first been
// painted, then closes the list.
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

long long paintedAt = 0;

class Probe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || done_)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window()->objectName() != QLatin1String("F_Inventario") ||
            !qobject_cast<QAbstractItemView*>(widget->parentWidget()))
            return false;
        done_ = true;
        // After this paint has been done.
        QWidget* window = widget->window();
        QTimer::singleShot(0, window, [window] {
            paintedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
            window->close();
        });
        return false;
    }

private:
    bool done_ = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void vorna_probe_install() {
    auto* probe = new Probe;
    probe->setParent(qApp);
    qApp->installEventFilter(probe);
}

extern "C" __attribute__((visibility("default"))) long long vorna_probe_painted_at() {
    return paintedAt;
}
