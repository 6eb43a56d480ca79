/*
 * Gives each test one server session and lends it to a db::Database, while sql() and scalar() use
 * the same session directly through libpq. Transactions and prepared statements are therefore
 * shared between these helpers and the code under test.
 */
#pragma once

#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <memory>

// A fresh database reached through the alias "Data_Base", over a connection the test owns
// (as the host owns its connection).
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        database_ = std::make_unique<db::Database>("Data_Base");
        database_->adoptHandle(conn_);
    }
    void TearDown() override {
        // The database goes first because it still holds the handle that PQfinish frees.
        database_.reset();
        PQfinish(conn_);
    }
    void sql(const char* text) {
        PGresult* r = PQexec(conn_, text);
        const auto status = PQresultStatus(r);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        std::string msg = PQerrorMessage(conn_);
        PQclear(r);
        // A fatal assertion returns from sql() alone; the calling test carries on.
        ASSERT_TRUE(ok) << msg;
    }
    std::string scalar(const char* text) {
        PGresult* r = PQexec(conn_, text);
        // No rows, a NULL and a failed query all read as "<null>".
        std::string out = PQntuples(r) && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "<null>";
        PQclear(r);
        return out;
    }

    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<db::Database> database_;
};
