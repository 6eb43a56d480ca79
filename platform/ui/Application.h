#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QObject>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QApplication;

namespace ui {

// The application object the library works under. When the host process has none, one is
// created (with its own argc/argv storage) and kept until releaseApplication().
// created (optional) tells whether this call created it. Throws core::Error when the process has
// a non-widget application object.
QApplication* ensureApplication(bool* created = nullptr);
// Destroys the application object made by ensureApplication(), if any; a host's is left alone.
void releaseApplication();

using ExceptionHandler = std::function<void(const std::exception&)>;

// Installs the application's exception handler (an empty function restores the default one,
// which shows the message in an error message box through the dialog service, or writes it to
// stderr when there is no application object). Returns the previous handler.
ExceptionHandler setExceptionHandler(ExceptionHandler handler);
ExceptionHandler exceptionHandler();

// Routes an exception to the installed handler: core::Abort is ignored; when the handler itself
// fails, the original message is shown plainly. Never throws.
void handleException(const std::exception& e) noexcept;
// Same for the exception being handled (call inside a catch block); unknown exceptions become a
// generic message.
void handleCurrentException() noexcept;

// The one guarded entry of every handler: runs f, swallows core::Abort, routes any other
// exception to the exception handler. Returns true when f finished without an exception.
template <class F> bool dispatch(F&& f) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        handleCurrentException();
        return false;
    }
}

// Connects a signal to f through dispatch(). f takes either all the signal's arguments or none.
// ctx ends the connection when it is destroyed.
template <class Sender, class Signal, class F>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, const QObject* ctx, F f) {
    return QObject::connect(sender, signal, ctx, [f = std::move(f)](auto&&... args) mutable {
        dispatch([&] {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                std::invoke(f, std::forward<decltype(args)>(args)...);
            else
                std::invoke(f);
        });
    });
}

template <class F> QMetaObject::Connection onClicked(QAbstractButton* button, const QObject* ctx, F f) {
    return connectGuarded(button, &QAbstractButton::clicked, ctx, std::move(f));
}

template <class F> QMetaObject::Connection onTriggered(QAction* action, const QObject* ctx, F f) {
    return connectGuarded(action, &QAction::triggered, ctx, std::move(f));
}

} // namespace ui
