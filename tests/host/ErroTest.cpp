/*
 * Checks how the error dialog turns an exception into a user message and a technical text,
 * including with a lost connection or a failing accounting display. Translate is called directly,
 * Memo1 holds the wording shown, and sMensagemTecnica keeps the raw text with its SQLSTATE.
 */
#include "host/U_Erro.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "tests/host/HostFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

class ErrorDialog : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Queued for each test so that a dialog opened by Translate closes at once instead of
        // waiting for a user.
        dialogs_->onModal("F_Erro", [](QDialog&) { return int(QDialog::Accepted); });
    }
    TF_Erro form_;
};

TEST_F(ErrorDialog, ShowsTheDatabaseWordingAndKeepsTheRawMessage) {
    const QString raw = "duplicate key value violates unique constraint \"pk_inventario\"";
    // 23505 is PostgreSQL's code for a unique violation. It must reach the technical text even
    // though the user sees different wording.
    form_.Translate(db::DbError(raw, "23505"));
    ASSERT_EQ(dialogs_->modals().size(), 1u);
    const QString shown = form_.Memo1->toPlainText();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_NE(shown, raw) << "the database's wording is shown";
    EXPECT_EQ(form_.sMensagemTecnica, raw + "\nSQLSTATE: 23505");

    form_.Copiarinformaestcnicas1Click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8("****** Mensagem Exibida ******\n") + shown +
                  QString::fromUtf8("\n\n****** Mensagem Técnica ******\n") + raw + "\nSQLSTATE: 23505\n");
}

TEST_F(ErrorDialog, TechnicalTextCarriesWhatTheServerAddedToTheMessage) {
    try {
        // The error is raised by the server itself, so its detail, hint and context travel the
        // real path through the driver. P0001 is the code PostgreSQL gives a plain RAISE
        // EXCEPTION.
        db::Query q("Data_Base");
        q.setSql("DO $$ BEGIN RAISE EXCEPTION 'Saldo insuficiente' USING DETAIL = 'produto 7', "
                 "HINT = 'Conte o produto de novo.'; END $$");
        q.execSql();
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        form_.Translate(e);
    }
    EXPECT_EQ(form_.Memo1->toPlainText(), "Saldo insuficiente");
    const QStringList linhas = form_.sMensagemTecnica.split('\n');
    // Stops the test before indexing a list that is too short. More than five lines are accepted
    // because the context may span several.
    ASSERT_GE(linhas.size(), 5);
    EXPECT_EQ(linhas[0], "Saldo insuficiente");
    EXPECT_EQ(linhas[1], "SQLSTATE: P0001");
    EXPECT_EQ(linhas[2], "DETAIL: produto 7");
    EXPECT_EQ(linhas[3], "HINT: Conte o produto de novo.");
    EXPECT_TRUE(linhas[4].startsWith("CONTEXT: PL/pgSQL function inline_code_block"))
        << linhas[4].toStdString();
}

TEST_F(ErrorDialog, ALostConnectionStillShowsTheRawMessage) {
    // Replaces the fixture's connection with one that can be killed. Pointing conn_ at the new
    // handle lets TearDown release it and keeps the old one from being finished twice.
    PQfinish(conn_);
    conn_ = PQconnectdb("dbname=postgres");
    PGconn* dead = conn_;
    sessionExec("select 1");
    // Terminate our own backend: the next statement fails.
    PGresult* r = PQexec(dead, "select pg_terminate_backend(pg_backend_pid())");
    PQclear(r);
    module_->Database1->adoptHandle(dead);
    form_.Translate(core::Error("server closed the connection unexpectedly"));
    ASSERT_EQ(dialogs_->modals().size(), 1u);
    EXPECT_EQ(form_.Memo1->toPlainText(), "server closed the connection unexpectedly");
}

TEST_F(ErrorDialog, AccountingFailuresRecordShowAndAlwaysClear) {
    // A debit of 10 with a credit of 0 does not balance, which gives the accounting check
    // something to record. It is inserted on the adopted connection, the one the module works
    // with.
    sessionExec("insert into vorna_fis.lancamento_contabil (id_lancamento_contabil, codigo_empresa, data, "
                "chave, especie, documento,"
                " conta_contabil, valor_debito, valor_credito) values (999001, 1, localtimestamp(0), 1, "
                "'NF', '123', '1.1', 10, 0)");
    // Stays -1 if the callback does not run, so the check below proves both that it ran and that
    // rows existed at that moment.
    int shownWithRows = -1;
    form_.mostraInconsistencias = [&] {
        shownWithRows =
            std::stoi(sessionScalar("select count(*) from vorna_fis.inconsistencia_contabilizacao"));
        // Failing inside the display shows that the recorded rows are cleared even when the
        // exception leaves Translate.
        throw core::Error("falha ao mostrar");
    };
    EXPECT_THROW(form_.Translate(db::DbError("ORA-20001: CTB_ONLINE: lançamento inconsistente")),
                 core::Error);
    EXPECT_GT(shownWithRows, 0);
    EXPECT_TRUE(dialogs_->modals().empty());
    EXPECT_TRUE(dialogs_->messages().empty());
    EXPECT_EQ(sessionScalar("select count(*) from vorna_fis.inconsistencia_contabilizacao"), "0");
}

TEST_F(ErrorDialog, EnterInTheMemoClosesTheDialog) {
    form_.show();
    // The window must be on screen before focus and key events can be relied on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    form_.Memo1->setFocus();
    // A plain text editor would insert a line break on Return; here the key has to accept the
    // dialog instead.
    QTest::keyClick(form_.Memo1, Qt::Key_Return);
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(form_.result(), QDialog::Accepted);
}
