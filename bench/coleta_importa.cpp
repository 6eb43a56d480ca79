// Importing a reader's file of 100,000 readings with vorna-coleta (one transaction: COPY into a
// staging table, one set-based insert with the checks and the totals' triggers) against a plain
// COPY of the same file into an unindexed table, interleaved so a busy machine slows both alike.
// "vezes": the import's time as a multiple of the plain COPY's.
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

constexpr int kLeituras = 100000;

// Demo inventory 201 (started, count 1 released) and a file of kLeituras readings of its labels,
// an EAN and unknown codes, some with a reading time.
struct Ambiente {
    testing_support::TestDatabase banco;
    std::filesystem::path pasta;
    std::string arquivo, conteudo;
    PGconn* conn = nullptr;

    Ambiente() {
        std::string modelo = (std::filesystem::temp_directory_path() / "vorna-bench-XXXXXX").string();
        pasta = mkdtemp(modelo.data());
        arquivo = (pasta / "leituras.csv").string();
        const char* codigos[] = {"2000000920101", "2000000920102", "2000000920111",
                                 "2000000920121", "7891234500011", "ETQ-RASGADA"};
        std::ostringstream csv;
        for (int i = 0; i < kLeituras; ++i) {
            csv << codigos[i % 6] << (i % 6 == 5 ? std::to_string(i) : "") << ';' << 19 + i % 7 << '.'
                << i % 10 << ";1;";
            if (i % 3 == 0)
                csv << "2026-12-01 08:" << (10 + i % 50);
            csv << '\n';
        }
        conteudo = csv.str();
        std::ofstream(arquivo, std::ios::binary) << conteudo;
        conn = PQconnectdb(banco.conninfo().c_str());
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn));
        banco.exec("create table public.copia_simples (codbar text, peso numeric, quantidade numeric, "
                   "data_leitura timestamp(0))");
    }
    ~Ambiente() {
        PQfinish(conn);
        std::filesystem::remove_all(pasta);
    }

    // The file into the unindexed table, as a plain COPY.
    void copiaSimples() {
        PGresult* r = PQexec(conn, "copy public.copia_simples from stdin (format csv, delimiter ';')");
        if (PQresultStatus(r) != PGRES_COPY_IN)
            throw std::runtime_error(PQerrorMessage(conn));
        PQclear(r);
        std::ifstream in(arquivo, std::ios::binary);
        std::string bloco(1 << 16, '\0');
        while (in.read(bloco.data(), std::streamsize(bloco.size())) || in.gcount() > 0)
            PQputCopyData(conn, bloco.data(), int(in.gcount()));
        PQputCopyEnd(conn, nullptr);
        while (PGresult* fim = PQgetResult(conn)) {
            if (PQresultStatus(fim) != PGRES_COMMAND_OK)
                throw std::runtime_error(PQerrorMessage(conn));
            PQclear(fim);
        }
    }

    void importa() {
        const std::string db = banco.conninfo();
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stdout))
                _exit(127);
            execl(VORNA_COLETA_PATH, "vorna-coleta", "--db", db.c_str(), "importa", "201", "1",
                  arquivo.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("vorna-coleta importa failed");
    }

    void limpa() {
        banco.exec("truncate public.copia_simples; delete from vorna_pcp.inventario_codbar where "
                   "id_inventario = 201");
        banco.exec("vacuum vorna_pcp.inventario_codbar, vorna_pcp.inventario_codbar_total, "
                   "vorna_pcp.inventario_codbar_ean_total, public.copia_simples");
    }
};

Ambiente& ambiente() {
    static std::unique_ptr<Ambiente> a = std::make_unique<Ambiente>();
    return *a;
}

void BM_ImportaEmVezesDoCopy(benchmark::State& state) {
    Ambiente& a = ambiente();
    using relogio = std::chrono::steady_clock;
    relogio::duration copia{}, importacao{};
    for (auto _ : state) {
        const auto t0 = relogio::now();
        a.copiaSimples();
        const auto t1 = relogio::now();
        a.importa();
        const auto t2 = relogio::now();
        copia += t1 - t0;
        importacao += t2 - t1;
        state.PauseTiming();
        a.limpa();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["copia_ms"] = std::chrono::duration<double, std::milli>(copia).count() / n;
    state.counters["importa_ms"] = std::chrono::duration<double, std::milli>(importacao).count() / n;
    state.counters["vezes"] = double(importacao.count()) / double(copia.count());
    state.counters["leituras"] = kLeituras;
}
BENCHMARK(BM_ImportaEmVezesDoCopy)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
