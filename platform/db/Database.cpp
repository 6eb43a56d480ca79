/*
 * Keeps a process-wide list of named databases and hands out the connection behind a name. A
 * Database enters the list in its constructor and leaves it in its destructor, and find() and
 * named() search it. open() builds a libpq connection string from the parameter list, while
 * adoptHandle() wraps a handle made elsewhere; both close the previous connection first. Open
 * datasets register here so that close() can shut them before the connection goes.
 */
#include "platform/db/Database.h"

#include "platform/db/Error.h"
#include "platform/db/Query.h"

#include <algorithm>
#include <vector>

namespace db {
namespace {

// Non-owning pointers. The local static is built on first use, so a Database created during static
// initialization finds the list ready.
std::vector<Database*>& registry() {
    static std::vector<Database*> all;
    return all;
}

QString conninfoValue(const QString& value) {
    QString v = value;
    // Backslashes go first, otherwise the ones added before quotes would be doubled again: a'b\c
    // becomes 'a\'b\\c'.
    v.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + v + '\'';
}

} // namespace

QString connectionString(const QString& server, const QString& user, const QString& password) {
    QString info;
    const QString s = server.trimmed();
    if (s.contains('=') || s.startsWith("postgres://") || s.startsWith("postgresql://"))
        info = s;
    else if (!s.isEmpty())
        info = "service=" + conninfoValue(s);
    if (!user.isEmpty())
        info += " user=" + conninfoValue(user);
    if (!password.isEmpty())
        info += " password=" + conninfoValue(password);
    // With no server the text starts with the space before user=, which is trimmed here.
    return info.trimmed();
}

Database::Database(const QString& alias, QObject* parent)
    : QObject(parent)
    , alias_(alias) {
    registry().push_back(this);
}

Database::~Database() {
    closeDatasets();
    auto& all = registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Database* Database::find(const QString& alias) {
    // With two databases of the same alias, the one created first is found.
    for (Database* d : registry())
        if (d->alias_.compare(alias, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

Database& Database::named(const QString& alias) {
    Database* database = find(alias);
    if (!database)
        throw UsageError(QStringLiteral("Banco de dados \"%1\" não encontrado.").arg(alias));
    return *database;
}

void Database::setParamsText(const QString& text) {
    // Splitting an empty text would give one empty line instead of no lines.
    params_ = text.isEmpty() ? QStringList() : text.split('\n');
    for (auto& line : params_)
        if (line.endsWith('\r'))
            line.chop(1);
}

QString Database::paramValue(const QString& key) const {
    for (const auto& line : params_) {
        const qsizetype eq = line.indexOf('=');
        // The first '=' ends the key, so "SERVER NAME=host=a" yields "host=a".
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

bool Database::hasParam(const QString& key) const {
    for (const auto& line : params_) {
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void Database::adoptHandle(pg_conn* handle) {
    close();
    // afterConnect does not run for an adopted handle, though it does after a later reconnect.
    conn_ = Connection::adopt(handle);
    conn_->afterReconnect = [this] { reconnected(); };
}

void Database::reconnected() {
    // What the lost session held is gone: datasets are re-opened by the next action, the session's
    // settings are made again here.
    if (afterConnect)
        afterConnect(*this);
}

void Database::close() {
    closeDatasets();
    conn_.reset();
}

void Database::open() {
    close();
    conn_ = Connection::open(
        connectionString(paramValue("SERVER NAME"), paramValue("USER NAME"), paramValue("PASSWORD")));
    conn_->afterReconnect = [this] { reconnected(); };
    if (afterConnect)
        afterConnect(*this);
}

Connection& Database::connection() const {
    if (!conn_)
        throw UsageError(QStringLiteral("O banco de dados \"%1\" não está conectado.").arg(alias_));
    return *conn_;
}

bool Database::inTransaction() const {
    return conn_ && conn_->inTransaction();
}

void Database::startTransaction() {
    if (inTransaction())
        throw UsageError(QStringLiteral("Já existe uma transação ativa."));
    connection().begin();
}

void Database::commit() {
    connection().commit();
}

// Does nothing without a connection or transaction, unlike commit(), so cleanup code can call it
// in either case.
void Database::rollback() {
    if (conn_ && conn_->inTransaction())
        conn_->rollback();
}

void Database::registerDataset(Query* query) {
    if (std::find(datasets_.begin(), datasets_.end(), query) == datasets_.end())
        datasets_.push_back(query);
}

void Database::unregisterDataset(Query* query) {
    datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), query), datasets_.end());
}

void Database::closeDatasets() {
    // Iterates over a copy because Query::close() calls unregisterDataset(), which changes
    // datasets_.
    const auto open = datasets_;
    for (Query* q : open)
        q->close();
    datasets_.clear();
}

} // namespace db
