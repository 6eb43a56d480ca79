// vorna-coleta as a user runs it: exit status, what it prints, and what it leaves in the database.
#include "tests/support/Sessao.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

namespace {

using testing_support::TestDatabase;

// What one run left behind. The status stays -1 when the program could not be forked or was ended
// by a signal; after a terminal run err is empty, because the terminal mixes both streams into
// out.
struct Saida {
    int status = -1;
    std::string out, err;
};

// GoogleTest builds a new fixture object for each test, so a test starts from its own copy of the
// template and an empty folder, and the ids and counts it expects do not depend on the order of
// the tests.
class Coleta : public ::testing::Test {
protected:
    // Runs the program to its end with pipes as its standard streams, which is also what makes it
    // see no terminal. A run longer than 30 seconds fails the expectation, but the result is still
    // returned.
    Saida roda(const QStringList& argumentos) {
        QProcess p;
        p.setProgram(QStringLiteral(VORNA_COLETA_PATH));
        // The connection string carries the database name alone; server and user reach the program
        // through the libpq environment variables it inherits from the test.
        p.setArguments(QStringList{QStringLiteral("--db"), QString::fromStdString(db.conninfo())} +
                       argumentos);
        p.start();
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    // The same on a terminal (a pseudo-terminal is standard input, output and error): all it
    // wrote to the terminal.
    Saida rodaNoTerminal(const QStringList& argumentos) {
        // Turns the arguments into UTF-8 and hands them to the overload below. A braced list that
        // holds a QString comes here, since a QString does not convert to std::string.
        std::vector<std::string> textos;
        for (const QString& a : argumentos)
            textos.push_back(a.toStdString());
        return rodaNoTerminal(textos);
    }
    // Arguments as bytes (text that is not UTF-8 included).
    Saida rodaNoTerminal(std::vector<std::string> argumentos) {
        // Unlike the QProcess path, nothing here passes through QString, so the program receives
        // these bytes exactly as the test wrote them.
        std::vector<std::string> textos{VORNA_COLETA_PATH, "--db", db.conninfo()};
        textos.insert(textos.end(), argumentos.begin(), argumentos.end());
        // The pointers lead into the strings of textos, so textos must not grow or change between
        // here and execv. The list is complete before the fork, which leaves the child nothing to
        // do but replace itself.
        std::vector<char*> argv;
        for (auto& t : textos)
            argv.push_back(t.data());
        argv.push_back(nullptr);
        int terminal = -1;
        // The child gets the new terminal as standard input, output and error; the parent keeps
        // the other end in terminal.
        const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid == 0) {
            execv(argv[0], argv.data());
            // Reached when execv fails. Without it the child would go on as a second copy of the
            // test binary, and exit instead of _exit would run the parent's exit handlers and
            // flush its buffers twice. 127 is the shell's status for a command not found.
            _exit(127);
        }
        Saida s;
        if (pid < 0)
            return s;
        char bloco[4096];
        // Reads until the child's side is closed, which Linux reports as an error (EIO) rather
        // than as end of file, so both 0 and -1 end the loop. Reading comes before waitpid because
        // a child with much output would block on a full terminal buffer and never exit.
        for (ssize_t n; (n = read(terminal, bloco, sizeof bloco)) > 0;)
            s.out.append(bloco, size_t(n));
        close(terminal);
        int status = 0;
        waitpid(pid, &status, 0);
        s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return s;
    }
    // Row counts as "counted boxes/readings", such as "0/2". The first number covers all
    // inventories, the second inventory 100 alone. Tests compare the text before and after refused
    // calls to see that no row was added.
    std::string escrito() {
        return db.scalar(
            "select (select count(*) from vorna_pcp.inventario_contagem) || '/' || (select count(*) "
            "from vorna_pcp.inventario_codbar where id_inventario = 100)");
    }

    TestDatabase db;
    QTemporaryDir dir;
};

// Walks one inventory from refusal to a stored count: not started, then started with an unknown
// box, then pallet data without a pallet, and last a complete call. The refusals must end with
// status 1 and leave the row counts as they were.
TEST_F(Coleta, CountsAndBalance) {
    Saida s = roda({"conta", "100", "1", "900101"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "vorna-coleta: Inventário 100 não está iniciado (situação: Pendente): a contagem não é "
                     "aceita.\n");

    // Situation 1 opens the inventory for counting; without this step the calls below would be
    // refused for the same reason as the first one, and their own checks would not be reached.
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    const std::string antes = escrito();
    s = roda({"conta", "100", "1", "900999"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "vorna-coleta: Caixa (etiqueta) 900999 não cadastrada.\n");
    EXPECT_EQ(roda({"conta", "100", "1", "900101", "--volume", "3"}).status, 1); // pallet data needs a pallet
    EXPECT_EQ(escrito(), antes);

    s = roda({"conta", "100", "1", "900101", "--pallet", "900101", "--peso-pallet", "110,5", "--producao",
              "24/11/2026"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "Caixa 900101 contada na contagem 1 do inventário 100.\n");
    EXPECT_EQ(
        db.scalar("select c.id_pallet from vorna_pcp.inventario_contagem c where id_lote_entrada = 900101"),
        "900101");

    // Looks for the product and quantity lines inside the output rather than comparing all of it,
    // so other lines around them do not matter.
    s = roda({"saldo", "20", "400401"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("Produto 400401 - PERNIL SUÍNO CONGELADO (KG)\nQuantidade: 5\n"), std::string::npos)
        << s.out;
    EXPECT_EQ(roda({"saldo", "20", "999999"}).status, 1);
}

TEST_F(Coleta, ReadingsOneByOneAndFromAScannerFile) {
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    EXPECT_EQ(roda({"leitura", "100", "1", "2000000900111"}).status, 0);
    EXPECT_EQ(
        roda({"leitura", "100", "1", "7891234500011", "--peso", "21.4", "--maquina", "COLETOR-09"}).status,
        0);
    // One entry per reading, in the order stored, as sequence:weight:quantity. The first call gave
    // no weight, so it must have taken the one registered for box 900111; the second keeps its own
    // 21.4. Both get quantity 1 by default.
    EXPECT_EQ(
        db.scalar("select string_agg(coalesce(sequencial_produto::text, '-') || ':' || peso || ':' || "
                  "quantidade, ',' order by id_inventario_codbar) from vorna_pcp.inventario_codbar where "
                  "id_inventario = 100"),
        db.scalar("select '1:' || peso || ':1' from vorna_pcp.lote_entrada where id_lote_entrada = 900111") +
            ",1:21.4:1");

    const std::string antes = escrito();
    const std::string ruim = dir.filePath("ruim.csv").toStdString();
    std::ofstream(ruim) << "codigo;peso;quantidade;data\n2000000900112;;;\nETIQUETA RASGADA;0;1\n"
                           "7891234500011;abc;1\n";
    Saida s = roda({"importa", "100", "1", QString::fromStdString(ruim)});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(
        s.err,
        "vorna-coleta: linha 4: peso inválido: abc (de 0 a 999999,999 kg) (nenhuma leitura do arquivo foi "
        "gravada)\n");
    EXPECT_EQ(escrito(), antes);

    const std::string bom = dir.filePath("bom.csv").toStdString();
    // A first line that only mentions "cod" is data; decimal commas; a quoted ';' and '\\'.
    std::ofstream(bom) << "COD-7;0;1\r\n2000000900112;;;2026-12-01 08:15\n\"ETIQUETA; \\RASGADA\";0;1\n"
                          "7891234500011;21,9;1;31/12/2026\n";
    // The user name is stored in capitals, and the queries below use JOAO to tell these four
    // readings from the two made earlier in this test.
    s = roda({"importa", "100", "1", QString::fromStdString(bom), "--usuario", "joao"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "4 leitura(s) registrada(s) na contagem 1 do inventário 100.\n");
    EXPECT_EQ(db.scalar("select string_agg(concat_ws(':', coalesce(sequencial_produto::text, '-'), codbar, "
                        "peso, quantidade, usuario_leitura), ',' order by id_inventario_codbar) from "
                        "vorna_pcp.inventario_codbar where id_inventario = 100 and usuario_leitura = 'JOAO'"),
              "-:COD-7:0:1:JOAO,1:2000000900112:" +
                  db.scalar("select peso from vorna_pcp.lote_entrada where id_lote_entrada = 900112") +
                  ":1:JOAO,-:ETIQUETA; \\RASGADA:0:1:JOAO,1:7891234500011:21.9:1:JOAO");
    // Two date forms are accepted: year first with a time, and day first without one, which is
    // stored as midnight. The user filter matters here, because 7891234500011 was also read
    // earlier without a file.
    EXPECT_EQ(db.scalar("select string_agg(to_char(data_leitura, 'DD/MM/YYYY HH24:MI'), ',' order by "
                        "id_inventario_codbar) from vorna_pcp.inventario_codbar where codbar in "
                        "('2000000900112', '7891234500011') and usuario_leitura = 'JOAO'"),
              "01/12/2026 08:15,31/12/2026 00:00");
}

// An import shows its progress on a terminal (lines read and checked, a bar, the closing counts)
// and nothing of it into a pipe.
TEST_F(Coleta, ImportProgressOnATerminalOnly) {
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    const std::string arquivo = dir.filePath("muitas.csv").toStdString();
    {
        // The inner block closes the stream, and with it writes out its buffer, before the program
        // opens the file.
        std::ofstream f(arquivo);
        f << "codigo;peso;quantidade\n";
        // With the header this makes 20001 lines for 20000 readings, the two numbers the closing
        // line has to tell apart. The decimal comma in 1,5 does not clash with the ';' between
        // fields.
        for (int i = 0; i < 20000; ++i)
            f << "ETQ-" << i << ";1,5;1\n";
    }
    Saida s = rodaNoTerminal({"importa", "100", "1", QString::fromStdString(arquivo)});
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_NE(s.out.find("lendo: "), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("[##############################] 100%"), std::string::npos) << s.out;
    // The program writes a plain newline; the terminal turns it into "\r\n" on its way out.
    EXPECT_NE(s.out.find("20001 linha(s) lida(s), 20000 conferida(s), 20000 leitura(s) gravada(s).\r\n"),
              std::string::npos)
        << s.out;
    EXPECT_NE(s.out.find("20000 leitura(s) registrada(s) na contagem 1 do inventário 100."),
              std::string::npos);

    // The same file through pipes. These codes name no box, so all 20000 are stored a second time
    // and none is reported as repeated. Comparing the whole of both streams shows that no progress
    // text got into them.
    s = roda({"importa", "100", "1", QString::fromStdString(arquivo)});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.out, "20000 leitura(s) registrada(s) na contagem 1 do inventário 100.\n");
}

// Every bad number and malformed line is refused with the line (or option) at fault, and nothing
// is written.
TEST_F(Coleta, BadNumbersAndMalformedLinesAreRefused) {
    // The cases below use both inventories. One left pending could be refused for its situation,
    // and the number or line at fault would not show.
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario in (100, 101)");
    // Writes a file in the test's folder and returns its path. Binary mode keeps the bytes as
    // given, among them NUL, tabs and text outside UTF-8. The table below creates its files before
    // the first run, so a name used twice would overwrite an earlier case.
    const auto arquivo = [&](const std::string& nome, const std::string& conteudo) {
        const std::string caminho = dir.filePath(QString::fromStdString(nome)).toStdString();
        std::ofstream(caminho, std::ios::binary) << conteudo;
        return QString::fromStdString(caminho);
    };
    const std::string bom = "2000000900111;19,4;1\n";
    const QString longo = arquivo("longo.csv", bom + bom + "X" + std::string(100, '9') + ";1;1\n");
    // The message is searched for inside the error output, so a shorter entry pins just its
    // beginning. Columns count from 1: the tab after the 13 digits of 2000000920101 is column 14.
    // The NUL text is passed with its length, since otherwise the string would end at the NUL, and
    // it is split in two literals so that the digits after \0 do not join the escape.
    struct Caso {
        QStringList argumentos;
        std::string mensagem;
    } casos[] = {
        {{"leitura", "100", "1", "2000000900111", "--peso", "nan"},
         "leitura: peso inválido: nan (de 0 a 999999,999 kg)"},
        {{"leitura", "100", "1", "2000000900111", "--peso", "inf"}, "leitura: peso inválido: inf"},
        {{"leitura", "100", "1", "2000000900111", "--peso", "-1"}, "leitura: peso inválido: -1"},
        {{"leitura", "100", "1", "2000000900111", "--peso", "1000000"}, "leitura: peso inválido: 1000000"},
        {{"leitura", "100", "1", "2000000900111", "--peso", "0x10"}, "leitura: peso inválido: 0x10"},
        {{"leitura", "100", "1", "2000000900111", "--quantidade", "1e400"},
         "leitura: quantidade inválida: 1e400 (maior que 0 e menor que 1000000)"},
        {{"leitura", "100", "1", "2000000900111", "--quantidade", "0"}, "leitura: quantidade inválida: 0"},
        {{"conta", "101", "1", "900131", "--pallet", "7", "--volume", "-3", "--peso-pallet", "nan"},
         "conta: volume inválido: -3 (número inteiro de 1 a 999999)"},
        {{"conta", "101", "1", "900131", "--pallet", "7", "--peso-pallet", "nan"},
         "conta: peso do pallet inválido: nan (de 0 a 999999,999 kg)"},
        {{"conta", "101", "1", "900131", "--pallet", "7", "--volume", "2,5"}, "conta: volume inválido: 2,5"},
        {{"conta", "101", "1", "900131", "--pallet", "7", "--volume", "inf"}, "conta: volume inválido: inf"},
        {{"importa", "100", "1", arquivo("inf.csv", bom + "2000000900112;inf;INF\n")},
         "linha 2: peso inválido: inf (de 0 a 999999,999 kg)"},
        {{"importa", "100", "1", arquivo("grande.csv", "2000000900112;1;1e400\n")},
         "linha 1: quantidade inválida: 1e400"},
        {{"importa", "100", "1",
          arquivo("nul.csv", bom + std::string("20000009\0"
                                               "00112;19,4;1\n",
                                               21))},
         "linha 2: caractere nulo (NUL) na coluna 9"},
        {{"importa", "100", "1", arquivo("virgula.csv", "2000000920101,19,7\n")},
         "linha 1: campos separados por ',': o separador é ';'"},
        {{"importa", "100", "1", arquivo("tab.csv", "codigo;peso;quantidade\n2000000920101\t19.7\t1\n")},
         "linha 2: tabulação na coluna 14"},
        {{"importa", "100", "1", arquivo("cod.csv", "ETQ-COD-1;abc;1\n")}, "linha 1: peso inválido: abc"},
        {{"importa", "100", "1", arquivo("campos.csv", "A;1;1;01/01/2026;x\n")}, "linha 1: mais de 4 campos"},
        {{"importa", "100", "1", arquivo("aspas.csv", bom + "\"A;1;1\n")}, "linha 2: aspas não fechadas"},
        {{"importa", "100", "1", arquivo("data.csv", "A;1;1;31/02/2026\n")},
         "linha 1: data inválida: 31/02/2026"},
        {{"importa", "100", "1", arquivo("utf8.csv", "A\xe7\xe3o;1;1\n")},
         "linha 1: texto fora do UTF-8 na coluna 2"},
        {{"importa", "100", "1", arquivo("vazio.csv", "codigo;peso;quantidade\n\n")},
         "importa: nenhuma leitura em"},
        {{"importa", "100", "1", dir.path()}, "é um diretório, não um arquivo"},
        // Refused by the host routine, still named by its line.
        {{"importa", "100", "1", longo}, "linha 3: Código de barras com mais de 100 caracteres."},
    };
    // The pallet table is counted as well, because several cases are pallet counts that must not
    // leave a pallet row behind.
    const std::string antes =
        escrito() + "/" + db.scalar("select count(*) from vorna_pcp.inventario_contagem_pallet");
    // Status and message are checked case by case, the row counts once after the last: a row
    // written by any of the cases would show there.
    for (const Caso& c : casos) {
        const Saida s = roda(c.argumentos);
        EXPECT_EQ(s.status, 1) << c.argumentos.join(' ').toStdString();
        EXPECT_NE(s.err.find(c.mensagem), std::string::npos) << s.err;
    }
    EXPECT_EQ(escrito() + "/" + db.scalar("select count(*) from vorna_pcp.inventario_contagem_pallet"),
              antes);
}

// Two readers count the same box at the same moment: the one that waited is told the box was
// counted, not the database's constraint.
TEST_F(Coleta, ABoxCountedByTwoReadersAtOnce) {
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    PGconn* outro = PQconnectdb(db.conninfo().c_str());
    ASSERT_EQ(PQstatus(outro), CONNECTION_OK);
    // Both statuses are success: begin and commit return no rows, the select does.
    const auto exec = [&](const char* sql) {
        PGresult* r = PQexec(outro, sql);
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
            << PQerrorMessage(outro);
        PQclear(r);
    };
    // The count made in this transaction stays uncommitted, so the program started below can
    // neither see the row nor pass it, and has to wait.
    exec("begin");
    exec("select vorna_pcp_pkg_coleta.conta_caixa(100, 1, 900101)");

    // Started without waiting for its end, unlike roda: it must hang on the lock while this test
    // goes on to commit.
    QProcess p;
    p.setProgram(QStringLiteral(VORNA_COLETA_PATH));
    p.setArguments({"--db", QString::fromStdString(db.conninfo()), "conta", "100", "1", "900101"});
    p.start();
    // The second reader waits for the first one's transaction.
    for (int i = 0; i < 300 && db.awaitedLocks() == "0"; ++i)
        QThread::msleep(20);
    // The loop gives up after 300 rounds of 20 ms, about 6 seconds. This check tells a real wait
    // from a timeout; without a wait the commit below would prove nothing about overlapping
    // readers.
    EXPECT_EQ(db.awaitedLocks(), "1");
    // Ends the wait: the second reader now finds the committed count and has to answer with its
    // own message.
    exec("commit");
    PQfinish(outro);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardError().toStdString(),
              "vorna-coleta: A caixa 900101 já foi contada na contagem 1 do inventário 100.\n");
    EXPECT_EQ(db.scalar("select count(*) from vorna_pcp.inventario_contagem where id_lote_entrada = 900101"),
              "1");
}

} // namespace

namespace {

// A box label counts once per count, whatever the path; EAN codes count every reading.
TEST_F(Coleta, ABoxLabelReadTwiceCountsOnce) {
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    // Rows stored for one code in one count of inventory 100, as text; count 1 unless another is
    // given.
    const auto leituras = [&](const std::string& codigo, int contagem = 1) {
        return db.scalar("select count(*) from vorna_pcp.inventario_codbar where id_inventario = 100 and "
                         "numero_contagem = " +
                         std::to_string(contagem) + " and codbar = '" + codigo + "'");
    };
    const auto arquivo = [&](const std::string& nome, const std::string& conteudo) {
        const std::string caminho = dir.filePath(QString::fromStdString(nome)).toStdString();
        std::ofstream(caminho, std::ios::binary) << conteudo;
        return QString::fromStdString(caminho);
    };

    // sequential: the second reading writes nothing and says so
    EXPECT_EQ(roda({"leitura", "100", "1", "2000000900111"}).status, 0);
    // Label 2000000900111 stands for box 900111, and the message names the box, not the code that
    // was read.
    Saida s = roda({"leitura", "100", "1", "2000000900111"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "vorna-coleta: A caixa 900111 já foi lida na contagem 1 do inventário 100.\n");
    EXPECT_EQ(leituras("2000000900111"), "1");

    // EAN codes and unknown codes: every reading counts
    for (int i = 0; i < 2; ++i) {
        // Neither code names a single known box, so nothing marks the second reading as a repeat
        // and both are kept.
        EXPECT_EQ(roda({"leitura", "100", "1", "7891234500011"}).status, 0);
        EXPECT_EQ(roda({"leitura", "100", "1", "2999999999999"}).status, 0);
    }
    EXPECT_EQ(leituras("7891234500011"), "2");
    EXPECT_EQ(leituras("2999999999999"), "2");

    // two readers at the same moment: the one that waited is told, one row
    {
        // Its own session, held open in a block: should an assertion leave the test early, the
        // destructor closes the connection and the server rolls the reading back.
        testing_support::Sessao outro(db);
        outro.exec("begin");
        outro.exec("select vorna_pcp_pkg_coleta.registra_leitura(100, 1, '2000000900112')");
        QProcess p;
        p.setProgram(QStringLiteral(VORNA_COLETA_PATH));
        p.setArguments(
            {"--db", QString::fromStdString(db.conninfo()), "leitura", "100", "1", "2000000900112"});
        p.start();
        for (int i = 0; i < 300 && db.awaitedLocks() == "0"; ++i)
            QThread::msleep(20);
        // One waiting session proves that the program has met the uncommitted reading; committing
        // earlier would test the sequential case again.
        EXPECT_EQ(db.awaitedLocks(), "1");
        outro.exec("commit");
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(p.readAllStandardError().toStdString(),
                  "vorna-coleta: A caixa 900112 já foi lida na contagem 1 do inventário 100.\n");
    }
    EXPECT_EQ(leituras("2000000900112"), "1");

    // a file: repeats inside it and against the stored readings are left out and named; the rest is
    // stored, EAN repeats included; another count is another count
    s = roda({"importa", "100", "1",
              arquivo("repetidas.csv", "codigo;peso;quantidade\n2000000900111;;\n2000000900113;;\n"
                                       "7891234500011;1;1\n2000000900113;;\n7891234500011;1;1\n"
                                       "2000000900114;;\n2000000900112;;\n")});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "4 leitura(s) registrada(s) na contagem 1 do inventário 100; 3 leitura(s) repetida(s) "
                     "de caixa deixada(s) de fora (linhas 2, 5, 8).\n");
    EXPECT_EQ(leituras("2000000900113"), "1");
    // Two from the single readings above and two from the file.
    EXPECT_EQ(leituras("7891234500011"), "4");

    // a file whose box another reader stores while the import waits for it
    {
        // Box 900121 is not stored when the import starts, so it cannot be found as a repeat by
        // then; the import learns of it after waiting for this transaction to commit.
        testing_support::Sessao outro(db);
        outro.exec("begin");
        outro.exec("select vorna_pcp_pkg_coleta.registra_leitura(100, 1, '2000000900121')");
        QProcess p;
        p.setProgram(QStringLiteral(VORNA_COLETA_PATH));
        p.setArguments({"--db", QString::fromStdString(db.conninfo()), "importa", "100", "1",
                        arquivo("durante.csv", "2000000900121;;\n2000000900122;;\n")});
        p.start();
        for (int i = 0; i < 300 && db.awaitedLocks() == "0"; ++i)
            QThread::msleep(20);
        EXPECT_EQ(db.awaitedLocks(), "1");
        outro.exec("commit");
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(p.readAllStandardOutput().toStdString(),
                  "1 leitura(s) registrada(s) na contagem 1 do inventário 100; 1 leitura(s) repetida(s) de "
                  "caixa deixada(s) de fora (linha 1).\n");
    }
    EXPECT_EQ(leituras("2000000900121"), "1");
    EXPECT_EQ(leituras("2000000900122"), "1");

    // a caller of the routines that names no repeated line: the database finds them itself (a box
    // read later in the file, and one already stored)
    EXPECT_EQ(
        db.scalar("select vorna_pcp_pkg_coleta.inicia_importacao(); "
                  "insert into pg_temp.leitura_importada (linha, codbar) values (1, '2000000900131'), "
                  "(2, '7891234500011'), (3, '2000000900131'), (4, '2000000900111'), (5, '2000000900132'); "
                  "create temp table gravadas as select vorna_pcp_pkg_coleta.importa_leituras(100, 1) as n; "
                  "select n || ' / ' || (select string_agg(linha::text, ',' order by linha) from "
                  "pg_temp.leitura_importada where repetida) from gravadas"),
        "3 / 3,4");
    EXPECT_EQ(leituras("2000000900131"), "1");

    // a second reading of a box by a direct insert is refused by the database itself
    EXPECT_THROW(
        db.exec("insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, "
                "codbar, numero_contagem, quantidade) values (nextval('vorna_pcp.sq_inventario_codbar'), "
                "100, '2000000900114', 1, 1)"),
        std::exception);
    // Still the one row from the import of repetidas.csv.
    EXPECT_EQ(leituras("2000000900114"), "1");
    // the count closing totals count each box once
    EXPECT_EQ(
        db.scalar("select sum(leituras) from vorna_pcp.inventario_codbar_total where id_inventario = 100 "
                  "and numero_contagem = 1"),
        db.scalar("select count(*) from vorna_pcp.inventario_codbar where id_inventario = 100"));
}

// Readings into a count that is no longer the last released one are stored, with a warning naming
// the count the closing acts on.
TEST_F(Coleta, ImportIntoAnEarlierCountWarns) {
    // Count 1 is used first with count 2 already released, then count 2 itself, from the same
    // file.
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    const std::string caminho = dir.filePath("c1.csv").toStdString();
    std::ofstream(caminho) << "2000000900111;;\n";
    // Makes 2 the last released count, so that an import into count 1 arrives late.
    db.exec("call vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(100, 2, null, 'X', 0)");
    Saida s = roda({"importa", "100", "1", QString::fromStdString(caminho)});
    // The late import is accepted: the warning is part of the normal output and leaves the status
    // at 0.
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out,
              "1 leitura(s) registrada(s) na contagem 1 do inventário 100; atenção: a contagem 1 não é "
              "a última liberada, o fechamento usa a contagem 2.\n");
    // The same box is no repeat here, since a label counts once per count, and no warning follows
    // for the last released count.
    s = roda({"importa", "100", "2", QString::fromStdString(caminho)});
    EXPECT_EQ(s.out, "1 leitura(s) registrada(s) na contagem 2 do inventário 100.\n");
}

// The first line a header the tool does not know, a code over the column's length (found while
// reading), a code outside UTF-8 on the command line.
TEST_F(Coleta, UnknownHeaderLongCodeAndBadText) {
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    const auto arquivo = [&](const std::string& nome, const std::string& conteudo) {
        const std::string caminho = dir.filePath(QString::fromStdString(nome)).toStdString();
        std::ofstream(caminho, std::ios::binary) << conteudo;
        return QString::fromStdString(caminho);
    };
    // The length limit counts characters, not bytes: cem is 100 characters in 100 bytes,
    // cemAcentos 100 characters in 200 bytes. Both are at the limit, and one more Y takes cem over
    // it.
    std::string cem(100, 'X'), cemAcentos;
    for (int i = 0; i < 100; ++i)
        cemAcentos += "\xc3\xa7";
    // Carries a status as well, because the accented code must be accepted while the others are
    // refused.
    struct Caso {
        QStringList argumentos;
        int status;
        std::string mensagem;
    } casos[] = {
        {{"importa", "100", "1", arquivo("cab.csv", "EAN;PESO;QTD\n7891234500011;1;1\n")},
         1,
         "linha 1: a linha parece um cabeçalho desconhecido (EAN;PESO;QTD); cabeçalhos conhecidos: "
         "codigo;peso;quantidade[;data]"},
        {{"importa", "100", "1", arquivo("longo.csv", "A;1;1\n" + cem + "Y;1;1\n")},
         1,
         "linha 2: Código de barras com mais de 100 caracteres."},
        // 100 characters of two bytes each fit
        {{"importa", "100", "1", arquivo("acentos.csv", cemAcentos + ";1;1\n")}, 0, "1 leitura(s)"},
        {{"leitura", "100", "1", QString::fromStdString(cem + "Y")},
         1,
         "leitura: Código de barras com mais de 100 caracteres."},
    };
    for (const Caso& c : casos) {
        const Saida s = roda(c.argumentos);
        EXPECT_EQ(s.status, c.status) << c.argumentos.join(' ').toStdString() << s.err;
        // A refusal is written to the error stream and a success to the output, so the two are
        // joined before the search.
        EXPECT_NE((s.err + s.out).find(c.mensagem), std::string::npos) << s.err << s.out;
    }
    // Taken after the loop, because the accented case has stored a reading.
    const std::string antes = escrito();
    // The vector type is spelled out to choose the overload that takes raw bytes; a QString could
    // not carry \xe7\xe3 unchanged. The first bad byte follows the A, hence byte 2, and the error
    // text is found in out because the terminal joins both streams.
    const Saida s = rodaNoTerminal(std::vector<std::string>{"leitura", "100", "1", "A\xe7\xe3o"});
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.out.find("leitura: código de barras fora do UTF-8 (byte 2)"), std::string::npos) << s.out;
    EXPECT_EQ(escrito(), antes);
}

} // namespace
