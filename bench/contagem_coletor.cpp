// One reader's count (vorna_pcp_pkg_coleta.conta_caixa of a box not yet counted, in a transaction
// rolled back) in inventories of 100,000 and 10,000 boxes whose product closing working table is
// made, against the same count with the table's upkeep trigger disabled: backend CPU time, medians
// of repeated counts, the two sides in turn with the same box. Goals: the count at 100,000 boxes
// <= 2x the count without the upkeep, and the count at 100,000 <= 1.2x the count at 10,000.
#include "bench/support/InventarioPorEndereco.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRepeticoes = 25;

struct Ambiente {
    testing_support::TestDatabase banco;
    PGconn* conn = nullptr;

    Ambiente() {
        bench_support::criaInventario(banco, 190, 90, 100000);
        bench_support::criaInventario(banco, 191, 91, 10000);
        conn = PQconnectdb(banco.conninfo().c_str());
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn));
    }
    ~Ambiente() { PQfinish(conn); }

    void exec(const std::string& sql) {
        PGresult* r = PQexec(conn, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            throw std::runtime_error(std::string(PQerrorMessage(conn)) + " in: " + sql);
    }
    double cpu() {
        std::ifstream f("/proc/" + std::to_string(PQbackendPID(conn)) + "/schedstat");
        double ns = 0;
        f >> ns;
        return ns / 1e6;
    }
    // Backend CPU of one count of `caixa` into inventory `id`, rolled back.
    double conta(int id, long caixa) {
        exec("begin");
        const double c0 = cpu();
        exec("select vorna_pcp_pkg_coleta.conta_caixa(" + std::to_string(id) + ", 1, " +
             std::to_string(caixa) + ")");
        const double c1 = cpu();
        exec("rollback");
        return c1 - c0;
    }
    void manutencao(bool ligada) {
        exec(std::string("alter table vorna_pcp.inventario_contagem ") + (ligada ? "enable" : "disable") +
             " trigger tg_inventario_contagem_contada");
    }
};

std::unique_ptr<Ambiente> ambienteDaExecucao;

Ambiente& ambienteFeito() {
    if (!ambienteDaExecucao)
        ambienteDaExecucao = std::make_unique<Ambiente>();
    return *ambienteDaExecucao;
}

// Middle value of the measurements (the upper middle of an even count).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Resultado {
    double grande = 0, semManutencao = 0, pequeno = 0, vezesSem = 0, vezesPequeno = 0;
} resultado;

// Boxes not counted in the inventories: box numbers ending in 01.
long caixa(int almox, int k) {
    return long(almox) * 1000000 + 100L * k + 1;
}

void BM_ContagemDoColetor(benchmark::State& state) {
    Ambiente& a = ambienteFeito();
    std::vector<double> grande, sem, pequeno, vezesSem, vezesPequeno;
    for (auto _ : state) {
        for (int k = 1; k <= kRepeticoes; ++k) {
            // each side warmed by a count of another box first (plans made after the trigger change)
            a.manutencao(false);
            a.conta(190, caixa(90, 500 + k));
            const double s = a.conta(190, caixa(90, k));
            a.manutencao(true);
            a.conta(190, caixa(90, 500 + k));
            const double g = a.conta(190, caixa(90, k));
            a.conta(191, caixa(91, 50 + k));
            const double p = a.conta(191, caixa(91, k));
            grande.push_back(g);
            sem.push_back(s);
            pequeno.push_back(p);
            vezesSem.push_back(g / s);
            vezesPequeno.push_back(g / p);
        }
    }
    resultado = {median(grande), median(sem), median(pequeno), median(vezesSem), median(vezesPequeno)};
    state.counters["contagem_100k_cpu_ms"] = resultado.grande;
    state.counters["sem_manutencao_cpu_ms"] = resultado.semManutencao;
    state.counters["contagem_10k_cpu_ms"] = resultado.pequeno;
    state.counters["vezes_sem_manutencao"] = resultado.vezesSem;
    state.counters["vezes_10k"] = resultado.vezesPequeno;
}
BENCHMARK(BM_ContagemDoColetor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Resultado& r = resultado;
    std::printf("goal: a reader's count at 100,000 boxes <= 2x the same count without the working table's "
                "upkeep (backend CPU, median of %d); measured %.2fx (%.2f ms against %.2f ms)%s\n",
                kRepeticoes, r.vezesSem, r.grande, r.semManutencao, r.vezesSem <= 2 ? "" : " NOT MET");
    std::printf(
        "goal: a reader's count at 100,000 boxes <= 1.2x the count at 10,000 boxes (backend CPU, median "
        "of %d); measured %.2fx (%.2f ms against %.2f ms)%s\n",
        kRepeticoes, r.vezesPequeno, r.grande, r.pequeno, r.vezesPequeno <= 1.2 ? "" : " NOT MET");
    ambienteDaExecucao.reset();
    return 0;
}
