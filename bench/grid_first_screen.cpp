// Time for a grid to show its first screen over 10,000 and 100,000 rows: model, view laid out
// and painted offscreen. The query's fetch is measured apart; the grid's figure excludes it.
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Grid.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Times a ui::Grid's set-up, show and paint over rows made by generate_series. Both benchmarks
// call session() first, so the Database named Data_Base has its connection before a query opens.
// RatioReporter collects the grid's times as they are reported, and main prints their ratio after
// the run. Session lasts until the process ends; its destructor drops the Database before PQfinish
// closes the handle it adopted.
struct Session {
    testing_support::TestDatabase test;
    PGconn* conn = nullptr;
    std::unique_ptr<db::Database> database;
    Session() {
        conn = PQconnectdb(test.conninfo().c_str());
        database = std::make_unique<db::Database>("Data_Base");
        database->adoptHandle(conn);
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

// Row 21 comes out as 21, 'Produto 21', 'CAMARA 1', 26.25, 1. Only %1 is a marker for arg; the
// modulo signs have a space after them and stay in the SQL.
void prepare(db::Query& q, int rows) {
    q.setSql(QStringLiteral("select g id, 'Produto ' || g descricao, 'CAMARA ' || (g % 20) camara,"
                            " (g * 1.25)::float8 quantidade, g % 2 conferido"
                            " from generate_series(1, %1) g")
                 .arg(rows));
}

void BM_Fetch(benchmark::State& state) {
    session();
    for (auto _ : state) {
        db::Query q;
        prepare(q, int(state.range(0)));
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
}

void BM_GridFirstScreen(benchmark::State& state) {
    session();
    db::Query q;
    prepare(q, int(state.range(0)));
    // Opened once, outside the timed loop, and declared before the grids so that it outlives each
    // one that points at it.
    q.open();
    for (auto _ : state) {
        ui::Grid grid;
        grid.setQuery(&q);
        grid.setColumns({
            {.fieldName = "ID", .caption = "Código", .width = 60, .footer = ui::Summary::Count},
            {.fieldName = "DESCRICAO", .caption = "Descrição", .width = 200},
            {.fieldName = "CAMARA", .caption = "Câmara", .width = 100},
            {.fieldName = "QUANTIDADE", .caption = "Quantidade", .width = 100, .displayFormat = ",0.000"},
            {.fieldName = "CONFERIDO", .caption = "Conf.", .width = 50, .checkBox = true},
        });
        grid.resize(800, 600);
        grid.show();
        // Delivers the events show() has posted before grab() renders the widget.
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.grab());
    }
}

BENCHMARK(BM_Fetch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridFirstScreen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps the grid figures to print their ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(OO_Tabular) {}
    std::map<long, double> grid;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates such as a mean are left out. The args text "10000" has no slash: rfind gives
        // npos, npos + 1 wraps to 0, and the whole text becomes the key 10000.
        for (const Run& r : runs)
            if (r.run_name.function_name == "BM_GridFirstScreen" && r.run_type == Run::RT_Iteration)
                grid[std::stol(r.run_name.args.substr(r.run_name.args.rfind('/') + 1))] =
                    r.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char** argv) {
    // Must precede ensureApplication(), as Qt picks its platform plugin when the application
    // object is made. A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::ensureApplication();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark filter can leave a size out, and operator[] would then insert a 0. Times of 12
    // ms and 15 ms give a ratio of 1.25.
    if (reporter.grid.count(10000) && reporter.grid.count(100000))
        std::printf(
            "goal: grid first screen t(100k)/t(10k) <= 1.5; measured %.2f ms for 10,000 rows, %.2f ms "
            "for 100,000 rows, ratio %.2f\n",
            reporter.grid[10000], reporter.grid[100000], reporter.grid[100000] / reporter.grid[10000]);
    benchmark::Shutdown();
    ui::releaseApplication();
    return 0;
}
