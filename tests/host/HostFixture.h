/*
 * Gives each host test its own database, with one libpq connection that the data module adopts.
 * The sql helper goes through the test database, while sessionExec and sessionScalar use the
 * adopted connection and so see its session settings and open transaction.
 */
#pragma once

#include "host/U_Datamodule_Library.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <memory>

// A fresh host database adopted by the library's data module, as DBSync does, with scripted dialogs.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        module_ = std::make_unique<TDataModule_Library>();
        module_->Database1->adoptHandle(conn_);
    }
    void TearDown() override {
        // The module goes first because it works on the adopted handle, which the fixture itself
        // still owns and closes.
        module_.reset();
        PQfinish(conn_);
    }
    void sql(const std::string& text) { test_.exec(text); }
    // Runs on the adopted connection (session state matters).
    std::string sessionScalar(const char* text) {
        PGresult* r = PQexec(conn_, text);
        // A failed query, an empty result and a NULL all read as "<null>".
        std::string out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) && !PQgetisnull(r, 0, 0)
                              ? PQgetvalue(r, 0, 0)
                              : "<null>";
        PQclear(r);
        return out;
    }
    void sessionExec(const char* text) {
        PGresult* r = PQexec(conn_, text);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        std::string msg = PQerrorMessage(conn_);
        PQclear(r);
        // A fatal assertion in a helper returns from the helper, not from the calling test.
        ASSERT_TRUE(ok) << msg;
    }

    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<TDataModule_Library> module_;
    ui::ScriptedDialogs::Scope dialogs_;
};
