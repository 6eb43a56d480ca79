/*
 * Checks two screens reached through a synchronised library: the print preview of the inventory
 * list, and the inconsistency screen that an accounting failure brings up. Each modal is run by a
 * handler registered under its object name, which acts on the dialog and closes it with Rejected.
 * What a handler sees goes into a local variable that the test asserts once the call has returned.
 */
#include "framework/U_Preview.h"
#include "host/library/Library.h"
#include "host/screens/U_ProcessarContabilizacaoInconsistencia.h"
#include "inventory/U_Inventario.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <libpq-fe.h>

#include <gtest/gtest.h>

namespace {

// The library as the host runs it: started, synchronised on the host's connection.
class LibraryReports : public ::testing::Test {
protected:
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK);
        library::Startup();
        library::DBSync(conn_);
    }
    void TearDown() override {
        library::LibExit();
        PQfinish(conn_);
    }
    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    ui::ScriptedDialogs::Scope dialogs_;
};

} // namespace

TEST_F(LibraryReports, ImprimeOnTheInventoryListOpensTheListingPreview) {
    int pages = 0;
    // Both handlers must be registered before the list opens, because the click on B_Print raises
    // this preview while the list's own handler is still running.
    dialogs_->onModal("F_Preview", [&](QDialog& d) {
        QApplication::processEvents();
        pages = static_cast<TF_Preview&>(d).ppViewer1->pageCount();
        return int(QDialog::Rejected);
    });
    dialogs_->onModal("F_Inventario", [&](QDialog&) {
        QTest::mouseClick(F_Inventario->B_Print, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    library::Ex_F_Inventario(true);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(dialogs_->messages().empty());
}

TEST_F(LibraryReports, TheAccountingErrorOfAStockRoutineOpensTheInconsistencyScreen) {
    // Set on conn_, the connection the library adopted, so the company and the failing routine
    // share one session.
    PQclear(PQexec(conn_, "call vorna_pkg_vorna.set_empresa(2)"));
    int rows = 0;
    dialogs_->onModal("F_ProcessarContabilizacaoInconsistencia", [&](QDialog& d) {
        rows = static_cast<TF_ProcessarContabilizacaoInconsistencia&>(d).Q_Inconsistencia->recordCount();
        return int(QDialog::Rejected);
    });
    // A handler whose stock routine fails with the accounting error, as a finalization would.
    const bool finished = ui::dispatch([] {
        db::Query q("Data_Base");
        q.setSql("call vorna_fis_pkg_inconsistencia_contabil.verifica_contabilizacao(2)");
        q.execSql();
    });
    // The handler's exception ends inside dispatch, which reports it as false; the user gets one
    // modal and no message.
    EXPECT_FALSE(finished);
    EXPECT_GT(rows, 0);
    ASSERT_EQ(dialogs_->modals().size(), 1u);
    EXPECT_TRUE(dialogs_->messages().empty());
}
