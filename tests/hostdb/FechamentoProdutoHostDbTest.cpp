// The product closing's host routines: the working table, the product lines handed to the
// finalization. Against a fresh copy of the template with the demo data.
#include "tests/support/Sessao.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::TestDatabase;

class GeraTempContagem : public ::testing::Test {
protected:
    std::string q(const std::string& sql) { return db_.scalar(sql); }
    void gera(int inventario, int contagem) {
        db_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(" + std::to_string(inventario) +
                 ", " + std::to_string(contagem) + ")");
    }
    // "box:stock address/chamber/volume>counted address/chamber/volume:re-address" of one box.
    std::string caixa(long box) {
        return q(
            "select concat_ws(':', id_lote_entrada, concat_ws('>', concat_ws('/', "
            "coalesce(id_end_almoxarifado_estoque::text, '-'), coalesce(id_camara_estoque::text, '-'), "
            "volume_estoque), concat_ws('/', coalesce(id_end_almoxarifado_contagem::text, '-'), "
            "coalesce(id_camara_contagem::text, '-'), volume_contagem)), reenderecar) "
            "from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 150 and numero_contagem = 1 "
            "and id_lote_entrada = " +
            std::to_string(box));
    }
    TestDatabase db_;
};

TEST_F(GeraTempContagem, OneRowPerStockedOrCountedBoxWithBothPositions) {
    gera(150, 1);
    // 13 boxes at the inventory's addresses, the address-less box and the shipped box it counted.
    EXPECT_EQ(q("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 150 and "
                "numero_contagem = 1"),
              "15");
    EXPECT_EQ(caixa(910001), "910001:3001/30/1>3001/30/1:0");
    EXPECT_EQ(caixa(910004), "910004:3001/30/1>-/-/0:0");     // missing
    EXPECT_EQ(caixa(910024), "910024:3101/31/1>3001/30/1:1"); // found elsewhere: re-address
    EXPECT_EQ(caixa(910041), "910041:-/-/0>3001/30/1:0");     // shipped, found: extra
    EXPECT_EQ(caixa(910051), "910051:-/-/1>3002/30/1:0");     // in stock without address
    EXPECT_EQ(q("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 150 "
                "and (realizar_contagem_pallet, realizar_contagem_endereco) <> (0, 1)"),
              "0");

    // Each count has rows of its own.
    gera(150, 2);
    EXPECT_EQ(q("select string_agg(numero_contagem || ':' || n, ',' order by numero_contagem) from (select "
                "numero_contagem, count(*) n from vorna_pcp.temp_contagem_endereco_pallet where "
                "id_inventario = 150 "
                "group by numero_contagem) c"),
              "1:15,2:15");
}

TEST_F(GeraTempContagem, KeepsTheMarksAndLeavesMarkedBoxesOutOfReaddressing) {
    gera(150, 1);
    db_.exec("update vorna_pcp.temp_contagem_endereco_pallet set atualizar_conforme_contagem = 1 "
             "where id_inventario = 150 and sequencial_produto = 3");
    gera(150, 1);
    EXPECT_EQ(q("select string_agg(distinct sequencial_produto::text, ',') from "
                "vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 150 and "
                "atualizar_conforme_contagem = 1"),
              "3");
    EXPECT_EQ(caixa(910024), "910024:3101/31/1>3001/30/1:0");
    EXPECT_EQ(q("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 150 and "
                "numero_contagem = 1"),
              "15");
}

TEST_F(GeraTempContagem, ProductLinesForTheFinalizationAreAddedOnce) {
    gera(154, 1);
    const std::string linhas = "select string_agg(sequencial_produto::text, ',' order by sequencial_produto) "
                               "from vorna_pcp.inventario_produto where id_inventario = 154";
    EXPECT_EQ(q(linhas), "<null>");
    db_.exec("call vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(154)");
    EXPECT_EQ(q(linhas), "1,3,5");
    db_.exec("call vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(154)");
    EXPECT_EQ(q(linhas), "1,3,5");
}

// A regeneration keeps the rows when nothing they are made from changed; after any change it gives
// exactly what a generation from scratch gives.
TEST_F(GeraTempContagem, RegenerationMatchesARebuildAfterEachKindOfChange) {
    struct Caso {
        const char* nome;
        const char* mudanca;
    };
    const Caso casos[] = {
        {"box counted", "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, "
                        "id_inventario_produto, numero_contagem, id_lote_entrada, id_endereco_almoxarifado) "
                        "values (9100041, 15001, 1, 910004, 3002)"},
        {"box labelled at an inventory address and counted",
         "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
         "id_endereco_almoxarifado, peso) values (919999, 1, 25, 3001, 20.5); "
         "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
         "numero_contagem, id_lote_entrada, id_endereco_almoxarifado) values (9199991, 15001, 1, 919999, "
         "3101)"},
        {"box labelled at an inventory address",
         "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
         "id_endereco_almoxarifado, peso) values (919998, 1, 25, 3002, 20.5)"},
        {"count removed", "delete from vorna_pcp.inventario_contagem where id_lote_entrada = 910002 "
                          "and numero_contagem = 1"},
        {"count moved", "update vorna_pcp.inventario_contagem set id_endereco_almoxarifado = 3102 "
                        "where id_lote_entrada = 910001 and numero_contagem = 1"},
        {"count taken to the next count", "update vorna_pcp.inventario_contagem set numero_contagem = 3 "
                                          "where id_lote_entrada = 910001 and numero_contagem = 1"},
        {"count removed and the box counted again elsewhere",
         "delete from vorna_pcp.inventario_contagem where id_lote_entrada = 910002 and numero_contagem = 1; "
         "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
         "numero_contagem, id_lote_entrada, id_endereco_almoxarifado) values (9100021, 15001, 1, 910002, "
         "3102)"},
        {"every count cleared", "truncate vorna_pcp.inventario_contagem"},
        {"box moved in stock", "update vorna_pcp.lote_entrada set id_endereco_almoxarifado = 3002 "
                               "where id_lote_entrada = 910003"},
        {"box shipped", "update vorna_pcp.lote_entrada set expedido = 1 where id_lote_entrada = 910011"},
        {"label of a counted box out of stock", "update vorna_pcp.lote_entrada set peso = peso + 1 "
                                                "where id_lote_entrada = 910041"},
        {"counted box out of stock back in stock",
         "update vorna_pcp.lote_entrada set expedido = 0, id_endereco_almoxarifado = 3001 "
         "where id_lote_entrada = 910041"},
        {"counted box's label taken to another warehouse",
         "update vorna_pcp.lote_entrada set codigo_almoxarifado = 26, id_endereco_almoxarifado = 3201 where "
         "id_lote_entrada = 910012"},
        {"uncounted box's label taken to another warehouse",
         "update vorna_pcp.lote_entrada set codigo_almoxarifado = 26, id_endereco_almoxarifado = 3201 where "
         "id_lote_entrada = 910004"},
        {"label removed", "delete from vorna_pcp.lote_entrada where id_lote_entrada = 910004"},
        {"label brought from another warehouse",
         "update vorna_pcp.lote_entrada set codigo_almoxarifado = 25, id_endereco_almoxarifado = 3001 "
         "where id_lote_entrada = 910101"},
        {"a label in and another out at once",
         "update vorna_pcp.lote_entrada set codigo_almoxarifado = 25, id_endereco_almoxarifado = 3002 "
         "where id_lote_entrada = 910102; "
         "update vorna_pcp.lote_entrada set codigo_almoxarifado = 26, id_endereco_almoxarifado = 3201 where "
         "id_lote_entrada = 910013"},
        {"address line removed", "delete from vorna_pcp.inventario_endereco where id_inventario = 150 "
                                 "and id_endereco_almoxarifado = 3001"},
        {"address in another chamber", "update vorna_mat.endereco_almoxarifado set id_camara = 31 "
                                       "where id_endereco_almoxarifado = 3002"},
        {"operation by address and pallet", "update vorna_pcp.operacao_inventario set "
                                            "realizar_contagem_pallet = 1 where codigo_operacao = 3"},
        {"mark undone by the screen",
         "update vorna_pcp.temp_contagem_endereco_pallet set "
         "atualizar_conforme_contagem = 0, reenderecar = 0 where id_inventario = 150"},
    };
    const std::string linhas =
        "select string_agg(concat_ws('|', t.*), E'\\n' order by id_lote_entrada) from "
        "vorna_pcp.temp_contagem_endereco_pallet t where id_inventario = 150 and numero_contagem = 1";
    for (const Caso& c : casos) {
        TestDatabase banco;
        const auto gera = [&] {
            banco.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(150, 1)");
        };
        gera();
        banco.exec("update vorna_pcp.temp_contagem_endereco_pallet set atualizar_conforme_contagem = 1 "
                   "where id_inventario = 150 and id_lote_entrada = 910024");
        gera();
        const std::string antes = banco.scalar(linhas);
        gera();
        EXPECT_EQ(banco.scalar(linhas), antes) << c.nome;

        banco.exec(c.mudanca);
        gera();
        const std::string regenerada = banco.scalar(linhas);
        EXPECT_NE(regenerada, antes) << c.nome;
        banco.exec("delete from vorna_pcp.temp_contagem_geracao where id_inventario = 150");
        gera();
        EXPECT_EQ(regenerada, banco.scalar(linhas)) << c.nome;
    }
}

} // namespace

namespace {

// The screens' users are not the working table's owner, yet a rebuild gathers its statistics.
TEST(GeraTempContagemRole, RebuildByAScreenUserGathersStatistics) {
    TestDatabase db;
    db.exec(
        "set role vorna_user; call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(150, 1); reset role");
    EXPECT_EQ(db.scalar("select count(*) from pg_stats where schemaname = 'vorna_pcp' and tablename = "
                        "'temp_contagem_endereco_pallet' and attname = 'id_lote_entrada'"),
              "1");
}

} // namespace

namespace {

// Address inventory 154 (warehouse 29, addresses 3601, 3602, 3701; two planned counts) on the
// host routines, as the readers and the closing screens drive them.
class Inventario154 : public ::testing::Test {
protected:
    std::string q(const std::string& sql) { return db_.scalar(sql); }
    void conta(int contagem, long caixa, int endereco) {
        db_.exec("select vorna_pcp_pkg_coleta.conta_caixa(154, " + std::to_string(contagem) + ", " +
                 std::to_string(caixa) + ", " + std::to_string(endereco) + ")");
    }
    void finaliza(int contagem) {
        db_.exec("begin; update vorna_pcp.inventario set situacao = 2 where id_inventario = 154; "
                 "call vorna_pcp_pkg_inventario.finalizar_inventario(154, " +
                 std::to_string(contagem) + "); commit");
    }
    void desfaz() {
        db_.exec("begin; update vorna_pcp.inventario set situacao = 1 where id_inventario = 154; "
                 "call vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(154, 1); commit");
    }
    // Balance (boxes and weight) of a product in warehouse 29.
    std::string saldo(int produto) {
        return q("select quantidade::float8 || ' ' || peso::float8 from "
                 "vorna_pcp_pkg_inventario.saldo_estoque(29, " +
                 std::to_string(produto) + ")");
    }
    // Every box of warehouse 29 with its address and pallet.
    std::string posicoes() {
        return q(
            "select string_agg(id_lote_entrada || '@' || coalesce(id_endereco_almoxarifado::text, '-') || "
            "'/' || coalesce(id_pallet::text, '-'), ' ' order by id_lote_entrada) from "
            "vorna_pcp.lote_entrada where codigo_almoxarifado = 29");
    }
    std::string movimentos() {
        return q(
            "select coalesce(string_agg(origem || ':' || id_lote_entrada || ':' || id_endereco_anterior || "
            "'>' || id_endereco_novo, ' ' order by id_inventario_movimento_lote), '') from "
            "vorna_pcp.inventario_movimento_lote where id_inventario = 154");
    }
    TestDatabase db_;
};

// Picanha 910431 is stocked at 3603, not an address of the inventory, and is found at 3601: the
// finalization moves it there instead of posting a second box, so the balance is the four boxes
// standing in the chamber; the undo puts everything back.
TEST_F(Inventario154, ABoxCountedOutsideTheInventoryIsMovedNotAdded) {
    const std::string saldoAntes = saldo(1), posicoesAntes = posicoes();
    ASSERT_EQ(saldoAntes.substr(0, 2), "4 ");
    for (long caixa : {910401, 910402, 910403, 910431})
        conta(1, caixa, 3601);
    for (long caixa : {910411, 910412})
        conta(1, caixa, 3602);
    for (long caixa : {910421, 910422})
        conta(1, caixa, 3701);
    finaliza(1);
    EXPECT_EQ(saldo(1), saldoAntes);
    EXPECT_EQ(q("select count(*) from vorna_pcp.lancamento_estoque where id_inventario = 154"), "0");
    EXPECT_EQ(q("select id_endereco_almoxarifado from vorna_pcp.lote_entrada where id_lote_entrada = 910431"),
              "3601");
    EXPECT_EQ(movimentos(), "F:910431:3603>3601");
    // Finalizing again replaces the move instead of making a second one.
    finaliza(1);
    EXPECT_EQ(movimentos(), "F:910431:3603>3601");
    EXPECT_EQ(saldo(1), saldoAntes);

    desfaz();
    EXPECT_EQ(posicoes(), posicoesAntes);
    EXPECT_EQ(saldo(1), saldoAntes);
    EXPECT_EQ(movimentos(), "");
}

// Count 1 found 910422 (stocked at 3701) at 3601; releasing count 2 with the re-addressing
// confirmed moves it there at once. A finalization keeps that move, its undo puts the box back.
TEST_F(Inventario154, ReaddressingConfirmedAtTheReleaseMovesTheBoxesAndTheUndoPutsThemBack) {
    const std::string posicoesAntes = posicoes(), saldoAntes = saldo(3);
    for (long caixa : {910401, 910402, 910403, 910422})
        conta(1, caixa, 3601);
    for (long caixa : {910411, 910412})
        conta(1, caixa, 3602);
    conta(1, 910421, 3701);
    db_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    EXPECT_EQ(q("select string_agg(id_lote_entrada::text, ',') from vorna_pcp.temp_contagem_endereco_pallet "
                "where id_inventario = 154 and reenderecar > 0"),
              "910422");
    db_.exec(
        "call vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(154, 2, null, 'OPERADOR', 1)");
    EXPECT_EQ(movimentos(), "L:910422:3701>3601");
    EXPECT_EQ(q("select id_endereco_almoxarifado || '/' || id_pallet from vorna_pcp.lote_entrada where "
                "id_lote_entrada = 910422"),
              "3601/910403");

    for (long caixa : {910401, 910402, 910403, 910422})
        conta(2, caixa, 3601);
    for (long caixa : {910411, 910412})
        conta(2, caixa, 3602);
    conta(2, 910421, 3701);
    finaliza(2);
    finaliza(2);
    EXPECT_EQ(movimentos(), "L:910422:3701>3601");
    EXPECT_EQ(q("select count(*) from vorna_pcp.lancamento_estoque where id_inventario = 154"), "0");
    EXPECT_EQ(saldo(3), saldoAntes);

    desfaz();
    EXPECT_EQ(posicoes(), posicoesAntes);
    EXPECT_EQ(movimentos(), "");
}

} // namespace

namespace {

// The working table kept current: made at a count's release, brought up to date as the readers
// count, and rebuilt by writing only the rows that differ. Address inventory 154 (two planned
// counts, nothing counted in the demo).
class TabelaMantida : public ::testing::Test {
protected:
    std::string q(const std::string& sql) { return db_.scalar(sql); }
    std::string linhas(int contagem) {
        return q(
            "select string_agg(concat_ws('|', t.*), E'\\n' order by id_lote_entrada) from "
            "vorna_pcp.temp_contagem_endereco_pallet t where id_inventario = 154 and numero_contagem = " +
            std::to_string(contagem));
    }
    // The rows as a generation from nothing makes them.
    std::string linhasDoZero(int contagem) {
        TestDatabase outro;
        outro.exec("delete from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154");
        outro.exec("delete from vorna_pcp.temp_contagem_geracao where id_inventario = 154");
        for (const std::string& m : mudancas_)
            outro.exec(m);
        outro.exec("delete from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154");
        outro.exec("delete from vorna_pcp.temp_contagem_geracao where id_inventario = 154");
        outro.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, " +
                   std::to_string(contagem) + ")");
        return outro.scalar(
            "select string_agg(concat_ws('|', t.*), E'\\n' order by id_lote_entrada) from "
            "vorna_pcp.temp_contagem_endereco_pallet t where id_inventario = 154 and numero_contagem = " +
            std::to_string(contagem));
    }
    void muda(const std::string& sql) {
        db_.exec(sql);
        mudancas_.push_back(sql);
    }
    std::string contada(long caixa) {
        return q(
            "select volume_contagem || '@' || coalesce(id_end_almoxarifado_contagem::text, '-') from "
            "vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154 and numero_contagem = 1 and "
            "id_lote_entrada = " +
            std::to_string(caixa));
    }
    TestDatabase db_;
    std::vector<std::string> mudancas_;
};

TEST_F(TabelaMantida, MadeAtReleaseAndFollowsTheReadersCounts) {
    // count 1, released in the demo, is made; count 2 as its release is committed
    EXPECT_EQ(linhas(1), linhasDoZero(1));
    EXPECT_EQ(q("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154 and "
                "numero_contagem = 2"),
              "0");
    muda("call vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(154, 2, null, 'X', 0)");
    EXPECT_NE(q("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154 and "
                "numero_contagem = 2"),
              "0");
    EXPECT_EQ(linhas(2), linhasDoZero(2));

    // a reader counts: the box's row follows at once, the rest stays as it was; the first box of a
    // product adds its product line, which changes the product's every row: left to the screen
    muda("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910401)");
    EXPECT_EQ(contada(910401), "0@-");
    db_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    EXPECT_EQ(contada(910401), "1@3601");
    // the rows of the counted boxes follow at once, whatever runs elsewhere in the cluster
    muda("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910402)");
    muda("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910431, 3601)");
    EXPECT_EQ(contada(910402), "1@3601");
    EXPECT_EQ(contada(910431), "1@3601");
    EXPECT_EQ(linhas(1), linhasDoZero(1));

    // a label changed: the counted box's row still follows; the changed label's is left to the
    // screen's generation
    muda("update vorna_pcp.lote_entrada set expedido = 1 where id_lote_entrada = 910412");
    muda("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910403)");
    EXPECT_EQ(contada(910403), "1@3601");
    db_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    EXPECT_EQ(contada(910403), "1@3601");
    EXPECT_EQ(linhas(1), linhasDoZero(1));
}

// Two workstations at once after a label changed: one closing screen generates in its transaction
// while a second screen and a reader's count wait for it; its connection is then lost, halfway.
// Nothing of it stays: the others go on, and the rows are what a generation from nothing makes.
TEST_F(TabelaMantida, GenerationsAtOnceWaitAndALostOneLeavesNothing) {
    muda("update vorna_pcp.lote_entrada set expedido = 1 where id_lote_entrada = 910412");
    testing_support::Sessao primeira(db_), segunda(db_), leitor(db_);
    const std::string gera = "call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)";
    primeira.exec("begin");
    primeira.exec(gera);
    segunda.envia(gera);
    const std::string conta = "select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910401)";
    leitor.envia(conta);
    mudancas_.push_back(conta);
    const std::string esperando =
        "select count(*) from pg_stat_activity where wait_event_type = 'Lock' and pid in (" +
        std::to_string(segunda.pid()) + ", " + std::to_string(leitor.pid()) + ")";
    for (int i = 0; i < 500 && q(esperando) != "2"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(q(esperando), "2");

    primeira.fecha();
    segunda.termina();
    leitor.termina();
    db_.exec(gera);
    EXPECT_EQ(contada(910401), "1@3601");
    EXPECT_EQ(linhas(1), linhasDoZero(1));
}

// Two readers count at once, each in its own transaction (the second waits for the first one's
// count of the inventory): the rows are what a generation from nothing makes, before any screen
// generates.
TEST_F(TabelaMantida, ABurstOfCountsFromTwoReadersKeepsTheRowsExact) {
    muda("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910401)");
    db_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    testing_support::Sessao primeiro(db_), segundo(db_);
    const std::string contas[] = {"select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910402)",
                                  "select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910431, 3601)",
                                  "select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910403)"};
    primeiro.exec("begin");
    primeiro.exec(contas[0]);
    primeiro.exec(contas[1]);
    segundo.envia("begin; " + contas[2] + "; commit");
    primeiro.exec("commit");
    segundo.termina();
    mudancas_.insert(mudancas_.end(), std::begin(contas), std::end(contas));
    EXPECT_EQ(contada(910403), "1@3601");
    EXPECT_EQ(linhas(1), linhasDoZero(1));
}

// A rebuild after a label changed rewrites only that box's row: the others stay where they are
// (no deletion and insertion of every row), with their marks.
TEST_F(TabelaMantida, RebuildWritesOnlyTheRowsThatDiffer) {
    muda("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910401, 3602)");
    db_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    db_.exec(
        "update vorna_pcp.temp_contagem_endereco_pallet set atualizar_conforme_contagem = 1, reenderecar = 0 "
        "where id_inventario = 154 and id_lote_entrada = 910401");
    const std::string posicoes =
        "select string_agg(id_lote_entrada || '@' || ctid, ',' order by id_lote_entrada) "
        "from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154 and "
        "numero_contagem = 1 and id_lote_entrada not in (910411, 910421)";
    const std::string antes = q(posicoes);
    muda("update vorna_pcp.lote_entrada set peso = peso + 1 where id_lote_entrada = 910411");
    muda("update vorna_pcp.lote_entrada set expedido = 1 where id_lote_entrada = 910421");
    db_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    EXPECT_EQ(q(posicoes), antes);
    EXPECT_EQ(q("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154 and "
                "numero_contagem = 1 and id_lote_entrada = 910421"),
              "0");
    EXPECT_EQ(
        q("select atualizar_conforme_contagem || '/' || reenderecar from "
          "vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154 and numero_contagem = 1 and "
          "id_lote_entrada = 910401"),
        "1/0");
}

} // namespace
