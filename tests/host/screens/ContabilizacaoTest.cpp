/*
 * Follows an accounting failure from the database check to the user. The check's exception is
 * handed to the error form's Translate, which reaches the inconsistency screen through a hook, or
 * shows the ordinary error dialog when no inconsistency is recorded. Handlers for the modal read
 * the screen's query and press its print button, and the report goes to a PDF whose text is then
 * read back.
 */
#include "host/U_Erro.h"
#include "host/screens/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/core/Errors.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/Grid.h"
#include "tests/host/HostFixture.h"

#include <QDate>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The accounting check as a stock routine calls it, on the library's connection.
void verifica(int empresa) {
    db::Query q("Data_Base");
    q.setSql("call vorna_fis_pkg_inconsistencia_contabil.verifica_contabilizacao(:empresa)");
    q.paramByName("empresa").setAsInteger(empresa);
    q.execSql();
}

// The "-" sends the text to standard output. If pdftotext cannot be started the result is empty,
// so the failure shows up in the caller's contains checks.
QString pdfText(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class Contabilizacao : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Translate opens the screen only through this hook, so it has to be set before a test
        // hands an error to the form.
        form_.mostraInconsistencias = [] { P_MostraInconsistenciasContabeis(); };
    }
    TF_Erro form_;
};

TEST_F(Contabilizacao, OnlineCompanyWithInconsistentEntriesRaisesTheAccountingError) {
    // Company 2 accounts on-line and has an unbalanced entry set; company 1 does not account on-line.
    try {
        verifica(2);
        // FAIL also leaves the test, so the steps below do not run from a wrong starting state.
        FAIL() << "no accounting error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(core::messageOf(e).contains("CTB_ONLINE")) << core::messageOf(e).toStdString();
    }
    EXPECT_NO_THROW(verifica(1));
    sql("delete from vorna_fis.lancamento_contabil where codigo_empresa = 2 and "
        "chave in (7001, 7002)");
    EXPECT_NO_THROW(verifica(2)) << "consistent accounting passes";
    // A debit of 5 with no credit given makes company 2 inconsistent again after the deletion
    // above had cleared it.
    sql("insert into vorna_fis.lancamento_contabil (id_lancamento_contabil, codigo_empresa, data, chave, "
        "especie, "
        "valor_debito) values (99001, 2, current_date, 1, 'INV', 5)");
    EXPECT_THROW(verifica(2), db::DbError);
    // The unbalanced entry stays in place; only switching off contabilizacao_online makes the
    // check pass now.
    sql("update vorna_fis.parametro_contabilizacao set contabilizacao_online = 0 where codigo_empresa = 2");
    EXPECT_NO_THROW(verifica(2));
}

TEST_F(Contabilizacao, ErrorDialogShowsTheScreenWhoseReportPrintsTheWholeDescription) {
    // The text has 16 * 11 + 24 = 200 characters. The description built from it passes 250, so the
    // grid's DESCRICAO is cut while DESCRICAO_ERRO keeps the whole.
    const QString historico = QString("HISTÓRICO LONGO ").repeated(11) + "COMPLEMENTO FIM DO TEXTO";
    sql("insert into vorna_fis.lancamento_contabil (id_lancamento_contabil, codigo_empresa, data, chave, "
        "especie, "
        "documento, historico, valor_debito, valor_credito) values (990001, 2, current_date, 9, 'INV', '77', "
        "'" +
        historico.toStdString() + "', 0, 0)");
    sessionExec("call vorna_pkg_vorna.set_empresa(2)");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("inconsistencias.pdf");
    dialogs_->printToPdf(pdf);
    int linhas = 0;
    // The handler returns int, so it can use only EXPECT checks: a fatal ASSERT needs a function
    // that returns void.
    dialogs_->onModal("F_ProcessarContabilizacaoInconsistencia", [&](QDialog& d) {
        auto& tela = static_cast<TF_ProcessarContabilizacaoInconsistencia&>(d);
        EXPECT_EQ(tela.windowTitle(), "Inconsistências Contábeis");
        db::Query& q = *tela.Q_Inconsistencia;
        linhas = q.recordCount();
        // Moves the query to the entry inserted above with key 9; the two length checks that
        // follow read that row.
        EXPECT_TRUE(q.locate("CHAVE", 9));
        EXPECT_EQ(q.field("DESCRICAO").asString().size(), 250) << "cut in the grid";
        EXPECT_GT(q.field("DESCRICAO_ERRO").asString().size(), 250);
        EXPECT_EQ(tela.cxGrid1->model()->footerText(0), "Total:" + QString::number(linhas));
        EXPECT_EQ(tela.sEmpresaContabil, "FRIGORÍFICO VALE DO RIO LTDA");
        const QStringList periodo = tela.sPeriodoContabil.split(" a ");
        EXPECT_EQ(periodo.size(), 2);
        // The period covers a single day, so both ends are equal. value() gives an empty string
        // for a missing part instead of failing on the index.
        EXPECT_EQ(periodo.value(0), periodo.value(1));
        QTest::mouseClick(tela.B_Imprime, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    try {
        verifica(2);
    } catch (const std::exception& e) {
        form_.Translate(e);
    }
    // At least the demo's unbalanced set and the entry added here.
    EXPECT_GE(linhas, 2);
    ASSERT_EQ(dialogs_->modals().size(), 1u) << "the screen, not the message box";
    EXPECT_TRUE(dialogs_->messages().empty());
    EXPECT_EQ(sessionScalar("select count(*) from vorna_fis.inconsistencia_contabilizacao"), "0");
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Relação Inconsistências Contabilização"));
    EXPECT_TRUE(text.contains("FRIGORÍFICO VALE DO RIO LTDA"));
    EXPECT_TRUE(text.contains("FIM DO TEXTO")) << "the report prints the description whole";
    EXPECT_TRUE(text.contains("Vorna - Sistemas Corporativos - RB"));
}

TEST_F(Contabilizacao, WithNothingRecordedTheOrdinaryDialogShowsTheMessage) {
    sql("delete from vorna_fis.lancamento_contabil");
    sessionExec("call vorna_pkg_vorna.set_empresa(2)");
    // The error is built by hand, without running the check, so it carries the CTB_ONLINE mark but
    // nothing has been recorded. The mark alone must not open the inconsistency screen.
    form_.Translate(core::Error("ORA-20001: CTB_ONLINE: lançamento recusado"));
    ASSERT_EQ(dialogs_->modals().size(), 1u);
    EXPECT_EQ(dialogs_->modals()[0].objectName, "F_Erro");
    EXPECT_FALSE(form_.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form_.sMensagemTecnica, "ORA-20001: CTB_ONLINE: lançamento recusado");
}

TEST_F(Contabilizacao, WithoutACurrentCompanyTheHeaderReadsAll) {
    sessionExec("call vorna_pkg_vorna.set_empresa(null)");
    TF_ProcessarContabilizacaoInconsistencia tela;
    EXPECT_EQ(tela.sEmpresaContabil, "<Todas>");
    // Fills the report's header directly, so the label can be read without printing.
    tela.RelatorioBeforePrint();
    EXPECT_EQ(tela.Relatorio.find("pplbEmpresa")->text, "<Todas>");
}

// The demo's own case: company 2 has one unbalanced entry set, so the report has one row, and that
// row's description prints.
TEST_F(Contabilizacao, AOneRowReportPrintsItsDescription) {
    sessionExec("call vorna_pkg_vorna.set_empresa(2)");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("inconsistencias.pdf");
    dialogs_->printToPdf(pdf);
    QString descricao;
    dialogs_->onModal("F_ProcessarContabilizacaoInconsistencia", [&](QDialog& d) {
        auto& tela = static_cast<TF_ProcessarContabilizacaoInconsistencia&>(d);
        EXPECT_EQ(tela.Q_Inconsistencia->recordCount(), 1);
        descricao = tela.Q_Inconsistencia->field("DESCRICAO_ERRO").asString();
        QTest::mouseClick(tela.B_Imprime, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    try {
        verifica(2);
    } catch (const std::exception& e) {
        form_.Translate(e);
    }
    // An empty description would be found in any text and make the last check pass without proving
    // anything.
    ASSERT_FALSE(descricao.isEmpty());
    const QString text = pdfText(pdf);
    // Only the first four words are compared, because the layout may break a longer description
    // across lines.
    EXPECT_TRUE(text.contains(descricao.section(' ', 0, 3))) << text.toStdString();
}
