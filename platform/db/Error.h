#pragma once

#include "platform/core/Errors.h"

namespace db {

// A failure reported by the server or by libpq. message() is the server's primary message.
class DbError : public core::Error {
public:
    DbError(const QString& message, const QString& sqlState = {}, const QString& detail = {},
            const QString& statement = {})
        : core::Error(message)
        , sqlState_(sqlState)
        , detail_(detail)
        , statement_(statement) {}
    const QString& sqlState() const noexcept { return sqlState_; }
    const QString& detail() const noexcept { return detail_; }
    const QString& statement() const noexcept { return statement_; }
    // Class 08: the connection is gone.
    bool connectionLost() const { return sqlState_.startsWith("08") || sqlState_.isEmpty(); }

private:
    QString sqlState_;
    QString detail_;
    QString statement_;
};

// Misuse of a dataset or database (wrong state, unknown field...).
class UsageError : public core::Error {
public:
    using core::Error::Error;
};

} // namespace db
