#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace db {

// Owns one PGresult.
class Result {
public:
    Result() = default;
    explicit Result(pg_result* res);
    bool isNull() const { return !res_; }
    pg_result* get() const { return res_.get(); }
    int rows() const;
    int columns() const;
    QString columnName(int col) const;
    unsigned columnType(int col) const;
    bool isNullAt(int row, int col) const;
    const char* rawValue(int row, int col) const;
    int rawLength(int row, int col) const;
    QString text(int row, int col) const;
    // Rows touched by a command, 0 when unknown.
    long long rowsAffected() const;

private:
    struct Clear {
        void operator()(pg_result* r) const;
    };
    std::shared_ptr<pg_result> res_;
};

// One bound value: text (server infers the type) or binary bytes (bytea); nullopt is NULL.
struct BoundValue {
    std::optional<QByteArray> data;
    bool binary = false;
};

// Message of a lost connection, shown to the user.
extern const char* const kConexaoPerdida;

// A libpq connection, owned or adopted from the host (adopted handles are never closed here).
class Connection {
public:
    static std::unique_ptr<Connection> open(const QString& conninfo);
    static std::unique_ptr<Connection> adopt(pg_conn* handle);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    pg_conn* handle() const { return conn_; }
    bool owned() const { return owned_; }
    bool isOk() const;

    // Runs one statement with positional parameters ($1...). Throws DbError on failure.
    Result exec(const QString& sql, const std::vector<BoundValue>& values = {}) const;
    // The same for a statement run again and again: the session keeps it prepared, parsed and
    // planned once (the server re-plans it by itself when the tables change).
    Result execPrepared(const QString& sql, const std::vector<BoundValue>& values = {}) const;

    // Open on the server, or lost with the connection and not yet rolled back by the caller.
    bool inTransaction() const;
    bool transactionFailed() const;
    void begin() const;
    // Throws CommitUncertain when the connection is lost while COMMIT is under way.
    void commit() const;
    // On a lost connection only forgets the transaction (the server has discarded it).
    void rollback() const;
    // Re-establishes a broken connection now (outside a transaction); false when it cannot.
    bool reconnect() const;

    QString errorMessage() const;

    // Run after the connection was re-established (the session's settings are to be set again).
    std::function<void()> afterReconnect;

    // When set, statements are sent without blocking and this runs about every 50 ms until the
    // answer arrives (a progress display keeps painting). It must not use this connection.
    std::function<void()> whileWaiting;

    // Dates travel as ISO text and text as UTF-8, whatever the session was set to.
    void ensureSessionFormats() const;

private:
    // A connection found broken is re-established once; throws the lost-connection error when
    // that fails.
    void reconnectIfBroken() const;
    // Runs one statement, prepared under `name` (empty: sent with its text); throws on failure.
    Result run(const QByteArray& name, const QString& sql, const std::vector<BoundValue>& values) const;
    // The last answer of a statement sent without blocking, whileWaiting run until it is in.
    pg_result* waitAnswer() const;
    // `raw` when it is a success; otherwise the failure thrown.
    Result checked(pg_result* raw, const QString& sql, bool wasInTransaction) const;
    // The name the session prepared `text` under, preparing it first when needed.
    QByteArray prepared(const QString& sql, int count) const;

    Connection(pg_conn* conn, bool owned);
    pg_conn* conn_;
    bool owned_;
    // The connection broke inside a transaction: no statement runs (and no reconnection happens)
    // until the caller rolls back, so work never goes on silently outside the transaction it began.
    mutable bool lostInTransaction_ = false;
    // Statements this session has prepared: text -> name.
    mutable std::map<QByteArray, QByteArray> prepared_;
    mutable int preparedCount_ = 0;
};

} // namespace db
