// vorna-senha-papel as an administrator runs it: its help, a run without a password to use, and the
// password itself, which no statement's text carries into the server log, even a failed one.
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using testing_support::TestDatabase;

struct Saida {
    int status = -1;
    std::string out, err;
};

// Runs the tool without a terminal (standard input is an empty pipe), with VORNA_DB and, unless
// empty, VORNA_ROLE_PASSWORD.
Saida senhaPapel(const QStringList& argumentos, const std::string& conninfo = "",
                 const std::string& senha = "") {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VORNA_ROLE_PASSWORD"));
    env.insert(QStringLiteral("VORNA_DB"), QString::fromStdString(conninfo));
    if (!senha.empty())
        env.insert(QStringLiteral("VORNA_ROLE_PASSWORD"), QString::fromStdString(senha));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(VORNA_SOURCE_DIR "/moduledb/vorna-senha-papel")} + argumentos);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

std::string serverLog() {
    const char* work = std::getenv("VORNA_TEST_WORKDIR");
    std::ifstream in(std::string(work ? work : "") + "/pg/server.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SenhaPapel, HelpAndARunWithoutPasswordOrTerminalSayWhatToDo) {
    const Saida ajuda = senhaPapel({QStringLiteral("--help")});
    EXPECT_EQ(ajuda.status, 0);
    EXPECT_NE(ajuda.out.find("Usage: vorna-senha-papel [--if-set]"), std::string::npos) << ajuda.out;
    EXPECT_NE(ajuda.out.find("VORNA_ROLE_PASSWORD"), std::string::npos);
    EXPECT_EQ(ajuda.err, "");

    const Saida semSenha = senhaPapel({});
    EXPECT_EQ(semSenha.status, 1);
    EXPECT_EQ(semSenha.err,
              "vorna-senha-papel: sem terminal para perguntar a senha; defina VORNA_ROLE_PASSWORD\n");

    EXPECT_EQ(senhaPapel({QStringLiteral("--if-set")}).status, 0);
    const Saida opcao = senhaPapel({QStringLiteral("--senha")});
    EXPECT_EQ(opcao.status, 2);
    EXPECT_NE(opcao.err.find("--senha"), std::string::npos);
}

TEST(SenhaPapel, ThePasswordNeverReachesTheServerLog) {
    const std::string senha = "Pw'\\\"$ção;" + std::to_string(std::rand()) + "-" + std::to_string(::getpid());

    // A database without the module: refused before the password is sent.
    TestDatabase semModulo(testing_support::hostTemplateName());
    const Saida recusada = senhaPapel({}, semModulo.conninfo(), senha);
    EXPECT_EQ(recusada.status, 3);
    EXPECT_NE(recusada.err.find("não tem o módulo de inventário"), std::string::npos) << recusada.err;

    // The module, but the write fails on the server (a trigger refuses it): the failed statement is
    // logged, without the password.
    TestDatabase db;
    db.exec("create function public.recusa_senha() returns trigger language plpgsql as "
            "$$begin raise exception 'recusado pelo teste'; end$$;"
            "create trigger tg_recusa before insert or update on vorna.papel_senha "
            "for each row execute function public.recusa_senha()");
    const Saida falhou = senhaPapel({}, db.conninfo(), senha);
    EXPECT_NE(falhou.status, 0);
    EXPECT_NE(falhou.err.find("recusado pelo teste"), std::string::npos) << falhou.err;

    db.exec("drop trigger tg_recusa on vorna.papel_senha");
    const Saida gravada = senhaPapel({}, db.conninfo(), senha);
    EXPECT_EQ(gravada.status, 0) << gravada.err;

    const std::string log = serverLog();
    ASSERT_NE(log.find("recusado pelo teste"), std::string::npos) << "the server log was not found";
    EXPECT_EQ(log.find(senha), std::string::npos);
    // The stored hash is the password's (given hex-encoded here too).
    EXPECT_EQ(db.scalar("select hash = public.crypt(convert_from(decode('" +
                        QByteArray::fromStdString(senha).toHex().toStdString() +
                        "', 'hex'), 'UTF8'), hash) from vorna.papel_senha where papel = 'vorna_user'"),
              "t");
}

} // namespace
