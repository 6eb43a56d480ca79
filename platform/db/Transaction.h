#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Database.h"

#include <optional>
#include <unordered_map>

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
// transaction. Rolled back to on destruction unless released. Nested savepoints of a connection get
// their own names (the depth is counted per connection).
class Savepoint {
public:
    explicit Savepoint(const Connection& conn)
        : conn_(conn)
        , name_(QStringLiteral("vorna_sp_%1").arg(++depth())) {
        try {
            conn_.exec(QStringLiteral("SAVEPOINT ") + name_);
        } catch (...) {
            leave();
            throw;
        }
    }
    // Savepoints open on a connection.
    static int depthOf(const Connection& conn) {
        const auto& d = depths();
        const auto it = d.find(&conn);
        return it == d.end() ? 0 : it->second;
    }
    ~Savepoint() {
        if (!done_) {
            try {
                if (conn_.isOk())
                    conn_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name_);
            } catch (...) {
            }
            leave();
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    void release() {
        done_ = true;
        leave();
        conn_.exec(QStringLiteral("RELEASE SAVEPOINT ") + name_);
    }

private:
    // GUI thread only, as the connections are.
    static std::unordered_map<const Connection*, int>& depths() {
        static std::unordered_map<const Connection*, int> d;
        return d;
    }
    int& depth() { return depths()[&conn_]; }
    void leave() {
        if (--depth() <= 0)
            depths().erase(&conn_);
    }
    const Connection& conn_;
    QString name_;
    bool done_ = false;
};

// The unit of work of a caller: joins the transaction already open on the database (behind a
// savepoint, so that a failure undoes only this work) or begins one. commit() commits only a
// transaction this scope began; a joined one is left for its owner. Not committed: rolled back.
class TransactionScope {
public:
    explicit TransactionScope(Database& database)
        : database_(database) {
        if (database_.inTransaction())
            savepoint_.emplace(database_.connection());
        else
            database_.startTransaction();
    }
    ~TransactionScope() {
        if (done_ || savepoint_)
            return; // a savepoint rolls itself back
        try {
            database_.rollback();
        } catch (...) {
        }
    }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    // This scope began the transaction (and so is the one to commit it).
    bool began() const { return !savepoint_; }
    void commit() {
        done_ = true;
        if (savepoint_)
            savepoint_->release();
        else
            database_.commit();
    }

private:
    Database& database_;
    std::optional<Savepoint> savepoint_;
    bool done_ = false;
};

} // namespace db
