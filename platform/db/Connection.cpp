/*
 * Runs SQL over one libpq connection and turns failures into exceptions. exec and execPrepared
 * both go through run, which sends the statement, using waitAnswer when whileWaiting is set, and
 * passes the answer to checked, which returns a Result or throws. A broken connection is
 * re-established before a later statement, and only outside a transaction. For that, checked
 * records a loss in lostInTransaction_, statements are refused while it is set, and commit or
 * rollback clears it.
 */
#include "platform/db/Connection.h"

#include "platform/db/Error.h"

#include <libpq-fe.h>
#include <poll.h>

namespace db {

void Result::Clear::operator()(pg_result* r) const {
    PQclear(r);
}

Result::Result(pg_result* res)
    : res_(res, Clear{}) {}

int Result::rows() const {
    return res_ ? PQntuples(res_.get()) : 0;
}

int Result::columns() const {
    return res_ ? PQnfields(res_.get()) : 0;
}

QString Result::columnName(int col) const {
    return QString::fromUtf8(PQfname(res_.get(), col));
}

unsigned Result::columnType(int col) const {
    return PQftype(res_.get(), col);
}

bool Result::isNullAt(int row, int col) const {
    return PQgetisnull(res_.get(), row, col);
}

// The pointer belongs to the PGresult and lives only as long as some copy of this Result. SQL NULL
// reads as an empty string; isNullAt tells the two apart.
const char* Result::rawValue(int row, int col) const {
    return PQgetvalue(res_.get(), row, col);
}

int Result::rawLength(int row, int col) const {
    return PQgetlength(res_.get(), row, col);
}

QString Result::text(int row, int col) const {
    return QString::fromUtf8(PQgetvalue(res_.get(), row, col), PQgetlength(res_.get(), row, col));
}

long long Result::rowsAffected() const {
    if (!res_)
        return 0;
    const char* n = PQcmdTuples(res_.get());
    return n && *n ? std::atoll(n) : 0;
}

const char* const kConexaoPerdida =
    "A conexão com o banco de dados foi perdida e a operação não foi concluída. Repita a operação: "
    "a conexão é refeita automaticamente. Se o problema continuar, verifique a rede e o servidor de "
    "banco de dados.";

namespace {
void ignoreNotice(void*, const PGresult*) {}

[[noreturn]] void throwLost(const QString& libpqText, const QString& sql) {
    throw DbError(QString::fromUtf8(kConexaoPerdida), QStringLiteral("08006"), libpqText, sql);
}
} // namespace

Connection::Connection(pg_conn* conn, bool owned)
    : conn_(conn)
    , owned_(owned) {}

std::unique_ptr<Connection> Connection::open(const QString& conninfo) {
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        // PQconnectdb hands back an object even when it fails: its message is copied out before
        // the object is freed.
        QString msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw DbError(msg, "08001");
    }
    PQsetNoticeReceiver(conn, ignoreNotice, nullptr);
    // Ownership is taken before the session is set up, so a throw there still closes the handle.
    auto connection = std::unique_ptr<Connection>(new Connection(conn, true));
    connection->ensureSessionFormats();
    return connection;
}

std::unique_ptr<Connection> Connection::adopt(pg_conn* handle) {
    if (!handle)
        throw UsageError("Nenhuma conexão com o banco de dados.");
    // The host keeps ownership. A handle already broken is accepted; its formats are set when a
    // statement reconnects it.
    auto connection = std::unique_ptr<Connection>(new Connection(handle, false));
    if (connection->isOk())
        connection->ensureSessionFormats();
    return connection;
}

// Both settings are read from what libpq already holds, so a session that has them costs no round
// trip. Only the ISO part of DateStyle is tested: an existing "ISO, MDY" stays.
void Connection::ensureSessionFormats() const {
    if (PQclientEncoding(conn_) != pg_char_to_encoding("UTF8") && PQsetClientEncoding(conn_, "UTF8") != 0)
        throw DbError(
            QStringLiteral("Não foi possível usar a codificação UTF8 na conexão: %1").arg(errorMessage()));
    const char* dateStyle = PQparameterStatus(conn_, "DateStyle");
    if (!dateStyle || !QByteArray(dateStyle).startsWith("ISO"))
        exec(QStringLiteral("SET DateStyle = 'ISO, DMY'"));
}

void Connection::reconnectIfBroken() const {
    if (PQstatus(conn_) != CONNECTION_BAD)
        return;
    if (lostInTransaction_)
        throwLost(errorMessage(), QString());
    // PQreset reopens inside the same pg_conn, so pointers to it stay valid. The new session has
    // no prepared statements, hence the cleared map.
    PQreset(conn_);
    prepared_.clear();
    if (PQstatus(conn_) != CONNECTION_OK)
        throwLost(errorMessage(), QString());
    PQsetNoticeReceiver(conn_, ignoreNotice, nullptr);
    ensureSessionFormats();
    if (afterReconnect)
        afterReconnect();
}

Connection::~Connection() {
    if (owned_ && conn_)
        PQfinish(conn_);
}

bool Connection::isOk() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

QString Connection::errorMessage() const {
    return QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
}

Result Connection::exec(const QString& sql, const std::vector<BoundValue>& values) const {
    return run({}, sql, values);
}

Result Connection::execPrepared(const QString& sql, const std::vector<BoundValue>& values) const {
    if (!conn_)
        throw UsageError(QStringLiteral("Nenhuma conexão com o banco de dados."));
    // A connection re-established has none of the statements prepared before.
    reconnectIfBroken();
    // Read before running, because an error aborts an open transaction: a second try would fail as
    // well and replace the real error.
    const bool wasInTransaction = inTransaction();
    try {
        return run(prepared(sql, int(values.size())), sql, values);
    } catch (const DbError& e) {
        // The statement is gone (other code on this connection discarded it) or its result
        // changed shape with its tables: prepared again, unless that would hide a failed transaction.
        const bool stale = e.sqlState() == QLatin1String("26000") || e.sqlState() == QLatin1String("0A000");
        const auto it = prepared_.find(sql.toUtf8());
        if (!stale || wasInTransaction || it == prepared_.end())
            throw;
        // The outcome is ignored, since the statement may already be gone. Erasing the entry makes
        // prepared() create it again under a new name.
        PQclear(PQexec(conn_, ("DEALLOCATE " + it->second).constData()));
        prepared_.erase(it);
        return run(prepared(sql, int(values.size())), sql, values);
    }
}

QByteArray Connection::prepared(const QString& sql, int count) const {
    QByteArray text = sql.toUtf8();
    if (const auto it = prepared_.find(text); it != prepared_.end())
        return it->second;
    const bool wasInTransaction = inTransaction();
    const QByteArray name = "vorna_stmt_" + QByteArray::number(++preparedCount_);
    checked(PQprepare(conn_, name.constData(), text.constData(), count, nullptr), sql, wasInTransaction);
    // Reached only when the server accepted the statement, so a failed preparation is not
    // remembered.
    prepared_.emplace(std::move(text), name);
    return name;
}

Result Connection::run(const QByteArray& name, const QString& sql,
                       const std::vector<BoundValue>& values) const {
    if (!conn_)
        throw UsageError(QStringLiteral("Nenhuma conexão com o banco de dados."));
    reconnectIfBroken();
    // Taken after any reconnection and before sending: once the connection drops, libpq no longer
    // knows whether a transaction was open.
    const bool wasInTransaction = inTransaction();
    const QByteArray text = name.isEmpty() ? sql.toUtf8() : QByteArray();
    std::vector<const char*> ptrs(values.size());
    std::vector<int> lengths(values.size());
    std::vector<int> formats(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const auto& v = values[i];
        // The pointers refer into `values`, which must outlive the call. A null pointer sends SQL
        // NULL, while an empty array sends an empty value.
        ptrs[i] = v.data ? v.data->constData() : nullptr;
        lengths[i] = v.data ? int(v.data->size()) : 0;
        formats[i] = v.binary ? 1 : 0;
    }
    const int count = int(values.size());
    PGresult* raw = nullptr;
    if (whileWaiting) {
        const bool sent = name.isEmpty() ? PQsendQueryParams(conn_, text.constData(), count, nullptr,
                                                             ptrs.data(), lengths.data(), formats.data(), 0)
                                         : PQsendQueryPrepared(conn_, name.constData(), count, ptrs.data(),
                                                               lengths.data(), formats.data(), 0);
        raw = sent ? waitAnswer() : nullptr;
    } else {
        raw = name.isEmpty() ? PQexecParams(conn_, text.constData(), count, nullptr, ptrs.data(),
                                            lengths.data(), formats.data(), 0)
                             : PQexecPrepared(conn_, name.constData(), count, ptrs.data(), lengths.data(),
                                              formats.data(), 0);
    }
    return checked(raw, sql, wasInTransaction);
}

Result Connection::checked(pg_result* raw, const QString& sql, bool wasInTransaction) const {
    // Takes ownership first, so the result is freed on the throwing paths too. A null `raw`, as
    // after a failed send, counts as a fatal error.
    Result res(raw);
    const auto status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return res;

    QString message, state, detail, hint, context;
    if (raw) {
        message = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY));
        state = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_SQLSTATE));
        detail = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_MESSAGE_DETAIL));
        hint = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_MESSAGE_HINT));
        context = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_CONTEXT));
    }
    if (PQstatus(conn_) == CONNECTION_BAD) {
        // Outside a transaction the flag stays false and the next statement may reconnect; the
        // failed one is not sent again here.
        lostInTransaction_ = wasInTransaction;
        throwLost(errorMessage(), sql);
    }
    if (message.isEmpty())
        message = errorMessage();
    if (message.isEmpty())
        message = QStringLiteral("Falha de comunicação com o banco de dados.");
    throw DbError(message, state, detail, sql, hint, context);
}

pg_result* Connection::waitAnswer() const {
    const int socket = PQsocket(conn_);
    // PQconsumeInput returns 0 on trouble, which ends the loop and leaves the error to
    // PQgetResult. The poll returns early when data arrives, so the callback may run sooner than
    // 50 ms.
    while (PQconsumeInput(conn_) && PQisBusy(conn_)) {
        pollfd leitura{socket, POLLIN, 0};
        poll(&leitura, 1, 50);
        whileWaiting();
    }
    // The last result, unless an error came before it.
    PGresult* answer = nullptr;
    // libpq takes no new command until PQgetResult has returned null, so results are drained even
    // after an error.
    while (PGresult* r = PQgetResult(conn_)) {
        const bool failed = answer && PQresultStatus(answer) == PGRES_FATAL_ERROR;
        if (failed) {
            PQclear(r);
            continue;
        }
        if (answer)
            PQclear(answer);
        answer = r;
    }
    return answer;
}

bool Connection::inTransaction() const {
    // libpq reports an unknown state on a broken connection, so the flag answers for a transaction
    // that went down with it.
    if (lostInTransaction_)
        return true;
    const auto s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool Connection::transactionFailed() const {
    return lostInTransaction_ || PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

void Connection::begin() const {
    exec("BEGIN");
}

void Connection::commit() const {
    if (lostInTransaction_) {
        lostInTransaction_ = false;
        throwLost(errorMessage(), QStringLiteral("COMMIT"));
    }
    // PostgreSQL answers COMMIT of a failed transaction with a silent rollback: report it.
    const bool failed = transactionFailed();
    Result res;
    try {
        res = exec("COMMIT");
    } catch (const DbError& e) {
        // Still connected means the server refused the commit, for instance over a deferred
        // constraint, and its own error goes on unchanged.
        if (PQstatus(conn_) != CONNECTION_BAD)
            throw;
        // The server may have committed before the reply was lost.
        lostInTransaction_ = false;
        throw CommitUncertain(e.detail());
    }
    // `failed` was read before COMMIT, because COMMIT itself ends the failed state.
    if (failed || QByteArray(PQcmdStatus(res.get())) == "ROLLBACK")
        throw DbError(QStringLiteral("A transação foi desfeita por um erro anterior."), "25P02");
}

void Connection::rollback() const {
    if (PQstatus(conn_) == CONNECTION_BAD) {
        // A ROLLBACK sent now would be refused while the flag is set; clearing it lets the next
        // statement reconnect.
        lostInTransaction_ = false;
        return;
    }
    exec("ROLLBACK");
}

bool Connection::reconnect() const {
    // A lost transaction has to be rolled back first. Below, only DbError turns into false;
    // another exception from afterReconnect passes through.
    if (lostInTransaction_)
        return false;
    try {
        reconnectIfBroken();
    } catch (const DbError&) {
        return false;
    }
    return PQstatus(conn_) == CONNECTION_OK;
}

} // namespace db
