// A list screen over 10,000 and 100,000 rows: time from showing the screen to its first painted
// screenful, with the fetch of the rows measured apart and taken out of the figure; and a
// title-click sort, which re-queries on the server (the statement carries the ORDER BY).
#include "framework/C_EntryGrid5.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Grid.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct Session {
    testing_support::TestDatabase test;
    PGconn* conn = nullptr;
    std::unique_ptr<db::Database> database;
    Session() {
        conn = PQconnectdb(test.conninfo().c_str());
        database = std::make_unique<db::Database>("Data_Base");
        database->adoptHandle(conn);
        for (int rows : {10000, 100000}) {
            const std::string t = "bench_item_" + std::to_string(rows);
            test.exec(
                "create table " + t +
                " as select g id, 'Produto ' || g descricao, 'CAMARA ' || (g % 20) camara, "
                "(g * 1.25)::numeric(12,3) quantidade, now()::timestamp(0) data from generate_series(1, " +
                std::to_string(rows) + ") g");
        }
    }
    ~Session() {
        database.reset();
        PQfinish(conn);
    }
};

Session& session() {
    static Session s;
    return s;
}

QStringList statement(int rows) {
    return {QStringLiteral("select id, descricao, camara, quantidade, data"),
            QStringLiteral("  from bench_item_%1").arg(rows), QStringLiteral("/* Clausula WHERE */"),
            QStringLiteral("/* Clausula ORDER BY */"), QStringLiteral("order by id")};
}

class BenchList : public TF_EntryGrid5 {
public:
    explicit BenchList(int rows) {
        MainTable->setSql(statement(rows));
        grid = new ui::Grid(ClientArea);
        grid->setQuery(MainTable);
        ClientLayout->addWidget(grid);
        Grid = grid;
        resize(900, 600);
    }
    ui::Grid* grid = nullptr;
};

double fetchSeconds(int rows) {
    db::Query q;
    q.setSql(statement(rows));
    const auto t0 = Clock::now();
    q.open();
    benchmark::DoNotOptimize(q.recordCount());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds from show() to the first painted screenful, fetch included.
double screenSeconds(int rows) {
    BenchList list(rows);
    const auto t0 = Clock::now();
    list.show();
    QImage image = list.grab().toImage();
    benchmark::DoNotOptimize(image.width());
    QApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::map<int, double> beyondFetch;

void BM_ListFirstScreen(benchmark::State& state) {
    session();
    const int rows = int(state.range(0));
    // Medians over the iterations: a single fetch on a busy machine varies more than the figure itself.
    std::vector<double> fetches, screens;
    for (auto _ : state) {
        const double fetch = fetchSeconds(rows);
        const double screen = screenSeconds(rows);
        fetches.push_back(fetch);
        screens.push_back(screen);
        state.SetIterationTime(std::max(0.0, screen - fetch));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double fetch = median(fetches), screen = median(screens);
    beyondFetch[rows] = std::max(0.0, screen - fetch);
    state.counters["fetch_ms"] = fetch * 1000;
    state.counters["screen_ms"] = screen * 1000;
}
BENCHMARK(BM_ListFirstScreen)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

void BM_TitleClickSort(benchmark::State& state) {
    session();
    const int rows = int(state.range(0));
    BenchList list(rows);
    list.show();
    bool descending = false;
    for (auto _ : state) {
        list.CliqueTituloCxGrid(list.grid, QStringLiteral("DESCRICAO"));
        descending = !descending;
    }
    // The order came from the server: the statement ends with the ORDER BY the click wrote.
    state.counters["server_order"] =
        list.MainTable->sql().last().startsWith(QStringLiteral("ORDER BY \"descricao\""));
    state.counters["rows"] = list.MainTable->recordCount();
}
BENCHMARK(BM_TitleClickSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beyondFetch.count(10000) && beyondFetch.count(100000) && beyondFetch[10000] > 0) {
        std::printf(
            "first screenful beyond the fetch: %.1f ms (10,000 rows), %.1f ms (100,000 rows), growth %.2fx "
            "(target at most 1.5x)\n",
            beyondFetch[10000] * 1000, beyondFetch[100000] * 1000, beyondFetch[100000] / beyondFetch[10000]);
    }
    return 0;
}
