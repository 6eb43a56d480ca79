// Finalization by bar-code readings on the host database.
#include "tests/support/Sessao.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using testing_support::Sessao;
using testing_support::TestDatabase;

// Per product of inventory 200: stock balance at the inventory's date against the readings of a
// count that the finalization books (weighed products' own EAN codes apart), "product:qty:weight"
// for balance and count.
std::string saldoContraLeituras(TestDatabase& db, int contagem) {
    const std::string c = std::to_string(contagem);
    return db.scalar(
        "call vorna_pcp_pkg_consulta_estoque.carrega_registros_est06(0, (current_date - 2)::timestamp, 0, "
        "30, 1, 0, "
        "0, 0);"
        "select string_agg(ip.sequencial_produto || ':' || coalesce(s.quantidade_saldo_estoque, 0)::float8 "
        "|| ':' || "
        "coalesce(s.peso_saldo_estoque, 0)::float8 || '/' || coalesce(l.qtde, 0)::float8 || ':' || "
        "coalesce(l.peso, 0)::float8, ' ' order by ip.sequencial_produto)"
        "  from vorna_pcp.inventario_produto ip"
        "  left join vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque() s"
        "    on s.sequencial_produto = ip.sequencial_produto and s.codigo_almoxarifado = 30"
        "  left join (select cb.sequencial_produto, sum(cb.quantidade) qtde, sum(cb.peso) peso"
        "               from vorna_pcp.inventario_codbar cb"
        "               join vorna_ven.produto p on p.sequencial_produto = cb.sequencial_produto"
        "              where cb.id_inventario = 200 and coalesce(cb.numero_contagem, 1) = " +
        c +
        "                and not (p.codigo_unidade_medida in ('KG', 'LT') and exists (select 1 from "
        "vorna_ven.produto_ean e where e.codigo_empresa = 1 and e.sequencial_produto = cb.sequencial_produto "
        "and e.codigo_ean = cb.codbar))"
        "              group by cb.sequencial_produto) l on l.sequencial_produto = ip.sequencial_produto"
        " where ip.id_inventario = 200 and ip.sequencial_produto in (1, 5, 7, 8)");
}

std::string postagens(TestDatabase& db) {
    return db.scalar(
        "select count(*) || ' ' || coalesce(string_agg(distinct numero_contagem::text, ','), '') "
        "from vorna_pcp.lancamento_estoque where id_inventario = 200");
}

} // namespace

// Marked products (1, 5, 7) end with the balance of the count read; the unmarked one (8) keeps its own.
// Finalizing again replaces the adjustment, also with another count.
TEST(FechamentoContagemDb, MarkedProductsTakeTheCountAndARetryReplaces) {
    TestDatabase db;
    // Count 1: picanha misses a box and its EAN reading does not count, sausage weights differ,
    // the liver is exact, the pork leg (unmarked) was read by EAN of another company.
    ASSERT_EQ(saldoContraLeituras(db, 1), "1:4:78/3:58.2 5:12:61.2/12:60 7:3:44.7/3:44.7 8:2:45.1/2:44.6");
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario_codbar(200, 1)");
    EXPECT_EQ(saldoContraLeituras(db, 1), "1:3:58.2/3:58.2 5:12:60/12:60 7:3:44.7/3:44.7 8:2:45.1/2:44.6");
    EXPECT_EQ(postagens(db), "2 1");
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario_codbar(200, 1)");
    EXPECT_EQ(postagens(db), "2 1");
    // Count 2 misses a liver box and reads everything else.
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario_codbar(200, 2)");
    EXPECT_EQ(postagens(db), "1 2");
    EXPECT_EQ(saldoContraLeituras(db, 2), "1:4:78/4:78 5:12:61.2/12:61.2 7:2:30.1/2:30.1 8:2:45.1/2:45.1");
}

// Inventory 201 (warehouse 31): finalizing a count refuses an inventory that was not started and a
// count that was not released, and writes nothing then.
TEST(FechamentoContagemDb, RefusesAnInventoryNotStartedAndACountNotReleased) {
    TestDatabase db;
    db.exec("update vorna_pcp.inventario_produto set atualizar = 1 where id_inventario = 201");
    struct Caso {
        const char* preparo;
        int contagem;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"update vorna_pcp.inventario set situacao = 0 where id_inventario = 201", 1,
         "Inventário 201 não foi iniciado: não é possível finalizá-lo."},
        {"update vorna_pcp.inventario set situacao = 1 where id_inventario = 201", 2,
         "A contagem 2 do inventário 201 não foi liberada."},
        {"select 1", 0, "A contagem 0 do inventário 201 não foi liberada."},
    };
    for (const Caso& c : casos) {
        db.exec(c.preparo);
        try {
            db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario_codbar(201, " +
                    std::to_string(c.contagem) + ")");
            ADD_FAILURE() << "accepted: " << c.mensagem;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << e.what();
        }
        EXPECT_EQ(db.scalar("select count(*) from vorna_pcp.lancamento_estoque where id_inventario = 201"),
                  "0");
    }
}

// A weighed product read only by its own EAN code is not on the closing screen's upper grid: a
// mark it kept from earlier adjusts nothing. The marked products the grid lists are adjusted.
TEST(FechamentoContagemDb, AMarkedProductTheScreenDoesNotListIsNotAdjusted) {
    TestDatabase db;
    db.exec("update vorna_pcp.inventario_produto set atualizar = 1 where id_inventario = 201");
    db.exec("select vorna_pcp_pkg_coleta.registra_leitura(201, 1, '7891234500011', 19.4, 1)");
    db.exec("select vorna_pcp_pkg_coleta.registra_leitura(201, 1, '2000000920111')");
    const std::string antes = db.scalar("select quantidade::float8 || ' ' || peso::float8 from "
                                        "vorna_pcp_pkg_inventario.saldo_estoque(31, 1)");
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario_codbar(201, 1)");
    // Contra filé read once (of three boxes), linguiça not read at all: both listed, both adjusted.
    EXPECT_EQ(db.scalar("select string_agg(sequencial_produto || ':' || quantidade::float8, ' ' order by "
                        "sequencial_produto) from vorna_pcp.lancamento_estoque where id_inventario = 201"),
              "2:-2 5:-8");
    EXPECT_EQ(db.scalar("select quantidade::float8 || ' ' || peso::float8 from "
                        "vorna_pcp_pkg_inventario.saldo_estoque(31, 1)"),
              antes);
}

namespace {

// The readings' totals (all readings, and those read by an EAN code of their product for a
// company) stay equal to a fresh sum of the readings whatever writes the readings or the codes.
// The kept totals and a fresh sum of the readings, each as one text.
const char* const Totais =
    "select id_inventario i, numero_contagem c, sequencial_produto p, 0 e, leituras n, "
    "peso, quantidade qtde from vorna_pcp.inventario_codbar_total "
    "union all select id_inventario, numero_contagem, sequencial_produto, codigo_empresa, "
    "leituras, peso, quantidade from vorna_pcp.inventario_codbar_ean_total";
const char* const Soma =
    "select cb.id_inventario i, coalesce(cb.numero_contagem, 1) c, cb.sequencial_produto p, 0 e, "
    "count(*) n, "
    "sum(cb.peso) peso, sum(cb.quantidade) qtde from vorna_pcp.inventario_codbar cb group by 1, 2, 3 "
    "union all select cb.id_inventario, coalesce(cb.numero_contagem, 1), cb.sequencial_produto, "
    "e.codigo_empresa, count(*), sum(cb.peso), sum(cb.quantidade) from vorna_pcp.inventario_codbar cb "
    "join vorna_ven.produto_ean e on e.sequencial_produto = cb.sequencial_produto and e.codigo_ean = "
    "cb.codbar "
    "group by 1, 2, 3, 4";
std::string lista(const TestDatabase& db, const std::string& de) {
    return db.scalar(
        "select coalesce(string_agg(concat_ws(':', i, c, p, e, n, peso::float8, qtde::float8), ' ' "
        "order by i, c, p, e), '-') from (" +
        de + ") s");
}

TEST(FechamentoContagemDb, ReadingTotalsFollowEveryWrite) {
    TestDatabase db;
    const auto lista = [&](const std::string& de) { return ::lista(db, de); };
    const std::string totais = Totais, soma = Soma;
    EXPECT_EQ(lista(totais), lista(soma)) << "readings of the demo";
    EXPECT_NE(db.scalar("select count(*) from vorna_pcp.inventario_codbar_ean_total"), "0");

    const char* escritas[] = {
        "insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, "
        "codbar, "
        "numero_contagem, peso, quantidade) values (99000001, 200, 1, 'X1', null, 10.5, 1), "
        "(99000002, 200, 1, 'X2', 2, 3, 1), (99000003, 200, null, 'X3', 1, 1, 1), "
        "(99000004, 200, 1, 'X4', 1, 2.5, 1)",
        "update vorna_pcp.inventario_codbar set peso = peso + 1 where id_inventario_codbar = 99000001",
        "update vorna_pcp.inventario_codbar set numero_contagem = 2, sequencial_produto = 5 "
        "where id_inventario_codbar = 99000001",
        "update vorna_pcp.inventario_codbar set sequencial_produto = null where id_inventario_codbar = "
        "99000002",
        "insert into vorna_ven.produto_ean (codigo_empresa, sequencial_produto, codigo_ean) values (1, 1, "
        "'X4'), "
        "(2, 1, 'X4')",
        "update vorna_pcp.inventario_codbar set peso = peso * 2 where codbar = 'X4'",
        "update vorna_ven.produto_ean set codigo_ean = 'X1' where codigo_empresa = 2 and codigo_ean = 'X4'",
        "delete from vorna_ven.produto_ean where codigo_empresa = 1 and codigo_ean = 'X4'",
        "delete from vorna_pcp.inventario_codbar where id_inventario_codbar in (99000002, 99000003)",
        "delete from vorna_pcp.inventario_codbar where id_inventario = 200 and numero_contagem = 2",
        "truncate vorna_pcp.inventario_codbar",
    };
    for (const char* escrita : escritas) {
        db.exec(escrita);
        EXPECT_EQ(lista(totais), lista(soma)) << escrita;
    }
}

// A reading and the EAN code that pairs it with its product, written by two transactions at the
// same moment in either order: the second waits for the first and the totals count the pair once.
TEST(FechamentoContagemDb, ReadingTotalsHoldUnderTwoConnections) {
    TestDatabase db;
    const auto leitura = [](int id, const std::string& codigo, const char* peso) {
        return "insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, "
               "sequencial_produto, codbar, numero_contagem, peso, quantidade) values (" +
               std::to_string(id) + ", 200, 1, '" + codigo + "', 1, " + peso + ", 1)";
    };
    const auto ean = [](const std::string& codigo) {
        return "insert into vorna_ven.produto_ean (codigo_empresa, sequencial_produto, codigo_ean) values "
               "(1, 1, '" +
               codigo + "')";
    };
    const auto espera = [&] {
        for (int i = 0; i < 500 && db.awaitedLocks() == "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(db.awaitedLocks(), "1");
    };
    // A reading of code EAN-B is there already; EAN-B becomes an EAN of its product while a second
    // reading of it is written.
    db.exec(leitura(99000001, "EAN-B", "20"));
    Sessao a(db), b(db);

    for (const auto& [primeira, segunda] : {std::pair{leitura(99000002, "EAN-B", "19.4"), ean("EAN-B")},
                                            std::pair{ean("EAN-C"), leitura(99000003, "EAN-C", "18.2")}}) {
        a.exec("begin");
        a.exec(primeira);
        b.exec("begin");
        b.envia(segunda);
        espera();
        a.exec("commit");
        b.termina();
        b.exec("commit");
        EXPECT_EQ(lista(db, Totais), lista(db, Soma)) << primeira << " / " << segunda;
    }
    EXPECT_EQ(
        db.scalar("select leituras || '/' || peso from vorna_pcp.inventario_codbar_ean_total where "
                  "id_inventario = 200 and numero_contagem = 1 and sequencial_produto = 1 and "
                  "codigo_empresa = 1"),
        db.scalar("select count(*) || '/' || sum(peso) from vorna_pcp.inventario_codbar where "
                  "id_inventario = 200 and coalesce(numero_contagem, 1) = 1 and sequencial_produto = 1 "
                  "and codbar in (select codigo_ean from vorna_ven.produto_ean where codigo_empresa = 1 "
                  "and sequencial_produto = 1)"));
    // Removing one of them leaves the other's total.
    db.exec("delete from vorna_pcp.inventario_codbar where id_inventario_codbar = 99000002");
    EXPECT_EQ(lista(db, Totais), lista(db, Soma));
}

} // namespace
