// Opening a dataset of 100,000 rows of 10 mixed columns, against a bare libpq loop that reads the
// same result with PQgetvalue. Also counts the statements sent per open (server statistics).
#include "bench/support/StatementsSent.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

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

void BareLibpq(benchmark::State& state) {
    PGconn* conn = env().conn;
    for (auto _ : state) {
        PGresult* r = PQexec(conn, kSelect);
        const int rows = PQntuples(r), cols = PQnfields(r);
        size_t bytes = 0;
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < cols; ++c)
                bytes += std::strlen(PQgetvalue(r, i, c));
        benchmark::DoNotOptimize(bytes);
        PQclear(r);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

void DatasetOpen(benchmark::State& state) {
    env();
    for (auto _ : state) {
        db::Query q;
        q.setSql(kSelect);
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

void DatasetOpenAndRead(benchmark::State& state) {
    env();
    for (auto _ : state) {
        db::Query q;
        q.setSql(kSelect);
        q.open();
        size_t n = 0;
        for (int r = 0; r < q.recordCount(); ++r)
            for (int c = 0; c < q.fieldCount(); ++c)
                n += q.valueAt(r, c).isValid();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

BENCHMARK(BareLibpq)->Unit(benchmark::kMillisecond);
BENCHMARK(DatasetOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(DatasetOpenAndRead)->Unit(benchmark::kMillisecond);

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

    struct Reporter : benchmark::ConsoleReporter {
        Reporter()
            : ConsoleReporter(OO_Tabular) {}
        struct Times {
            double wall = 0, cpu = 0;
        } bare, open, read;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const auto& r : runs) {
                const Times t{r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
                if (r.benchmark_name() == "BareLibpq")
                    bare = t;
                else if (r.benchmark_name() == "DatasetOpen")
                    open = t;
                else if (r.benchmark_name() == "DatasetOpenAndRead")
                    read = t;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each against the bare loop, in wall time and in this process's CPU time (limit 1.5 each).
    const auto& b = reporter.bare;
    for (const auto& [name, t] :
         {std::pair{"dataset open", reporter.open}, std::pair{"open and read every value", reporter.read}})
        std::printf(
            "goal: %s <= 1.5x the bare libpq loop, wall and CPU; measured wall %.2f (%.1f ms against %.1f), "
            "cpu %.2f (%.1f ms against %.1f)\n",
            name, t.wall / b.wall, t.wall, b.wall, t.cpu / b.cpu, t.cpu, b.cpu);
    std::printf("goal: statements to open a dataset do not grow with its rows; measured 10 rows: %lld, "
                "100,000 rows: %lld\n",
                few, many);
    benchmark::Shutdown();
    return 0;
}
