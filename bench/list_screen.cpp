// A list screen over 10,000 and 100,000 rows: time from showing the screen to its first painted
// screenful, the fetch of its rows and the count in its footer included. The two sizes are measured
// in turn within each iteration, and the goal is the median of the per-iteration ratios. The
// whole-statement fetch the list no longer does is measured beside it, for scale. A title-click sort
// re-queries on the server (the statement carries the ORDER BY).
#include "bench/support/Bench.h"
#include "framework/C_EntryGrid5.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Grid.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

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
            test.exec("alter table " + t + " add primary key (id)");
            test.exec("vacuum analyze " + t);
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
        UPD_MainTable->deleteSql = {QStringLiteral("delete from bench_item_%1 where id = :OLD_ID").arg(rows)};
        grid = new ui::Grid(ClientArea);
        grid->setQuery(MainTable);
        grid->setColumns({
            {.fieldName = "ID", .caption = "Código", .width = 60, .footer = ui::Summary::Count},
            {.fieldName = "DESCRICAO", .caption = "Descrição", .width = 200},
            {.fieldName = "CAMARA", .caption = "Câmara", .width = 100},
            {.fieldName = "QUANTIDADE", .caption = "Quantidade", .width = 100},
            {.fieldName = "DATA", .caption = "Data", .width = 140},
        });
        grid->setFooterVisible(true);
        ClientLayout->addWidget(grid);
        Grid = grid;
        resize(900, 600);
    }
    ui::Grid* grid = nullptr;
};

// Seconds from show() to the first painted screenful: fetch, footer count and paint.
double screenSeconds(int rows) {
    BenchList list(rows);
    const auto t0 = Clock::now();
    list.show();
    QImage image = list.grab().toImage();
    benchmark::DoNotOptimize(image.width());
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (list.grid->footer()->isHidden() || list.MainTable->recordCount() >= rows)
        std::fprintf(stderr, "list_screen: the list fetched every row or showed no footer\n");
    return seconds;
}

// Seconds to fetch every row of the statement, as a list did before it fetched on demand.
double wholeFetchSeconds(int rows) {
    db::Query q;
    q.setSql(statement(rows));
    const auto t0 = Clock::now();
    q.open();
    benchmark::DoNotOptimize(q.recordCount());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::optional<double> paintRatio;

void BM_ListFirstPaint(benchmark::State& state) {
    session();
    std::vector<double> small, large, ratios, wholeSmall, wholeLarge;
    bool largeFirst = false;
    for (auto _ : state) {
        // Side by side, in alternating order, so that the machine's load falls on both sizes alike.
        double s = 0, l = 0;
        if (largeFirst) {
            l = screenSeconds(100000);
            s = screenSeconds(10000);
        } else {
            s = screenSeconds(10000);
            l = screenSeconds(100000);
        }
        largeFirst = !largeFirst;
        small.push_back(s);
        large.push_back(l);
        ratios.push_back(l / s);
        wholeSmall.push_back(wholeFetchSeconds(10000));
        wholeLarge.push_back(wholeFetchSeconds(100000));
        state.SetIterationTime(l);
    }
    paintRatio = bench_support::median(ratios);
    state.counters["paint_10k_ms"] = bench_support::median(small) * 1000;
    state.counters["paint_100k_ms"] = bench_support::median(large) * 1000;
    state.counters["ratio"] = *paintRatio;
    state.counters["whole_fetch_10k_ms"] = bench_support::median(wholeSmall) * 1000;
    state.counters["whole_fetch_100k_ms"] = bench_support::median(wholeLarge) * 1000;
}
BENCHMARK(BM_ListFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(11);

void BM_TitleClickSort(benchmark::State& state) {
    session();
    const int rows = int(state.range(0));
    BenchList list(rows);
    list.show();
    for (auto _ : state)
        list.CliqueTituloCxGrid(list.grid, QStringLiteral("DESCRICAO"));
    // The order came from the server: the statement ends with the ORDER BY the click wrote.
    state.counters["server_order"] =
        list.MainTable->sql().last().startsWith(QStringLiteral("ORDER BY \"descricao\""));
    state.counters["rows"] = list.MainTable->recordCount();
}
BENCHMARK(BM_TitleClickSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        if (paintRatio)
            std::printf("goal: list first paint, fetch and footer count included, t(100k)/t(10k) <= 1.5; "
                        "measured median %.2f\n",
                        *paintRatio);
        return 0;
    });
}
