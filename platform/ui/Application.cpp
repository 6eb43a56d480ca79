/*
 * Turns exceptions caught at the edge of the GUI into one call of the installed handler, and holds
 * the QApplication made when the host process has none. A failure caught by dispatch() goes to
 * handleCurrentException, which rethrows it to learn its type, then to handleException, which
 * drops core::Abort and calls the handler or shows the message plainly. The handler and the
 * application object live in function-local statics shared by these functions.
 */
#include "platform/ui/Application.h"

#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace ui {

namespace {

// QApplication keeps referring to argc and argv, so they must outlive it. Members are destroyed in
// reverse order, so app goes before them.
struct AppStorage {
    int argc = 1;
    char name[6] = "vorna";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

AppStorage& storage() {
    static AppStorage s;
    return s;
}

ExceptionHandler& installedHandler() {
    static ExceptionHandler handler;
    return handler;
}

void toStderr(const QString& message) noexcept {
    try {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    } catch (...) {
        std::fputs("unreportable error\n", stderr);
    }
}

// Shows a message plainly: an error box through the dialog service, stderr without a GUI.
void showPlain(const QString& message) noexcept {
    try {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            messageDialog(message, QStringLiteral("Erro"), Icon::Error, Button::Ok, Button::Ok);
            return;
        }
    } catch (...) {
    }
    toStderr(message);
}

} // namespace

QApplication* ensureApplication(bool* created) {
    if (created)
        *created = false;
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        auto* app = qobject_cast<QApplication*>(existing);
        if (!app)
            throw core::Error(QStringLiteral("O processo já tem um objeto de aplicação sem janelas."));
        return app;
    }
    AppStorage& s = storage();
    // The constructor takes argc by reference and may change it, so a creation after a release
    // starts from 1 again.
    s.argc = 1;
    s.app = std::make_unique<QApplication>(s.argc, s.argv);
    if (created)
        *created = true;
    return s.app.get();
}

void releaseApplication() {
    storage().app.reset();
}

ExceptionHandler setExceptionHandler(ExceptionHandler handler) {
    ExceptionHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}

ExceptionHandler exceptionHandler() {
    return installedHandler();
}

void handleException(const std::exception& e) noexcept {
    if (dynamic_cast<const core::Abort*>(&e))
        return;
    QString message;
    try {
        message = core::messageOf(e);
    } catch (...) {
        message = QStringLiteral("Erro desconhecido.");
    }
    // Works on a copy, so a handler that installs another one is not destroyed while it runs. If
    // copying throws, the empty function leads to the plain message.
    const ExceptionHandler handler = [] {
        try {
            return installedHandler();
        } catch (...) {
            return ExceptionHandler();
        }
    }();
    if (!handler) {
        showPlain(message);
        return;
    }
    try {
        handler(e);
    } catch (const core::Abort&) {
    } catch (const std::exception& failure) {
        try {
            toStderr(QStringLiteral("exception handler failed: %1").arg(core::messageOf(failure)));
        } catch (...) {
        }
        showPlain(message);
    } catch (...) {
        showPlain(message);
    }
}

void handleCurrentException() noexcept {
    try {
        // Rethrows the exception in flight; with none in flight this would terminate the process.
        throw;
    } catch (const std::exception& e) {
        handleException(e);
    } catch (...) {
        try {
            const core::Error unknown(QStringLiteral("Erro desconhecido."));
            handleException(unknown);
        } catch (...) {
            toStderr(QStringLiteral("Erro desconhecido."));
        }
    }
}

} // namespace ui
