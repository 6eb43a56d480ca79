#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

namespace core {

// Base of every error the system raises; the message is the user-facing (or server) text. The
// technical detail is what the failing layer said in its own words (a library's text, the server's
// extra fields), for the technical information rather than for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, QString technicalDetail = {})
        : std::runtime_error(message.toStdString())
        , message_(message)
        , technicalDetail_(std::move(technicalDetail)) {}
    const QString& message() const noexcept { return message_; }
    virtual QString technicalDetail() const { return technicalDetail_; }
    // The message, then the technical detail on the lines after it.
    QString technicalText() const {
        const QString detail = technicalDetail();
        return detail.isEmpty() ? message_ : message_ + QLatin1Char('\n') + detail;
    }

private:
    QString message_;
    QString technicalDetail_;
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

// Technical detail of any exception (empty when it has none), to carry along when it is wrapped.
inline QString technicalDetailOf(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e))
        return err->technicalDetail();
    return {};
}

// What the technical information shows for any exception: its text and its technical detail.
inline QString technicalTextOf(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e))
        return err->technicalText();
    return messageOf(e);
}

} // namespace core
