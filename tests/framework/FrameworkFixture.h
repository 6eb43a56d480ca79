/*
 * Gives each test a connected PostgreSQL database with five known rows, and helpers that speak to
 * the server directly. The connection is opened here and handed to the db::Database under test, so
 * sql() and scalar() run in the same session and see its open transaction. TearDown() lets the
 * Database go before it closes the connection.
 */
#pragma once

#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A fresh database reached as "Data_Base", a test table of items, and scripted dialogs.
class FrameworkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        database_ = std::make_unique<db::Database>("Data_Base");
        database_->adoptHandle(conn_);
        sql("create table fw_item (id integer primary key, nome varchar(40), qtd numeric(12,3), "
            "data timestamp(0), ativo integer default 1)");
        // The rows cover mixed case, a quote, the LIKE characters % and _, a backslash, a null
        // date, a zero quantity and an ativo of 0. Tests rely on the ids 1 to 5.
        sql("insert into fw_item values (1, 'Bravo', 2.5, '2024-03-10', 1), (2, 'alfa', 10, '2024-03-01', "
            "1), "
            "(3, 'Charlie''s', 0, '2024-04-20', 0), (4, '100% puro', 7, null, 1), (5, 'a_b\\c', 1, "
            "'2024-03-31', 1)");
    }
    void TearDown() override {
        database_.reset();
        PQfinish(conn_);
    }
    void sql(const std::string& text) {
        PGresult* r = PQexec(conn_, text.c_str());
        const auto status = PQresultStatus(r);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        std::string msg = PQerrorMessage(conn_);
        // A failed assertion returns from this helper, so the result is freed first; the calling
        // test goes on.
        PQclear(r);
        ASSERT_TRUE(ok) << msg;
    }
    std::string scalar(const std::string& text) {
        PGresult* r = PQexec(conn_, text.c_str());
        // No row, a null and a failed statement all give "<null>"; empty text stays an empty
        // string.
        std::string out = PQntuples(r) && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "<null>";
        PQclear(r);
        return out;
    }
    // The session user's rights (1 = held).
    void setRights(int inserir, int alterar, int excluir) {
        sql("delete from vorna.usuario_direito where usuario = session_user");
        sql("insert into vorna.usuario_direito (usuario, inserir, alterar, excluir) values (session_user, " +
            std::to_string(inserir) + ", " + std::to_string(alterar) + ", " + std::to_string(excluir) + ")");
    }
    static void activate(QWidget& w) {
        w.activateWindow();
        (void)QTest::qWaitForWindowActive(&w, 1000);
    }

    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<db::Database> database_;
    ui::ScriptedDialogs::Scope dialogs_;
};
