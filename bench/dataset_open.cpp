// Opening a dataset of 100,000 rows of 10 mixed columns, against a bare libpq loop that reads the
// same result with PQgetvalue, the sides interleaved within each iteration. Also counts the statements sent
// per open (server statistics).
#include "bench/support/StatementsSent.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* kSelect = "select * from bench_rows";

struct Env {
    testing_support::TestDatabase test;
    PGconn* conn = nullptr;
    std::unique_ptr<db::Database> database;
    Env() {
        test.exec(
            "create table bench_rows as select g as id, g * 1.5 as peso, 'Produto ' || g as descricao,"
            " localtimestamp(0) - g * interval '1 minute' as data, g % 7 as situacao, (g % 2 = 0) as ativo,"
            " g::numeric(12,3) / 7 as quantidade, md5(g::text) as codigo, g::bigint * 1000 as chave,"
            " case when g % 3 = 0 then null else 'obs' end as observacao from generate_series(1, 100000) g");
        conn = PQconnectdb(test.conninfo().c_str());
        database = std::make_unique<db::Database>("Data_Base");
        database->adoptHandle(conn);
    }
    ~Env() {
        database.reset();
        PQfinish(conn);
    }
};

Env& env() {
    static Env e;
    return e;
}

// Middle value (the upper middle of an even count).
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

size_t bareLibpq() {
    PGresult* r = PQexec(env().conn, kSelect);
    const int rows = PQntuples(r), cols = PQnfields(r);
    size_t bytes = 0;
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c)
            bytes += std::strlen(PQgetvalue(r, i, c));
    PQclear(r);
    return bytes;
}

size_t datasetOpen() {
    db::Query q;
    q.setSql(kSelect);
    q.open();
    return size_t(q.recordCount());
}

size_t datasetOpenAndRead() {
    db::Query q;
    q.setSql(kSelect);
    q.open();
    size_t n = 0;
    for (int r = 0; r < q.recordCount(); ++r)
        for (int c = 0; c < q.fieldCount(); ++c)
            n += q.valueAt(r, c).isValid();
    return n;
}

struct Tempo {
    double wall = 0, cpu = 0; // ms; CPU of this process
};

Tempo mede(size_t (*f)()) {
    timespec c0{}, c1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    const auto t1 = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            double(c1.tv_sec - c0.tv_sec) * 1e3 + double(c1.tv_nsec - c0.tv_nsec) / 1e6};
}

struct Razoes {
    std::vector<double> wall, cpu, ms, msBare;
};
std::map<std::string, Razoes> razoes;

// The bare loop, the open and the open-and-read in turn within each iteration, their order
// rotating, so that the machine's load falls on all alike: medians of per-iteration ratios.
void BM_OpenAgainstBareLoop(benchmark::State& state) {
    env();
    const std::pair<const char*, size_t (*)()> lados[] = {{"bare", bareLibpq},
                                                          {"dataset open", datasetOpen},
                                                          {"open and read every value", datasetOpenAndRead}};
    int primeiro = 0;
    for (auto _ : state) {
        std::map<std::string, Tempo> t;
        for (int k = 0; k < 3; ++k) {
            const auto& [nome, f] = lados[(primeiro + k) % 3];
            t[nome] = mede(f);
        }
        primeiro = (primeiro + 1) % 3;
        for (const char* nome : {"dataset open", "open and read every value"}) {
            Razoes& r = razoes[nome];
            r.wall.push_back(t[nome].wall / t["bare"].wall);
            r.cpu.push_back(t[nome].cpu / t["bare"].cpu);
            r.ms.push_back(t[nome].wall);
            r.msBare.push_back(t["bare"].wall);
        }
        state.SetIterationTime(t["dataset open"].wall / 1000);
    }
    state.counters["open_wall_x"] = median(razoes["dataset open"].wall);
    state.counters["open_cpu_x"] = median(razoes["dataset open"].cpu);
    state.counters["read_wall_x"] = median(razoes["open and read every value"].wall);
    state.counters["read_cpu_x"] = median(razoes["open and read every value"].cpu);
}
BENCHMARK(BM_OpenAgainstBareLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// Statements sent by one open, read from libpq's protocol trace: the same for 10 and 100,000 rows.
long long statementsForOpen(const char* sql) {
    return bench_support::statementsSent(env().conn, [sql] {
        db::Query q;
        q.setSql(sql);
        q.open();
    });
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const long long few = statementsForOpen("select * from bench_rows limit 10"),
                    many = statementsForOpen(kSelect);

    benchmark::RunSpecifiedBenchmarks();
    // Each against the bare loop, in wall time and in this process's CPU time (limit 1.5 each).
    for (const auto& [nome, r] : razoes)
        std::printf(
            "goal: %s <= 1.5x the bare libpq loop, wall and CPU, interleaved; measured median wall %.2f "
            "(%.1f ms against %.1f), cpu %.2f\n",
            nome.c_str(), median(r.wall), median(r.ms), median(r.msBare), median(r.cpu));
    std::printf("goal: statements to open a dataset do not grow with its rows; measured 10 rows: %lld, "
                "100,000 rows: %lld\n",
                few, many);
    benchmark::Shutdown();
    return 0;
}
