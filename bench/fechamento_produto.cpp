// Product closing over an inventory of 100,000 boxes in 20 chambers, all counted in count 1:
// generating the working table of the count for the first time, regenerating it unchanged, after
// one more box was counted, after a box was uncounted and after a box was shipped, and opening the
// product grid, against a plain sequential count(*) over the same boxes; and the statements sent
// to open the screen, at 1,000 and 100,000 boxes.
#include "bench/support/StatementsSent.h"
#include "host/U_Datamodule_Library.h"
#include "inventory/AbreFechamento.h"
#include "inventory/FechamentoProdutoConsultas.h"
#include "inventory/U_Inventario.h"
#include "inventory/U_InventarioDetalhe.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QDialog>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kCamaras = 20;
constexpr int kEnderecosPorCamara = 50;

// Inventory `id` in warehouse `almox`, counted by address and pallet, with `caixas` boxes spread
// over 20 chambers of 50 addresses (a pallet per address), every box counted in count 1 where the
// stock has it but one box in a hundred, which is counted at the next address.
void criaInventario(testing_support::TestDatabase& banco, int id, int almox, int caixas) {
    const std::string a = std::to_string(almox), i = std::to_string(id), n = std::to_string(caixas);
    const std::string base = std::to_string(almox * 1000);        // chambers
    const std::string enderecos = std::to_string(almox * 100000); // addresses
    banco.exec("insert into vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa) values (" + a +
               ", 'BENCH " + a + "', 1)");
    banco.exec("insert into vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao) "
               "select " +
               base + " + c, " + a + ", c, 'CAMARA ' || c from generate_series(1, " +
               std::to_string(kCamaras) + ") c");
    banco.exec("insert into vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, "
               "id_camara, busca, descricao) select " +
               enderecos + " + c * 100 + e, " + a + ", " + base + " + c, " + enderecos +
               " + c * 100 + e, 'C' || c || ' E' || e from generate_series(1, " + std::to_string(kCamaras) +
               ") c, generate_series(1, " + std::to_string(kEnderecosPorCamara) + ") e");
    banco.exec(
        "insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, custo_medio, "
        "tipo_operacao, codigo_operacao) values (" +
        i + ", current_date, " + a + ", 1, 0, 'I', 4)");
    banco.exec("insert into vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, "
               "codigo_almoxarifado, id_endereco_almoxarifado) select " +
               i + " * 10000 + row_number() over (), " + i + ", " + a +
               ", id_endereco_almoxarifado from vorna_mat.endereco_almoxarifado where "
               "codigo_almoxarifado = " +
               a);
    banco.exec(
        "insert into vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto) "
        "select " +
        i + " * 100 + p, " + i + ", p from generate_series(1, 4) p");
    banco.exec(
        "insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, "
        "numero_contagem_liberada) values (" +
        i + ", " + i + ", 1)");
    const std::string caixa = std::to_string(std::stoll(enderecos) * 10);
    banco.exec(
        "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
        "id_endereco_almoxarifado, id_pallet, peso, numero_caixa) select " +
        caixa + " + g, g % 4 + 1, " + a + ", " + enderecos + " + (g % " + std::to_string(kCamaras) +
        " + 1) * 100 + (g / " + std::to_string(kCamaras) + ") % " + std::to_string(kEnderecosPorCamara) +
        " + 1, " + enderecos + " + (g % " + std::to_string(kCamaras) + " + 1) * 100 + (g / " +
        std::to_string(kCamaras) + ") % " + std::to_string(kEnderecosPorCamara) +
        " + 1, 20 + g % 7, g from generate_series(1, " + n + ") g");
    banco.exec(
        "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
        "numero_contagem, id_lote_entrada, id_endereco_almoxarifado, id_pallet) select le.id_lote_entrada, " +
        i +
        " * 100 + le.sequencial_produto, 1, le.id_lote_entrada, case when le.id_lote_entrada % 100 = 0 "
        "then e2.id_endereco_almoxarifado else le.id_endereco_almoxarifado end, le.id_pallet "
        "from vorna_pcp.lote_entrada le left join vorna_mat.endereco_almoxarifado e2 on "
        "e2.id_endereco_almoxarifado = le.id_endereco_almoxarifado + 1 where le.codigo_almoxarifado = " +
        a + " and le.id_lote_entrada % 100 <> 1");
    banco.exec("analyze");
}

struct Ambiente {
    testing_support::TestDatabase banco;
    PGconn* conn = nullptr;
    std::unique_ptr<TDataModule_Library> modulo;
    ui::ScriptedDialogs::Scope dialogos;

    Ambiente() {
        criaInventario(banco, 190, 90, 100000);
        criaInventario(banco, 191, 91, 1000);
        conn = PQconnectdb(banco.conninfo().c_str());
        modulo = std::make_unique<TDataModule_Library>();
        modulo->Database1->adoptHandle(conn);
        PQclear(PQexec(conn, "call vorna_pkg_vorna.set_empresa(0)"));
        F_Inventario = new TF_Inventario(nullptr);
        F_Inventario->show();
    }
    ~Ambiente() {
        delete F_Inventario.data();
        modulo.reset();
        PQfinish(conn);
    }
    void exec(const std::string& sql) { PQclear(PQexec(conn, sql.c_str())); }
};

std::unique_ptr<Ambiente>& ambienteAtual() {
    static std::unique_ptr<Ambiente> a;
    return a;
}

Ambiente& ambiente() {
    if (!ambienteAtual())
        ambienteAtual() = std::make_unique<Ambiente>();
    return *ambienteAtual();
}

void BM_ContagemSequencial(benchmark::State& state) {
    Ambiente& a = ambiente();
    a.exec("set enable_indexscan = off");
    a.exec("set enable_bitmapscan = off");
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(QStringLiteral("select count(*) from vorna_pcp.lote_entrada where codigo_almoxarifado = 90"));
    for (auto _ : state) {
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.fieldAt(0).asInteger());
    }
    a.exec("reset enable_indexscan");
    a.exec("reset enable_bitmapscan");
    state.counters["caixas"] = double(q.fieldAt(0).asInteger());
}
BENCHMARK(BM_ContagemSequencial)->Unit(benchmark::kMillisecond);

// The working-table generation of inventory 190's count 1, run once.
void preparaGeracao(db::Query& q) {
    q.setSql(fechamento_produto::sqlGeraTempContagem());
    q.paramByName(QStringLiteral("P_ID_INVENTARIO")).setAsFloat(190);
    q.paramByName(QStringLiteral("P_NUMERO_CONTAGEM")).setAsFloat(1);
    q.execSql();
}

void BM_GeraTabelaDeTrabalho(benchmark::State& state) {
    ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    for (auto _ : state)
        q.execSql();
}
BENCHMARK(BM_GeraTabelaDeTrabalho)->Unit(benchmark::kMillisecond);

// A count's first generation: one row per box is written.
void BM_PrimeiraGeracao(benchmark::State& state) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    for (auto _ : state) {
        state.PauseTiming();
        a.exec("delete from vorna_pcp.temp_contagem_geracao where id_inventario = 190");
        state.ResumeTiming();
        q.execSql();
    }
}
BENCHMARK(BM_PrimeiraGeracao)->Unit(benchmark::kMillisecond)->Iterations(3);

// After a box was shipped (a label changed in stock: every row is rebuilt), the shipment undone
// untimed.
void BM_GeraTabelaDeTrabalhoAposExpedir(benchmark::State& state) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    for (auto _ : state) {
        state.PauseTiming();
        a.exec("update vorna_pcp.lote_entrada set expedido = 1 where id_lote_entrada = 90000002");
        state.ResumeTiming();
        q.execSql();
        state.PauseTiming();
        a.exec("update vorna_pcp.lote_entrada set expedido = 0 where id_lote_entrada = 90000002");
        q.execSql();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GeraTabelaDeTrabalhoAposExpedir)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same after one more box was counted since the last generation, and after a box was
// uncounted: only their rows are rebuilt.
void geraAposMudanca(benchmark::State& state, bool descontar) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    // the boxes the count missed: one in a hundred
    long caixa = 90000001;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = std::to_string(caixa);
        a.exec(
            "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
            "numero_contagem, id_lote_entrada, id_endereco_almoxarifado, id_pallet) select id_lote_entrada, "
            "190 * 100 + sequencial_produto, 1, id_lote_entrada, id_endereco_almoxarifado, id_pallet from "
            "vorna_pcp.lote_entrada where id_lote_entrada = " +
            id);
        if (descontar) {
            q.execSql();
            a.exec("delete from vorna_pcp.inventario_contagem where id_inventario_contagem = " + id);
        }
        caixa += 100;
        state.ResumeTiming();
        q.execSql();
    }
    a.exec("delete from vorna_pcp.inventario_contagem where id_inventario_contagem % 100 = 1 and "
           "id_inventario_contagem between 90000000 and 99999999");
    q.execSql();
}
void BM_GeraTabelaDeTrabalhoAposContar(benchmark::State& state) {
    geraAposMudanca(state, false);
}
void BM_GeraTabelaDeTrabalhoAposDescontar(benchmark::State& state) {
    geraAposMudanca(state, true);
}
BENCHMARK(BM_GeraTabelaDeTrabalhoAposContar)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GeraTabelaDeTrabalhoAposDescontar)->Unit(benchmark::kMillisecond)->Iterations(4);

// The product grid of count 1 for one chamber, as the screen opens it.
void BM_AbreGradeDeProdutos(benchmark::State& state) {
    Ambiente& a = ambiente();
    a.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(190, 1)");
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(fechamento_produto::sqlContagem());
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(190);
    q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsFloat(1);
    q.paramByName(QStringLiteral("DIVERGENCIA")).setAsFloat(2);
    q.paramByName(QStringLiteral("ID_CAMARA")).setAsFloat(90001);
    for (auto _ : state) {
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
    state.counters["linhas"] = q.recordCount();
}
BENCHMARK(BM_AbreGradeDeProdutos)->Unit(benchmark::kMillisecond);

// Statements sent by opening the screen (from the detail screen) on each inventory.
void BM_ComandosAoAbrirATela(benchmark::State& state) {
    Ambiente& a = ambiente();
    const int id = int(state.range(0));
    F_Inventario->selecionaEmpresa(0);
    F_Inventario->B_LocalizaClick();
    F_Inventario->MainTable->locate(QStringLiteral("ID_INVENTARIO"), id);
    long comandos = 0;
    a.dialogos->onModal(QStringLiteral("F_FechamentoInventarioProduto"),
                        [](QDialog&) { return int(QDialog::Rejected); });
    a.dialogos->onModal(QStringLiteral("F_InventarioDetalhe"), [&](QDialog&) {
        for (auto _ : state)
            comandos = bench_support::statementsSent(a.conn, [] {
                inventario::CicloInventario ciclo = F_InventarioDetalhe->ciclo();
                P_AbreFechamentoInventarioProduto(ciclo, F_InventarioDetalhe);
            });
        return int(QDialog::Rejected);
    });
    F_Inventario->B_AlteraClick();
    state.counters["comandos"] = double(comandos);
}
BENCHMARK(BM_ComandosAoAbrirATela)->Arg(191)->Arg(190)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ambienteAtual().reset();
    return 0;
}
