/*
 * Runs a locking statement under a temporary lock_timeout and turns SQLSTATE 55P03 into
 * LockTimeout.
 */
#include "platform/db/LockWait.h"

namespace db {

namespace {
const char* const kLockNotAvailable = "55P03";
}

Result lockWithin(const Connection& conn, int milliseconds, const std::function<Result()>& statement) {
    // Local to the transaction: a rollback (also to a savepoint) puts the earlier value back.
    const Result previous = conn.exec(QStringLiteral("select current_setting('lock_timeout')"));
    // A plain number is read as milliseconds, and 0 would mean waiting without limit.
    conn.exec(QStringLiteral("select set_config('lock_timeout', $1, true)"),
              {BoundValue{QByteArray::number(milliseconds)}});
    Result locked;
    try {
        locked = statement();
    } catch (const DbError& e) {
        // The time-out is not restored on this path: PostgreSQL refuses further commands in a
        // failed transaction until it is rolled back.
        if (e.sqlState() != QLatin1String(kLockNotAvailable))
            throw;
        throw LockTimeout(e.message(), e.sqlState(), e.detail(), e.statement(), e.hint(), e.context());
    }
    conn.exec(QStringLiteral("select set_config('lock_timeout', $1, true)"),
              {BoundValue{previous.text(0, 0).toUtf8()}});
    return locked;
}

} // namespace db
