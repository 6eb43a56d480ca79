#pragma once

#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <string>

namespace testing_support {

// A session of its own, for writes that overlap another one's.
class Sessao {
public:
    explicit Sessao(const TestDatabase& db)
        : conn_(PQconnectdb(db.conninfo().c_str())) {}
    ~Sessao() { fecha(); }
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;
    void exec(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << sql << ": " << PQerrorMessage(conn_);
        PQclear(r);
    }
    // Sends without waiting; termina() waits for the result.
    void envia(const std::string& sql) { ASSERT_EQ(PQsendQuery(conn_, sql.c_str()), 1); }
    void termina() {
        while (PGresult* r = PQgetResult(conn_)) {
            EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << PQerrorMessage(conn_);
            PQclear(r);
        }
    }

    // The connection lost: the server rolls back what it had begun.
    void fecha() {
        if (conn_)
            PQfinish(conn_);
        conn_ = nullptr;
    }
    int pid() const { return PQbackendPID(conn_); }

private:
    PGconn* conn_;
};

} // namespace testing_support
