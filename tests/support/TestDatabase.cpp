/*
 * Gives a test its own PostgreSQL database, copied from a template, and runs SQL on it through
 * libpq. The constructor makes the copy and the destructor drops it, both through execOnServer,
 * because a database cannot be dropped from a session inside it. Calls open a new connection
 * through connect, send their SQL through run and close again, so temporary tables and open
 * transactions do not last from one call to the next. Failures surface as std::runtime_error with
 * the server's message.
 */
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {
namespace {

struct ConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultCloser {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnCloser>;
using ResultPtr = std::unique_ptr<PGresult, ResultCloser>;

std::string templateName() {
    const char* t = std::getenv("VORNA_TEST_TEMPLATE");
    return t && *t ? t : "vorna_template";
}

ConnPtr connect(const std::string& conninfo) {
    ConnPtr conn(PQconnectdb(conninfo.c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("test database: cannot connect (" + conninfo +
                                 "): " + PQerrorMessage(conn.get()));
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    return conn;
}

ResultPtr run(PGconn* conn, const std::string& sql) {
    ResultPtr res(PQexec(conn, sql.c_str()));
    auto status = PQresultStatus(res.get());
    // An empty SQL string throws too, since its status is PGRES_EMPTY_QUERY.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("test database: " + std::string(PQerrorMessage(conn)) + "\nin: " + sql);
    return res;
}

} // namespace

void execOnServer(const std::string& sql) {
    auto conn = connect("dbname=postgres");
    run(conn.get(), sql);
}

std::string hostTemplateName() {
    const char* t = std::getenv("VORNA_TEST_HOST_TEMPLATE");
    return t && *t ? t : "vorna_host";
}

TestDatabase::TestDatabase()
    : TestDatabase(templateName()) {}

TestDatabase::TestDatabase(const std::string& templateDatabase) {
    static std::atomic<int> counter{0};
    // The process id separates test binaries running together, the counter separates databases
    // within one process: t_4711_0, then t_4711_1.
    name_ = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    // Process ids come round again, so a run that ended without its destructor may have left this
    // name behind.
    execOnServer("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    execOnServer("CREATE DATABASE " + name_ + " TEMPLATE \"" + templateDatabase + "\"");
}

TestDatabase::~TestDatabase() {
    // An exception leaving a destructor would end the whole test run; a failed drop just leaves
    // the database there.
    try {
        execOnServer("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
}

std::string TestDatabase::conninfo() const {
    return "dbname=" + name_;
}

std::string TestDatabase::conninfoAs(const std::string& user) const {
    return "dbname=" + name_ + " user=" + user;
}

void TestDatabase::exec(const std::string& sql) const {
    auto conn = connect(conninfo());
    run(conn.get(), sql);
}

std::string TestDatabase::awaitedLocks() const {
    return scalar("select count(*) from pg_locks l join pg_stat_activity s on s.pid = l.pid "
                  "where not l.granted and s.datname = current_database()");
}

std::string TestDatabase::scalar(const std::string& sql) const {
    auto conn = connect(conninfo());
    auto res = run(conn.get(), sql);
    if (PQntuples(res.get()) == 0)
        return "";
    if (PQgetisnull(res.get(), 0, 0))
        return "<null>";
    return PQgetvalue(res.get(), 0, 0);
}

} // namespace testing_support
