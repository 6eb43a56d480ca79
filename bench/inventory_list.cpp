// The inventory list over a million inventories: from a click on "Localizar" to the list painted,
// with 1,000,000 inventories listed (every situation ticked) and with 10,000 (the finalized ones,
// the newest). Both are measured in turn within each iteration, in alternating order, on the same
// screen and database; the goal is the median of the per-iteration ratios.
#include "bench/support/Bench.h"
#include "bench/support/ModuleSession.h"
#include "inventory/U_Inventario.h"
#include "platform/db/Query.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Ambiente : bench_support::ModuleSession {
    Ambiente() {
        // 990,000 pending or started inventories, then 10,000 finalized ones after them in time.
        banco.exec("alter table vorna_pcp.inventario disable trigger tg_inventario_empresa");
        banco.exec("insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, "
                   "custo_medio, tipo_operacao, codigo_operacao) "
                   "select 10000000 + g, timestamp '2000-01-01' + g * interval '10 minutes', "
                   "(select min(codigo_almoxarifado) from vorna_mat.almoxarifado), "
                   "case when g > 990000 then 2 else g % 2 end, 0, 'I', "
                   "(select min(codigo_operacao) from vorna_pcp.operacao_inventario) "
                   "from generate_series(1, 1000000) g");
        banco.exec("alter table vorna_pcp.inventario enable trigger tg_inventario_empresa");
        banco.exec("vacuum analyze vorna_pcp.inventario");
        conecta(true);
        F_Inventario = new TF_Inventario(nullptr);
        F_Inventario->resize(1000, 700);
        F_Inventario->show();
        F_Inventario->selecionaEmpresa(0);
    }
    ~Ambiente() { delete F_Inventario.data(); }
};

bench_support::OnFirstUse<Ambiente> ambienteDaExecucao;

// Milliseconds from the click on "Localizar" to the list painted, with every situation ticked or
// the finalized ones only; `linhas` gets how many the list holds (fetched or not).
double primeiraPintura(bool todas, int& linhas) {
    TF_Inventario& tela = *F_Inventario;
    {
        const QSignalBlocker a(tela.CkB_Pendente), b(tela.CkB_Iniciado), c(tela.CkB_Finalizado);
        tela.CkB_Pendente->setChecked(todas);
        tela.CkB_Iniciado->setChecked(todas);
        tela.CkB_Finalizado->setChecked(true);
    }
    const auto t0 = Clock::now();
    tela.B_Localiza->click();
    QImage imagem = tela.grab().toImage();
    benchmark::DoNotOptimize(imagem.width());
    QApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    linhas = tela.MainTable->totalCount();
    return ms;
}

std::optional<double> crescimento;

void BM_ListaDeInventariosPrimeiraPintura(benchmark::State& state) {
    ambienteDaExecucao.get();
    std::vector<double> pequena, grande, razoes;
    int linhasPequena = 0, linhasGrande = 0;
    bool grandeAntes = false;
    for (auto _ : state) {
        double p = 0, g = 0;
        if (grandeAntes) {
            g = primeiraPintura(true, linhasGrande);
            p = primeiraPintura(false, linhasPequena);
        } else {
            p = primeiraPintura(false, linhasPequena);
            g = primeiraPintura(true, linhasGrande);
        }
        grandeAntes = !grandeAntes;
        pequena.push_back(p);
        grande.push_back(g);
        razoes.push_back(g / p);
        state.SetIterationTime(g / 1000);
    }
    crescimento = bench_support::median(razoes);
    state.counters["paint_10k_ms"] = bench_support::median(pequena);
    state.counters["paint_1M_ms"] = bench_support::median(grande);
    state.counters["rows_small"] = linhasPequena;
    state.counters["rows_large"] = linhasGrande;
    state.counters["ratio"] = *crescimento;
}
BENCHMARK(BM_ListaDeInventariosPrimeiraPintura)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

} // namespace

int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        if (crescimento)
            std::printf("goal: inventory list first paint from the click, t(1,000,000 inventories)/t(10,000) "
                        "<= 1.5; measured median %.2f\n",
                        *crescimento);
        ambienteDaExecucao.reset();
    });
}
