// Opening the count closing screen (both grids and their reading levels, the warehouse's balances
// already prepared) on inventories with 100,000 and 10,000 readings over 2,000 products. The screen
// reads the totals the readings' writes keep (their cost is in the import's benchmark), so its
// limit is its own opening with fewer readings: the goal is the opening at 100,000 readings <= 1.2x
// the opening at 10,000, the two in turn; each beside the plain SELECT of its readings (every row
// fetched). And the statements the opening sends, for a small and a large inventory.
#include "bench/support/Bench.h"
#include "bench/support/ModuleSession.h"
#include "bench/support/StatementsSent.h"
#include "host/U_Datamodule_Library.h"
#include "inventory/U_FechamentoContagemInventario.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kProdutos = 2000;
constexpr int kLeituras = 100000;
constexpr int kLeiturasMenos = 10000;

// Inventory 240 (warehouse 32): kProdutos products with two boxes each in stock and kLeituras
// readings in count 1, a tenth of them by EAN, some without product, some of products not in the
// inventory. Inventories 241 and 242 (warehouse 33): the same products with 200 and kLeiturasMenos
// readings.
struct Ambiente : bench_support::ModuleSession {
    ui::ScriptedDialogs::Scope dialogos;

    Ambiente() {
        const std::string n = std::to_string(kProdutos);
        banco.exec(
            "insert into vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa) values "
            "(32, 'BENCH LEITURAS', 1), (33, 'BENCH POUCAS LEITURAS', 1);"
            "insert into vorna_ven.produto (sequencial_produto, codigo_produto, descricao, "
            "codigo_unidade_medida, codigo_material, apuracao_quantidade_expedida) "
            "select 200000 + g, 'L' || g, 'PRODUTO ' || g, case when g % 2 = 0 then 'KG' else 'UN' end, "
            "1, 1 from generate_series(1, " +
            n +
            ") g;"
            "insert into vorna_ven.produto_ean (codigo_empresa, sequencial_produto, codigo_ean) "
            "select 1, 200000 + g, 'EAN' || g from generate_series(1, " +
            n +
            ") g;"
            "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
            "data_etiqueta, peso, quantidade) select 2000000 + a * 10000 + g, 200000 + (g % " +
            n + ") + 1, a, current_date - 3, 20, 1 from generate_series(1, " + std::to_string(2 * kProdutos) +
            ") g, (values (32), (33)) x(a) where a = 32 or g <= " + n +
            ";"
            "insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, "
            "custo_medio, tipo_operacao, codigo_operacao) values "
            "(240, current_date, 32, 1, 0, 'I', 1), (241, current_date, 33, 1, 0, 'I', 1), "
            "(242, current_date, 33, 1, 0, 'I', 1);"
            "insert into vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, "
            "sequencial_produto) select 2000000 + i * 10000 + g, i, 200000 + g "
            "from generate_series(1, " +
            n + " - 10) g, (values (240), (241), (242)) x(i);");
        const auto leituras = [&](int inventario, int quantas) {
            banco.exec("insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, "
                       "sequencial_produto, codbar, numero_contagem, peso, quantidade) "
                       "select " +
                       std::to_string(inventario) + " * 1000000 + g, " + std::to_string(inventario) +
                       ", case when g % 97 = 0 then null else 200000 + (g % " + n +
                       ") + 1 end, case when g % 10 = 0 then 'EAN' || ((g % " + n +
                       ") + 1) else 'ETQ' || g end, case when g % 5 = 0 then null else 1 end, 20, 1 "
                       "from generate_series(1, " +
                       std::to_string(quantas) + ") g");
        };
        leituras(240, kLeituras);
        leituras(241, 200);
        leituras(242, kLeiturasMenos);
        banco.exec("analyze");
        conecta(true);
    }
};

bench_support::OnFirstUse<Ambiente> ambienteDaExecucao;

Ambiente& ambiente() {
    return ambienteDaExecucao.get();
}

// Creates the screen and shows it, as the detail screen does. The balances of the warehouse are
// prepared before (they do not depend on the readings): prepara() once per session and inventory.
void abre(qint64 id, bool prepara = true) {
    TF_FechamentoContagemInventario tela(nullptr, id);
    if (prepara)
        tela.P_PreparaSaldos();
    tela.show();
    benchmark::DoNotOptimize(tela.qryFechamento->recordCount());
    benchmark::DoNotOptimize(tela.qryFechamentoFalhas->recordCount());
}

// The plain SELECT of the inventory's readings, every row fetched: the yardstick.
const QString kLeiturasSql =
    QStringLiteral("select * from vorna_pcp.inventario_codbar where id_inventario = 240");

void BM_SelectDasLeituras(benchmark::State& state) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(kLeiturasSql);
    for (auto _ : state) {
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
    (void)a;
}
BENCHMARK(BM_SelectDasLeituras)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_AbreFechamento(benchmark::State& state) {
    ambiente();
    abre(240);
    for (auto _ : state)
        abre(240, false);
    state.counters["leituras"] = kLeituras;
}
BENCHMARK(BM_AbreFechamento)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

struct Resultado {
    double abertura = 0, aberturaMenos = 0, select = 0, selectMenos = 0, vezesMenos = 0, vezesSelect = 0,
           vezesSelectMenos = 0;
};
std::optional<Resultado> resultado;

// The openings at 100,000 and 10,000 readings and the SELECT of each one's readings, in turn within
// each iteration, so a busy machine slows them alike: medians of the per-iteration ratios.
void BM_AberturaEmVezesDoSelect(benchmark::State& state) {
    ambiente();
    abre(240);
    abre(242);
    db::Query q(QStringLiteral("Data_Base")), qMenos(QStringLiteral("Data_Base"));
    q.setSql(kLeiturasSql);
    qMenos.setSql(QStringLiteral("select * from vorna_pcp.inventario_codbar where id_inventario = 242"));
    using relogio = std::chrono::steady_clock;
    const auto ms = [](relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> select, selectMenos, abertura, aberturaMenos, vezesMenos, vezesSelect,
        vezesSelectMenos;
    for (auto _ : state) {
        const auto t0 = relogio::now();
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        const auto t1 = relogio::now();
        abre(240, false);
        const auto t2 = relogio::now();
        qMenos.close();
        qMenos.open();
        benchmark::DoNotOptimize(qMenos.recordCount());
        const auto t3 = relogio::now();
        abre(242, false);
        const auto t4 = relogio::now();
        select.push_back(ms(t1 - t0));
        abertura.push_back(ms(t2 - t1));
        selectMenos.push_back(ms(t3 - t2));
        aberturaMenos.push_back(ms(t4 - t3));
        vezesMenos.push_back(abertura.back() / aberturaMenos.back());
        vezesSelect.push_back(abertura.back() / select.back());
        vezesSelectMenos.push_back(aberturaMenos.back() / selectMenos.back());
        state.SetIterationTime(abertura.back() / 1000);
    }
    using bench_support::median;
    resultado =
        Resultado{median(abertura),   median(aberturaMenos), median(select),          median(selectMenos),
                  median(vezesMenos), median(vezesSelect),   median(vezesSelectMenos)};
    state.counters["abertura_100k_ms"] = resultado->abertura;
    state.counters["abertura_10k_ms"] = resultado->aberturaMenos;
    state.counters["select_100k_ms"] = resultado->select;
    state.counters["select_10k_ms"] = resultado->selectMenos;
    state.counters["vezes_10k"] = resultado->vezesMenos;
}
BENCHMARK(BM_AberturaEmVezesDoSelect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

// Statements sent by one opening (libpq's protocol trace), for 200 and for 100,000 readings.
void BM_ComandosDaAbertura(benchmark::State& state) {
    Ambiente& a = ambiente();
    long comandos = 0;
    for (auto _ : state)
        comandos = bench_support::statementsSent(a.conn, [&] { abre(qint64(state.range(0))); });
    state.counters["comandos"] = double(comandos);
}
BENCHMARK(BM_ComandosDaAbertura)->Arg(241)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        if (const auto& r = resultado)
            std::printf(
                "goal: count closing opening, 100,000 readings, <= 1.2x its opening with 10,000 readings "
                "(the screen reads the readings' totals; medians of 21 in turn); measured %.2fx (%.0f ms "
                "against %.0f ms)%s; beside: the plain SELECT of the readings %.0f ms at 100,000 (%.2fx) "
                "and %.0f ms at 10,000 (%.2fx)\n",
                r->vezesMenos, r->abertura, r->aberturaMenos, r->vezesMenos <= 1.2 ? "" : " NOT MET",
                r->select, r->vezesSelect, r->selectMenos, r->vezesSelectMenos);
        ambienteDaExecucao.reset();
        return 0;
    });
}
