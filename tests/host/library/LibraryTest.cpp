/*
 * Takes the library through start-up, synchronisation, opening a screen and release, against a
 * test database. The fixture starts and releases the library around each test but leaves
 * synchronisation to the test body, so a test can also call functions too early. Scripted dialogs
 * record the modals and messages that would otherwise wait for a user. The last two tests use no
 * fixture: one loads the plug-in by its exported symbols, the other runs the host program as a
 * separate process and judges it by its exit code.
 */
#include "host/library/Library.h"
#include "host/U_Datamodule_Library.h"
#include "host/U_Erro.h"
#include "inventory/U_Inventario.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Language.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>

#include <libpq-fe.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A failed assertion here returns from this helper only, so the calling test carries on. The
// result can be cleared before the message is read because PQerrorMessage takes its text from the
// connection.
void exec(PGconn* conn, const char* sql) {
    PGresult* r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    ASSERT_TRUE(ok) << PQerrorMessage(conn);
}

class LibraryLife : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK);
        library::Startup();
    }
    void TearDown() override {
        // The library goes before the connection it adopted, so the handle is still open while it
        // releases its objects.
        library::LibExit();
        library::setLocalClock({});
        PQfinish(conn_);
    }
    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    ui::ScriptedDialogs::Scope dialogs_;
};

} // namespace

TEST_F(LibraryLife, DBSyncAdoptsTheConnectionAndConsumesTheSessionRows) {
    // The '*BDE*' prefix is dropped and c_value becomes the value: '*BDE*LANGUAGE' with '3' gives
    // LANGUAGE=3. The expected list follows n_value 1, 2, which is also the insertion order.
    exec(conn_, "insert into vorna.vorna_session (name, c_value, n_value) values"
                " ('*BDE*LANGUAGE', '3', 1), ('*BDE*DEFAULT COMPANY', '2', 2)");
    library::DBSync(conn_);
    EXPECT_EQ(library::stage(), library::Stage::Synchronised);
    EXPECT_EQ(DataModule_Library->Database1->handle(), conn_);
    EXPECT_EQ(DataModule_Library->Database1->params(), (QStringList{"LANGUAGE=3", "DEFAULT COMPANY=2"}));
    EXPECT_EQ(ui::mainLanguageDispatcher().activeLanguage(), 3);

    // The rows were consumed: a second DBSync without new rows empties the list and resets the language.
    library::DBSync(conn_);
    EXPECT_TRUE(DataModule_Library->Database1->params().isEmpty());
    EXPECT_EQ(ui::mainLanguageDispatcher().activeLanguage(), 1);
}

TEST_F(LibraryLife, UnreadableLanguageReadsAsOne) {
    exec(conn_, "insert into vorna.vorna_session (name, c_value, n_value) values ('*BDE*LANGUAGE', 'x', 1)");
    library::DBSync(conn_);
    EXPECT_EQ(ui::mainLanguageDispatcher().activeLanguage(), 1);
}

TEST_F(LibraryLife, ClockGuardAcceptsExactlyThreeHours) {
    library::DBSync(conn_);
    struct Case {
        qint64 offsetSecs;
        bool opens;
    };
    // The limit is inclusive and holds in both directions: 10800 seconds either way open the form,
    // 10860 do not.
    const Case cases[] = {{2 * 3600 + 59 * 60, true},
                          {3 * 3600, true},
                          {-3 * 3600, true},
                          {3 * 3600 + 60, false},
                          {-(3 * 3600 + 60), false}};
    for (const auto& c : cases) {
        dialogs_->clear();
        // The workstation's clock runs offset seconds behind the server's. Inside a transaction the
        // server's clock stands still, so both readings see the same server time.
        exec(conn_, "begin");
        PGconn* conn = conn_;
        library::setLocalClock([&c, conn] {
            PGresult* r = PQexec(conn, "select to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS')");
            const QDateTime server = QDateTime::fromString(PQgetvalue(r, 0, 0), "yyyy-MM-dd HH:mm:ss");
            PQclear(r);
            // The sign is turned because a positive offset means a clock that is behind: 10800
            // with the server at 12:00:00 gives 09:00:00.
            return server.addSecs(-c.offsetSecs);
        });
        library::Ex_F_Inventario(true);
        EXPECT_EQ(dialogs_->modals().size(), c.opens ? 1u : 0u) << c.offsetSecs;
        EXPECT_EQ(dialogs_->messages().size(), c.opens ? 0u : 1u) << c.offsetSecs;
        if (!c.opens) {
            EXPECT_EQ(dialogs_->messages()[0].text,
                      QString::fromUtf8("Data/hora do servidor é muito diferente do computador local."));
        }
        EXPECT_TRUE(F_Inventario.isNull()) << "the form is freed in both cases";
        // Ends the transaction so that the next case's begin starts a new one with its own frozen
        // time.
        exec(conn_, "rollback");
    }

    // Non-modal: no comparison, the screen stays open.
    library::setLocalClock([] { return QDateTime::currentDateTime().addSecs(5 * 3600); });
    dialogs_->clear();
    library::Ex_F_Inventario(false);
    EXPECT_TRUE(dialogs_->messages().empty());
    ASSERT_FALSE(F_Inventario.isNull());
    EXPECT_TRUE(F_Inventario->isVisible());
    // The non-modal form outlives the call that opened it, so the test frees it before TearDown
    // releases the library.
    delete F_Inventario.data();
}

TEST_F(LibraryLife, ExportsCalledOutOfOrderGiveAClearError) {
    EXPECT_THROW(library::Ex_F_Inventario(true), core::Error);
    library::LibExit();
    EXPECT_EQ(library::stage(), library::Stage::Released);
    EXPECT_TRUE(F_Erro.isNull());
    EXPECT_TRUE(DataModule_Library.isNull());
    EXPECT_THROW(library::DBSync(conn_), core::Error);
    // Restarts what this test released, so that TearDown's LibExit again finds a started library.
    library::Startup();
}

// The plug-in itself, loaded as the host loads it.
TEST(PlugIn, LoadsSynchronisesOpensAndExits) {
    testing_support::TestDatabase test;
    PGconn* conn = PQconnectdb(test.conninfo().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    // RTLD_NOW makes an unresolved symbol fail here instead of at the first call into the plug-in.
    void* lib = dlopen(VORNA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto dbSync = reinterpret_cast<void (*)(void*, PGconn*, void*)>(dlsym(lib, "DBSync"));
    auto open = reinterpret_cast<void (*)(void*, unsigned char)>(dlsym(lib, "Ex_F_Inventario"));
    auto exit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
    ASSERT_TRUE(dbSync && open && exit);

    exec(conn, "insert into vorna.vorna_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '2', 1)");
    dbSync(nullptr, conn, nullptr);
    EXPECT_EQ(test.scalar("select count(*) from vorna.vorna_session_dados"), "0");

    // The modal list is shown and closed by the user.
    bool shown = false;
    // Queued before the call because open blocks until the modal closes; the timer fires inside
    // the modal's event loop. With no active modal, shown stays false.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = modal->objectName() == "F_Inventario";
            modal->close();
        }
    });
    open(nullptr, 1);
    EXPECT_TRUE(shown);
    // The plug-in releases its objects while its code is still loaded and the connection still
    // open.
    exit();
    dlclose(lib);
    PQfinish(conn);
}

// The host stand-in as its own process: the library creates the application object itself.
TEST(HostStandIn, SynchronisesAndExitsInItsOwnProcess) {
    testing_support::TestDatabase test;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(env);
    host.start(VORNA_HOST_PATH, {"--db", QString::fromStdString(test.conninfo()), "--open", "0"});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
}
