#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Database.h"

namespace db {

// Starts a transaction on a database; rolls it back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& database)
        : database_(database) {
        database_.startTransaction();
    }
    ~Transaction() {
        if (!done_) {
            try {
                database_.rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        done_ = true;
        database_.commit();
    }
    void rollback() {
        done_ = true;
        database_.rollback();
    }

private:
    Database& database_;
    bool done_ = false;
};

// A savepoint inside an open transaction: an error after it can be undone without losing the
// transaction. Rolled back to on destruction unless released.
class Savepoint {
public:
    explicit Savepoint(const Connection& conn, const char* name = "vorna_sp")
        : conn_(conn)
        , name_(name) {
        conn_.exec(QStringLiteral("SAVEPOINT ") + name_);
    }
    ~Savepoint() {
        if (!done_) {
            try {
                conn_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name_);
            } catch (...) {
            }
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release() {
        done_ = true;
        conn_.exec(QStringLiteral("RELEASE SAVEPOINT ") + name_);
    }

private:
    const Connection& conn_;
    QString name_;
    bool done_ = false;
};

} // namespace db
