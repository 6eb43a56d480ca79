// vorna-coleta as a user runs it: exit status, what it prints, and what it leaves in the database.
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::TestDatabase;

struct Saida {
    int status = -1;
    std::string out, err;
};

class Coleta : public ::testing::Test {
protected:
    Saida roda(const QStringList& argumentos) {
        QProcess p;
        p.setProgram(QStringLiteral(VORNA_COLETA_PATH));
        p.setArguments(QStringList{QStringLiteral("--db"), QString::fromStdString(db.conninfo())} +
                       argumentos);
        p.start();
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    std::string escrito() {
        return db.scalar(
            "select (select count(*) from vorna_pcp.inventario_contagem) || '/' || (select count(*) "
            "from vorna_pcp.inventario_codbar where id_inventario = 100)");
    }

    TestDatabase db;
    QTemporaryDir dir;
};

TEST_F(Coleta, CountsAndBalance) {
    Saida s = roda({"conta", "100", "1", "900101"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "vorna-coleta: Inventário 100 não está iniciado (situação: Pendente): a contagem não é "
                     "aceita.\n");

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
        roda({"leitura", "100", "1", "7899876500084", "--peso", "21.4", "--maquina", "COLETOR-09"}).status,
        0);
    EXPECT_EQ(
        db.scalar("select string_agg(coalesce(sequencial_produto::text, '-') || ':' || peso || ':' || "
                  "quantidade, ',' order by id_inventario_codbar) from vorna_pcp.inventario_codbar where "
                  "id_inventario = 100"),
        db.scalar("select '1:' || peso || ':1' from vorna_pcp.lote_entrada where id_lote_entrada = 900111") +
            ",8:21.4:1");

    const std::string antes = escrito();
    const std::string ruim = dir.filePath("ruim.csv").toStdString();
    std::ofstream(ruim) << "codigo;peso;quantidade;data\n2000000900112;;;\nETIQUETA RASGADA;0;1\n"
                           "7899876500084;abc;1\n";
    Saida s = roda({"importa", "100", "1", QString::fromStdString(ruim)});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "vorna-coleta: linha 4: peso inválido: abc (nenhuma leitura do arquivo foi gravada)\n");
    EXPECT_EQ(escrito(), antes);

    const std::string bom = dir.filePath("bom.csv").toStdString();
    std::ofstream(bom)
        << "2000000900112,,,2026-12-01 08:15\n\"ETIQUETA; RASGADA\",0,1\n7899876500084,\"21,9\",1\n";
    s = roda({"importa", "100", "1", QString::fromStdString(bom), "--usuario", "joao"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, "3 leitura(s) registrada(s) na contagem 1 do inventário 100.\n");
    EXPECT_EQ(
        db.scalar("select string_agg(coalesce(sequencial_produto::text, '-') || ':' || codbar || ':' || "
                  "usuario_leitura, ',' order by id_inventario_codbar) from vorna_pcp.inventario_codbar "
                  "where id_inventario = 100 and usuario_leitura = 'JOAO'"),
        "1:2000000900112:JOAO,-:ETIQUETA; RASGADA:JOAO,8:7899876500084:JOAO");
}

} // namespace
