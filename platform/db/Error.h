#pragma once

#include "platform/core/Errors.h"

#include <QStringList>

#include <utility>

namespace db {

// A failure reported by the server or by libpq. message() is the server's primary message.
class DbError : public core::Error {
public:
    DbError(const QString& message, const QString& sqlState = {}, const QString& detail = {},
            const QString& statement = {}, const QString& hint = {}, const QString& context = {})
        : core::Error(message)
        , sqlState_(sqlState)
        , detail_(detail)
        , statement_(statement)
        , hint_(hint)
        , context_(context) {}
    const QString& sqlState() const noexcept { return sqlState_; }
    const QString& detail() const noexcept { return detail_; }
    const QString& statement() const noexcept { return statement_; }
    const QString& hint() const noexcept { return hint_; }
    const QString& context() const noexcept { return context_; }
    // What the server told besides the message, one "NAME: text" line each.
    QString technicalDetail() const override {
        QStringList lines;
        const std::pair<const char*, const QString*> parts[] = {
            {"SQLSTATE", &sqlState_}, {"DETAIL", &detail_}, {"HINT", &hint_}, {"CONTEXT", &context_}};
        for (const auto& [name, value] : parts)
            if (!value->isEmpty())
                lines << QLatin1String(name) + QStringLiteral(": ") + *value;
        return lines.join(QLatin1Char('\n'));
    }
    // Class 08: the connection is gone.
    bool connectionLost() const { return sqlState_.startsWith("08") || sqlState_.isEmpty(); }

private:
    QString sqlState_;
    QString detail_;
    QString statement_;
    QString hint_;
    QString context_;
};

// The connection was lost while COMMIT was under way: the transaction may or may not have been
// committed. Only the database can tell (after reconnecting).
class CommitUncertain : public DbError {
public:
    explicit CommitUncertain(const QString& libpqText)
        : DbError(QStringLiteral("A conexão com o banco de dados foi perdida durante a confirmação da "
                                 "transação: não se sabe se ela foi gravada."),
                  QStringLiteral("08007"), libpqText, QStringLiteral("COMMIT")) {}
};

// Misuse of a dataset or database (wrong state, unknown field...).
class UsageError : public core::Error {
public:
    using core::Error::Error;
};

} // namespace db
