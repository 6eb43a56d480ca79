// The progress window of long statements: shown past its delay while the statement runs (painted
// meanwhile), never for a short one; the statement's answer and errors are those of a plain call.
#include "framework/C_Global_Form5.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "tests/framework/FrameworkFixture.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

class LongWorkProgressTest : public FrameworkFixture {
protected:
    db::Connection& conexao() { return database_->connection(); }
};

// A progress window shown while the statement runs.
bool janelaVisivel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
            return true;
    return false;
}

TEST_F(LongWorkProgressTest, ShownWhileAStatementRunsPastTheDelayAndGoneAfter) {
    QWidget tela;
    bool vistaDuranteAEspera = false;
    {
        framework::LongWorkProgress progresso(&tela, QStringLiteral("Atualizando..."), 100);
        // a second hook sees the window painted while the server sleeps
        const auto proprio = conexao().whileWaiting;
        conexao().whileWaiting = [&] {
            proprio();
            vistaDuranteAEspera = vistaDuranteAEspera || janelaVisivel();
        };
        const db::Result r = conexao().exec(QStringLiteral("select pg_sleep(0.5), 42"));
        conexao().whileWaiting = proprio;
        EXPECT_EQ(r.text(0, 1), QStringLiteral("42"));
        EXPECT_TRUE(progresso.shown());
    }
    EXPECT_TRUE(vistaDuranteAEspera);
    EXPECT_FALSE(janelaVisivel());
    EXPECT_FALSE(conexao().whileWaiting); // the connection blocks again
}

TEST_F(LongWorkProgressTest, NotShownForAShortStatementAndErrorsAreTheServers) {
    framework::LongWorkProgress progresso(nullptr, QStringLiteral("Atualizando..."), 60000);
    EXPECT_EQ(conexao().exec(QStringLiteral("select count(*) from fw_item")).text(0, 0), QStringLiteral("5"));
    try {
        conexao().exec(QStringLiteral("insert into fw_item (id) values (1)"));
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("23505"));
    }
    // the connection is usable after the error
    EXPECT_EQ(conexao().exec(QStringLiteral("select 1")).text(0, 0), QStringLiteral("1"));
    EXPECT_FALSE(progresso.shown());
}

} // namespace
