// Life-cycle routines of the host database: finalization and undo of an address inventory, the
// release of further counts, and what the readers' routines refuse.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using testing_support::TestDatabase;

// The server's message of a statement that must fail ("" when it succeeded).
std::string erro(const TestDatabase& db, const std::string& sql) {
    // An empty result means the server accepted the statement. Callers look for a fragment with
    // find, which misses in an empty string, so a statement wrongly accepted fails their check
    // too.
    try {
        db.exec(sql);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Demo inventory 101: by address, warehouse 21; pernil boxes 900131-900134 at 2101, picanha
// boxes 900141-900143 at 2102.
TEST(CicloInventario, AddressInventoryFinalizesOnceAndUndoesExactly) {
    TestDatabase db;
    // The inventory is put in situation 1, started, before any box is counted, and the call then
    // blocks its addresses.
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 101;"
            "call vorna_pcp_pkg_inventario.bloqueio_desbloqueio_endereco(101, 1)");
    // Joining the distinct values proves the whole warehouse at once: a single box left unblocked
    // would turn the text into "0,1".
    EXPECT_EQ(db.scalar("select string_agg(distinct bloqueado::text, ',') from vorna_pcp.lote_entrada "
                        "where codigo_almoxarifado = 21"),
              "1");
    // Six of the seven boxes are counted. Box 900134 is left out on purpose, so that finalization
    // has one missing box to book.
    for (const char* caixa : {"900131", "900132", "900133", "900141", "900142", "900143"})
        db.exec(std::string("select vorna_pcp_pkg_coleta.conta_caixa(101, 1, ") + caixa + ")");

    // The query is kept as text because it is run again after each step. With no posting it gives
    // an empty string, which is what the undo must lead back to.
    const std::string postagens =
        "select coalesce(string_agg(sequencial_produto || ':' || quantidade || ':' || "
        "peso, ',' order by sequencial_produto), '') from vorna_pcp.lancamento_estoque "
        "where id_inventario = 101";
    // Only the pernil box 900134 was not found at the inventory's addresses.
    const std::string faltante = db.scalar("select '8:-1:' || -peso from vorna_pcp.lote_entrada where "
                                           "id_lote_entrada = 900134");
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario(101, 1)");
    // One posting is expected: product 8, quantity -1 and the missing box's weight as a negative.
    // The six boxes that were counted produce none.
    EXPECT_EQ(db.scalar(postagens), faltante);
    EXPECT_EQ(db.scalar("select string_agg(distinct bloqueado::text, ',') from vorna_pcp.lote_entrada "
                        "where id_endereco_almoxarifado in (2101, 2102)"),
              "0");

    // A box the finalization moved, as the product closing records it.
    const std::string move =
        "insert into vorna_pcp.inventario_movimento_lote (id_inventario_movimento_lote, "
        "id_inventario, numero_contagem, id_lote_entrada, id_endereco_anterior, "
        "id_endereco_novo) values (nextval('vorna_pcp.sq_inventario_movimento_lote'), 101, 1, "
        "900141, 2102, 2103);"
        "update vorna_pcp.lote_entrada set id_endereco_almoxarifado = 2103 where "
        "id_lote_entrada = 900141";
    const std::string endereco = "select id_endereco_almoxarifado from vorna_pcp.lote_entrada where "
                                 "id_lote_entrada = 900141";
    // Puts box 900141 at 2103 and records 2102 as its previous address, which gives the retry a
    // move to take back.
    db.exec(move);
    // Finalizing again (a retry) replaces what the first one left, moves included.
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario(101, 1)");
    // A retry that added to the first result would list the missing box twice here. The same
    // single posting shows that the old one was replaced, and the address shows that the move was
    // reversed.
    EXPECT_EQ(db.scalar(postagens), faltante);
    EXPECT_EQ(db.scalar(endereco), "2102");

    // The retry has returned the box to 2102, so it is moved once more to give the undo something
    // to reverse.
    db.exec(move);
    db.exec("call vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(101, 1)");
    EXPECT_EQ(db.scalar(postagens), "");
    db.exec("call vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(101, 1)"); // nothing left: no error
    // Read after the second undo: repeating it neither fails nor disturbs the restored address.
    EXPECT_EQ(db.scalar(endereco), "2102");
    EXPECT_EQ(db.scalar("select count(*) from vorna_pcp.inventario_movimento_lote"), "0");
}

TEST(CicloInventario, NextCountIsReleasedOnlyInTurnAndAsPlanned) {
    TestDatabase db;
    // Tries to release one count of inventory 100 and returns the server's message, or an empty
    // string when the release is accepted. Accepted releases stay in the database, so the order of
    // the calls below matters.
    const auto libera = [&](int contagem) {
        return erro(db, "call vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(100, " +
                            std::to_string(contagem) + ", localtimestamp, 'operador', 1)");
    };
    EXPECT_NE(libera(2).find("Inventário 100 não está iniciado"), std::string::npos);
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    // Count 1 needs no release, so the first one that can be released is 2, and asking for 3 skips
    // a turn.
    EXPECT_NE(libera(3).find("A próxima contagem a liberar do inventário 100 é a 2, não a 3."),
              std::string::npos);
    EXPECT_EQ(libera(2), "");
    EXPECT_EQ(libera(3), ""); // operation 1 plans 3 counts
    // Count 4 is next in turn after 3, so this refusal comes from the plan of three counts and not
    // from the order.
    EXPECT_NE(libera(4).find("prevê 3 contagem(ns)"), std::string::npos);
    // Each item joins the count, the user and reenderecar: "2OPERADOR1" is count 2, the user
    // 'operador' stored in capitals, and the flag 1. The refused attempts left no row.
    EXPECT_EQ(db.scalar("select string_agg(numero_contagem_liberada || usuario_liberacao || reenderecar, ',' "
                        "order by 1) from vorna_pcp.controle_contagem_inventario where id_inventario = 100"),
              "2OPERADOR1,3OPERADOR1");
}

TEST(CicloInventario, CountingRefusesBadInputAndWritesNothing) {
    TestDatabase db;
    // Inventories 100 and 101 are started so that their cases reach the check they are meant for.
    // Inventories 4 and 1 keep the pending and finalized states that their own cases need.
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario in (100, 101)");
    // Joins the row counts of the four tables that counting writes to into one text, so a single
    // comparison shows a row added to or lost from one of them.
    const std::string escrito =
        "select (select count(*) from vorna_pcp.inventario_contagem) || '/' || (select "
        "count(*) from vorna_pcp.inventario_codbar) || '/' || (select count(*) from "
        "vorna_pcp.inventario_produto) || '/' || (select count(*) from "
        "vorna_pcp.inventario_contagem_pallet)";
    const std::string antes = db.scalar(escrito);
    struct Caso {
        // The message may be only a fragment, so a case can stop before the part of the server's
        // text that does not matter to it.
        std::string sql, mensagem;
    };
    // After the inventory, the count and the box, conta_caixa takes the address, the pallet and
    // the pallet's volume and weight. A null skips one, as in (101, 1, 900131, null, 7, -3), where
    // only the volume -3 is wrong. The two updates at the end need at least one pallet count in
    // the demo data, since an update that touches no row violates no constraint.
    const Caso casos[] = {
        {"select vorna_pcp_pkg_coleta.conta_caixa(9999, 1, 900101)", "Inventário 9999 não cadastrado."},
        {"select vorna_pcp_pkg_coleta.conta_caixa(4, 1, 5001)",
         "Inventário 4 não está iniciado (situação: Pendente)"},
        {"select vorna_pcp_pkg_coleta.registra_leitura(1, 1, 'X')",
         "Inventário 1 não está iniciado (situação: "
         "Finalizado)"},
        {"select vorna_pcp_pkg_coleta.conta_caixa(100, 1, 42)", "Caixa (etiqueta) 42 não cadastrada."},
        {"select vorna_pcp_pkg_coleta.conta_caixa(100, 2, 900101)", "A contagem 2 não foi liberada"},
        {"select vorna_pcp_pkg_coleta.conta_caixa(100, 1, 900131)", "A caixa 900131 é do almoxarifado 21"},
        {"select vorna_pcp_pkg_coleta.conta_caixa(101, 1, 900131, 2103, 900103, 4, 92.5)",
         "O endereço 2103 não faz parte do inventário 101."},
        {"select vorna_pcp_pkg_coleta.registra_leitura(100, 1, '  ')", "Código de barras não informado."},
        // Numbers the routines refuse whoever calls them, and the columns refuse whoever writes them.
        {"select vorna_pcp_pkg_coleta.registra_leitura(100, 1, '2000000900111', 'nan')",
         "Peso da leitura inválido: NaN (de 0 a 999999,999 kg)."},
        {"select vorna_pcp_pkg_coleta.registra_leitura(100, 1, '2000000900111', 'infinity')",
         "Peso da leitura inválido: Infinity"},
        {"select vorna_pcp_pkg_coleta.registra_leitura(100, 1, '2000000900111', 1, 1e400)",
         "Quantidade da leitura inválida: 1.000e+400 (maior que 0 e menor que 1000000)."},
        {"select vorna_pcp_pkg_coleta.registra_leitura(100, 1, '2000000900111', 1, 0)",
         "Quantidade da leitura inválida: 0"},
        {"select vorna_pcp_pkg_coleta.registra_leitura(100, 1, E'20000009\\001', 1, 1)",
         "Código de barras com caractere de controle."},
        {"select vorna_pcp_pkg_coleta.conta_caixa(101, 1, 900131, null, 7, -3)",
         "Volume do pallet inválido: -3 (número inteiro de 1 a 999999)."},
        {"select vorna_pcp_pkg_coleta.conta_caixa(101, 1, 900131, null, 7, 2.5)",
         "Volume do pallet inválido: 2.5"},
        {"select vorna_pcp_pkg_coleta.conta_caixa(101, 1, 900131, null, 7, 3, 'nan')",
         "Peso do pallet inválido: NaN (de 0 a 999999,999 kg)."},
        {"select vorna_pcp_pkg_coleta.conta_caixa(101, 1, 900131, null, null, 3)",
         "Volume, peso e datas do pallet pedem o pallet."},
        {"insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, codbar, peso, "
         "quantidade) values (1, 100, 'X', 'nan', 1)",
         "ck_inventario_codbar_peso"},
        {"insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, codbar, peso, "
         "quantidade) values (1, 100, 'X', 1, 1e400)",
         "ck_inventario_codbar_quantidade"},
        {"update vorna_pcp.inventario_contagem_pallet set volume = -3",
         "ck_inventario_contagem_pallet_volume"},
        {"update vorna_pcp.inventario_contagem_pallet set peso = 'infinity'",
         "ck_inventario_contagem_pallet_peso"},
    };
    // The statement runs a second time only if the check fails, to put the server's actual answer
    // in the report.
    for (const Caso& c : casos)
        EXPECT_NE(erro(db, c.sql).find(c.mensagem), std::string::npos) << c.sql << ": " << erro(db, c.sql);
    // Compared before the steps below, which do write a count.
    EXPECT_EQ(db.scalar(escrito), antes);

    // A product outside a product inventory is refused; a box counted twice in one count too.
    db.exec(
        "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, peso) "
        "values (900198, 2, 20, 20)");
    // Box 900198 has just been registered, so it gets past the check that refused box 42, and the
    // refusal is about its product. The message names the product by its code, 100102, and not by
    // the sequential 2 used in the insert.
    EXPECT_NE(erro(db, "select vorna_pcp_pkg_coleta.conta_caixa(100, 1, 900198)")
                  .find("O produto 100102 da caixa 900198 não faz parte do inventário 100."),
              std::string::npos);
    // This count is accepted and gives the pallet, its volume and its weight, which the last check
    // reads back as 900103, 4 and 92.5.
    db.exec("select vorna_pcp_pkg_coleta.conta_caixa(101, 1, 900131, null, 900103, 4, 92.5, '2026-01-02')");
    // The repeat leaves out the pallet and is still refused: the same box in the same count of the
    // inventory is enough.
    EXPECT_NE(erro(db, "select vorna_pcp_pkg_coleta.conta_caixa(101, 1, 900131)")
                  .find("A caixa 900131 já foi contada na contagem 1 do inventário 101."),
              std::string::npos);
    // In an address inventory the product line and the pallet count are made as the boxes come.
    EXPECT_EQ(
        db.scalar("select p.sequencial_produto || '/' || cp.id_pallet || '/' || cp.volume || '/' || cp.peso "
                  "from vorna_pcp.inventario_contagem c join vorna_pcp.inventario_produto p using "
                  "(id_inventario_produto) join vorna_pcp.inventario_contagem_pallet cp using "
                  "(id_inventario_contagem_pallet) where c.id_lote_entrada = 900131"),
        "8/900103/4/92.5");
}

} // namespace
