#pragma once

#include <QString>

#include <stdexcept>

namespace core {

// Base of every error the system raises; the message is the user-facing (or server) text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// Ends the current action without any message (the action was refused and already explained).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void abort() {
    throw Abort();
}

// Text of any exception, for messages.
inline QString messageOf(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e))
        return err->message();
    return QString::fromUtf8(e.what());
}

} // namespace core
