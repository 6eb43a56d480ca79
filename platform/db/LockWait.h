#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

#include <functional>

namespace db {

// A lock held by another session was not granted in time (SQLSTATE 55P03).
class LockTimeout : public DbError {
public:
    using DbError::DbError;
};

// Runs `statement` (one that locks rows, inside a transaction) waiting at most `milliseconds` for
// locks other sessions hold; past that it throws LockTimeout and the transaction (or savepoint)
// is to be rolled back. The session's own lock time-out is restored afterwards.
Result lockWithin(const Connection& conn, int milliseconds, const std::function<Result()>& statement);

} // namespace db
