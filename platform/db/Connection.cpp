#include "platform/db/Connection.h"

#include "platform/db/Error.h"

#include <libpq-fe.h>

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
        QString msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw DbError(msg, "08001");
    }
    PQsetNoticeReceiver(conn, ignoreNotice, nullptr);
    auto connection = std::unique_ptr<Connection>(new Connection(conn, true));
    connection->ensureSessionFormats();
    return connection;
}

std::unique_ptr<Connection> Connection::adopt(pg_conn* handle) {
    if (!handle)
        throw UsageError("Nenhuma conexão com o banco de dados.");
    auto connection = std::unique_ptr<Connection>(new Connection(handle, false));
    if (connection->isOk())
        connection->ensureSessionFormats();
    return connection;
}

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
    PQreset(conn_);
    prepared_.clear(); // a new session has none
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

namespace {

// libpq's view of bound values: pointers, lengths and formats that live as long as the values.
struct LibpqValues {
    explicit LibpqValues(const std::vector<BoundValue>& values)
        : ptrs(values.size())
        , lengths(values.size())
        , formats(values.size()) {
        for (size_t i = 0; i < values.size(); ++i) {
            const auto& v = values[i];
            ptrs[i] = v.data ? v.data->constData() : nullptr;
            lengths[i] = v.data ? int(v.data->size()) : 0;
            formats[i] = v.binary ? 1 : 0;
        }
    }
    int count() const { return int(ptrs.size()); }
    std::vector<const char*> ptrs;
    std::vector<int> lengths;
    std::vector<int> formats;
};

bool succeeded(PGresult* raw) {
    const auto status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

} // namespace

Result Connection::exec(const QString& sql, const std::vector<BoundValue>& values) const {
    if (!conn_)
        throw UsageError(QStringLiteral("Nenhuma conexão com o banco de dados."));
    reconnectIfBroken();
    const QByteArray text = sql.toUtf8();
    const LibpqValues v(values);
    return checked(PQexecParams(conn_, text.constData(), v.count(), nullptr, v.ptrs.data(), v.lengths.data(),
                                v.formats.data(), 0),
                   sql);
}

Result Connection::execPrepared(const QString& sql, const std::vector<BoundValue>& values) const {
    if (!conn_)
        throw UsageError(QStringLiteral("Nenhuma conexão com o banco de dados."));
    reconnectIfBroken();
    const QByteArray text = sql.toUtf8();
    const LibpqValues v(values);
    for (int tentativa = 0;; ++tentativa) {
        auto it = prepared_.find(text);
        if (it == prepared_.end()) {
            const QByteArray name = "vorna_inventario_" + QByteArray::number(++lastPrepared_);
            checked(PQprepare(conn_, name.constData(), text.constData(), v.count(), nullptr), sql);
            it = prepared_.emplace(text, name).first;
        }
        PGresult* raw = PQexecPrepared(conn_, it->second.constData(), v.count(), v.ptrs.data(),
                                       v.lengths.data(), v.formats.data(), 0);
        // Someone discarded the session's statements (DEALLOCATE, DISCARD): prepare it again.
        if (tentativa == 0 && !succeeded(raw) && raw &&
            QByteArray(PQresultErrorField(raw, PG_DIAG_SQLSTATE)) == "26000") {
            PQclear(raw);
            prepared_.erase(it);
            continue;
        }
        return checked(raw, sql);
    }
}

Result Connection::checked(PGresult* raw, const QString& sql) const {
    Result res(raw);
    if (succeeded(raw))
        return res;

    QString message, state, detail, hint, context;
    if (raw) {
        message = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY));
        state = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_SQLSTATE));
        detail = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_MESSAGE_DETAIL));
        hint = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_MESSAGE_HINT));
        context = QString::fromUtf8(PQresultErrorField(raw, PG_DIAG_CONTEXT));
    }
    if (PQstatus(conn_) == CONNECTION_BAD)
        throwLost(errorMessage(), sql);
    if (message.isEmpty())
        message = errorMessage();
    if (message.isEmpty())
        message = QStringLiteral("Falha de comunicação com o banco de dados.");
    throw DbError(message, state, detail, sql, hint, context);
}

bool Connection::inTransaction() const {
    const auto s = PQtransactionStatus(conn_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool Connection::transactionFailed() const {
    return PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

void Connection::begin() const {
    exec("BEGIN");
}

void Connection::commit() const {
    // PostgreSQL answers COMMIT of a failed transaction with a silent rollback: report it.
    const bool failed = transactionFailed();
    Result res = exec("COMMIT");
    if (failed || QByteArray(PQcmdStatus(res.get())) == "ROLLBACK")
        throw DbError(QStringLiteral("A transação foi desfeita por um erro anterior."), "25P02");
}

void Connection::rollback() const {
    exec("ROLLBACK");
}

} // namespace db
