// Opening the inventory detail screen on an inventory with many lines (the list's row read again
// first, to show another workstation's change), against opening its line query alone, in wall
// time; the re-read alone is measured beside it. And the statements sent when the address lines are
// reloaded.
#include "bench/support/Bench.h"
#include "bench/support/ModuleSession.h"
#include "bench/support/StatementsSent.h"
#include "host/U_Datamodule_Library.h"
#include "inventory/CicloInventario.h"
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the real list and detail screens over generated inventories, with the modal dialog
// answered by script so that no user is needed. Each benchmark first calls ambiente(), which on
// first use fills the database, connects and shows the list; vaiPara then picks the inventory
// where a screen is involved. Results for the goals go into file-level variables that main's
// closing lambda prints, before it frees the shared environment.
constexpr int kLinhas = 5000;

// One database for the whole run: inventory 9100 with kLinhas product lines (warehouse 1) and
// inventory 9101 with kLinhas address lines (warehouse 2), both pending.
struct Ambiente : bench_support::ModuleSession {
    // Held as a member so that the scripted answers last as long as the screens that need them.
    ui::ScriptedDialogs::Scope dialogos;

    Ambiente() {
        // Products 100001 to 105000; the lines of inventory 9100 below refer to these same
        // numbers.
        banco.exec("insert into vorna_ven.produto (sequencial_produto, codigo_produto, descricao, "
                   "codigo_unidade_medida, "
                   "codigo_material, apuracao_quantidade_expedida) select 100000 + g, 'B' || g, 'PRODUTO ' "
                   "|| g, 'KG', 1, 1 "
                   "from generate_series(1, " +
                   std::to_string(kLinhas) + ") g");
        banco.exec(
            "insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, "
            "custo_medio, "
            "tipo_operacao, codigo_operacao, data_base_estoque) values (9100, current_date, 1, 0, 0, 'I', 1, "
            "current_date - 1), (9101, current_date, 2, 0, 0, 'I', 3, current_date - 1)");
        banco.exec("update vorna_pcp.inventario set situacao = 2 where id_inventario = 10");
        banco.exec("insert into vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, "
                   "sequencial_produto) "
                   "select 100000 + g, 9100, 100000 + g from generate_series(1, " +
                   std::to_string(kLinhas) + ") g");
        // Descriptions repeat every 99 rows (g = 1 and g = 100 both give 'RUA 2 COL 01'), while id
        // and busca stay unique.
        banco.exec(
            "insert into vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, "
            "id_camara, "
            "busca, descricao) select 100000 + g, 2, 4, 100000 + g, 'RUA ' || (g % 9 + 1) || ' COL ' || "
            "lpad((g % 99)::text, 2, '0') from generate_series(1, " +
            std::to_string(kLinhas) + ") g");
        // One line for each address just made, with the same 100000 + g numbering, so the
        // addresses have to be inserted first.
        banco.exec(
            "insert into vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, "
            "codigo_almoxarifado, "
            "id_endereco_almoxarifado) select 100000 + g, 9101, 2, 100000 + g from generate_series(1, " +
            std::to_string(kLinhas) + ") g");
        conecta(true);
        // Answers the detail screen's modal run with Rejected at once; without it the button's
        // click would wait for someone to close the dialog.
        dialogos->onModal(QStringLiteral("F_InventarioDetalhe"),
                          [](QDialog&) { return int(QDialog::Rejected); });
        F_Inventario = new TF_Inventario(nullptr);
        F_Inventario->show();
    }
    // The destructor's body runs before members and base are destroyed, so the list goes while the
    // scripted dialogs and the module session still exist.
    ~Ambiente() { delete F_Inventario.data(); }
    void vaiPara(int id) { F_Inventario->MainTable->locate(QStringLiteral("ID_INVENTARIO"), id); }
};

// Made on first use, freed before the application object goes.
bench_support::OnFirstUse<Ambiente> ambienteDaExecucao;

// Call it outside the timed loop and before using F_Inventario: the first call pays for the
// inserts and the connection, later ones return the same object.
Ambiente& ambiente() {
    return ambienteDaExecucao.get();
}

void BM_ConsultaDasLinhas(benchmark::State& state) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    // Takes the SQL text from the detail screen's own query, so a change there is measured here
    // too, but runs it on a separate Query that leaves the screen's rows alone.
    q.setSql(F_InventarioDetalhe->Q_InventarioProduto->sql());
    q.paramByName(QStringLiteral("id_inventario")).setAsFloat(9100);
    for (auto _ : state) {
        // Closed first so that each iteration runs the select again.
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
    (void)a;
}
BENCHMARK(BM_ConsultaDasLinhas)->Unit(benchmark::kMillisecond);

void BM_AbreDetalheProdutos(benchmark::State& state) {
    Ambiente& a = ambiente();
    a.vaiPara(9100);
    for (auto _ : state)
        F_Inventario->B_AlteraClick();
    // Read after the loop from the screen's own query, so the report shows how many lines the last
    // opening loaded.
    state.counters["linhas"] = F_InventarioDetalhe->Q_InventarioProduto->recordCount();
}
BENCHMARK(BM_AbreDetalheProdutos)->Unit(benchmark::kMillisecond);

// Empty until its benchmark has run, which lets main skip the goal line when a filter leaves it
// out; the two figures below mean something only when this is set.
std::optional<double> detalheEmVezes;
double consultaMs = 0, releituraMs = 0;

// The line query alone and the detail screen's opening in turn within each iteration: the median
// of the per-iteration ratios.
void BM_DetalheEmVezesDaConsulta(benchmark::State& state) {
    Ambiente& a = ambiente();
    a.vaiPara(9100);
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(F_InventarioDetalhe->Q_InventarioProduto->sql());
    q.paramByName(QStringLiteral("id_inventario")).setAsFloat(9100);
    using relogio = std::chrono::steady_clock;
    std::vector<double> vezes, consulta, releitura;
    const auto ms = [](relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        // t0 to t1 is the query alone, t1 to t2 the button's click, t2 to t3 the header's re-read
        // alone. With 20 ms and 28 ms for the first two, the iteration's ratio is 1.4.
        const auto t0 = relogio::now();
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        const auto t1 = relogio::now();
        F_Inventario->B_AlteraClick();
        const auto t2 = relogio::now();
        // Timed after the click and kept out of the ratio; it only shows how much a re-read costs.
        const QVariantMap cabecalho = inventario::CicloInventario(9100).cabecalho();
        benchmark::DoNotOptimize(cabecalho.size());
        const auto t3 = relogio::now();
        // Divided within the iteration, so a slow spell of the machine that covers both parts
        // largely cancels out.
        vezes.push_back(ms(t2 - t1) / ms(t1 - t0));
        consulta.push_back(ms(t1 - t0));
        releitura.push_back(ms(t3 - t2));
        // SetIterationTime takes seconds, hence no ms() here; the benchmark's reported time is the
        // click alone.
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    // A median of ratios need not equal the ratio of the medians, so the printed milliseconds may
    // not divide to exactly this figure.
    detalheEmVezes = bench_support::median(vezes);
    consultaMs = bench_support::median(consulta);
    releituraMs = bench_support::median(releitura);
    state.counters["vezes"] = *detalheEmVezes;
}
BENCHMARK(BM_DetalheEmVezesDaConsulta)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// -1 stands for not measured, since 0 would be a possible count.
long comandosEnderecos = -1;

// Statements sent by one reload of the address lines (read from libpq's protocol trace).
void BM_RecarregaEnderecos(benchmark::State& state) {
    Ambiente& a = ambiente();
    a.vaiPara(9101);
    TF_InventarioDetalhe& d = *F_InventarioDetalhe;
    // Set by hand because this benchmark calls the detail screen directly instead of going through
    // the list's button.
    d.MainTable = F_Inventario->MainTable;
    d.Q_InventarioEndereco->close();
    d.Q_InventarioEndereco->open();
    long comandos = 0;
    // Each pass overwrites the count, so the last one is reported. The time shown includes the
    // tracing; the goal uses only the count.
    for (auto _ : state)
        comandos = bench_support::statementsSent(a.conn, [&] { d.P_AtualizaEnderecos(); });
    state.counters["linhas"] = d.Q_InventarioEndereco->recordCount();
    state.counters["comandos"] = double(comandos);
    comandosEnderecos = comandos;
}
BENCHMARK(BM_RecarregaEnderecos)->Unit(benchmark::kMillisecond);

} // namespace

// The lambda reads what the benchmarks left behind, so it has to run after them.
int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        if (detalheEmVezes)
            std::printf("goal: detail screen of 5,000 lines from the list's button, its row read again "
                        "included, <= 1.5x its line query alone (wall); measured median %.2fx (the line "
                        "query %.1f ms; the re-read alone %.1f ms)\n",
                        *detalheEmVezes, consultaMs, releituraMs);
        if (comandosEnderecos >= 0)
            std::printf(
                "goal: statements to reload the address lines do not grow with the lines; measured %ld\n",
                comandosEnderecos);
        // Deletes the list screen and ends the session here, while the application object that
        // widgets depend on is still alive; leaving it to static destruction would be too late.
        ambienteDaExecucao.reset();
        return 0;
    });
}
