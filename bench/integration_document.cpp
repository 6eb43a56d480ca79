// Writing the inventory document: the module's writer against a lean loop that writes the same text
// from the same rows with std::to_chars, and the writer at 5,000 against 50,000 items; both
// measured side by side in each iteration, in CPU time of the thread.
#include "bench/support/Bench.h"
#include "integration/Webhooks_API_Inventario.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace {

using db::FieldType;
using integration::Json;

struct Rows {
    integration::TableRows header{{{"codigo_empresa", FieldType::Integer},
                                   {"documento", FieldType::Integer},
                                   {"data", FieldType::DateTime}}};
    integration::TableRows items{{{"codigo_produto", FieldType::String},
                                  {"quantidade", FieldType::LargeInt},
                                  {"peso", FieldType::Float}}};
};

Rows makeRows(int n) {
    Rows rows;
    rows.header.addRow({1, 1234, QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6))});
    rows.items.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        rows.items.addRow({QString::number(100000 + i), qlonglong(i % 40), 0.25 + (i % 977) * 1.5});
    return rows;
}

// The lean loop: the same text written straight into one string from the same rows, numbers by
// std::to_chars, the product code copied as it is (plain digits need no escaping). No JSON library,
// no tree, no checks: the honest limit of the work. Linear in the rows.
std::string leanLoop(const Rows& rows) {
    std::string out;
    out.reserve(size_t(rows.items.rowCount()) * 64 + 256);
    char buf[32];
    const auto number = [&](auto value) { out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr); };
    out += R"({"documento":"Inventario","operacao":"insert","id_integracao":1234,"dados":{"codigo_empresa":)";
    number(rows.header.value(0, 0).toLongLong());
    out += R"(,"documento":)";
    number(rows.header.value(0, 1).toLongLong());
    out += R"(,"data":")";
    out += rows.header.value(0, 2).toDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    out += R"(","itens":[)";
    for (int r = 0; r < rows.items.rowCount(); ++r) {
        out += r ? R"(,{"codigo_produto":")" : R"({"codigo_produto":")";
        const QString code = rows.items.value(r, 0).toString();
        for (const QChar c : code)
            out += char(c.unicode());
        out += R"(","quantidade":)";
        number(rows.items.value(r, 1).toLongLong());
        out += R"(,"peso":)";
        number(rows.items.value(r, 2).toDouble());
        out += '}';
    }
    out += "]}}";
    return out;
}

std::string moduleDocument(const Rows& rows) {
    return TInventario::Documento("I", "1234", rows.header, rows.items);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::map<long, double> againstLoop;
std::optional<double> growth;

// The module's document and the lean loop in turn within each iteration, in CPU time of the
// thread: the median of the per-iteration ratios.
void BM_DocumentAgainstLeanLoop(benchmark::State& state) {
    const Rows rows = makeRows(int(state.range(0)));
    std::vector<double> module, loop, ratios;
    for (auto _ : state) {
        const double t0 = threadCpuMs();
        benchmark::DoNotOptimize(moduleDocument(rows));
        const double t1 = threadCpuMs();
        benchmark::DoNotOptimize(leanLoop(rows));
        const double t2 = threadCpuMs();
        module.push_back(t1 - t0);
        loop.push_back(t2 - t1);
        ratios.push_back((t1 - t0) / (t2 - t1));
        state.SetIterationTime((t1 - t0) / 1e3);
    }
    againstLoop[long(state.range(0))] = bench_support::median(ratios);
    state.counters["document_ms"] = bench_support::median(module);
    state.counters["lean_loop_ms"] = bench_support::median(loop);
    state.counters["ratio"] = bench_support::median(ratios);
}
BENCHMARK(BM_DocumentAgainstLeanLoop)
    ->Arg(5000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// 5,000 and 50,000 items in turn within each iteration: the median of the per-iteration ratios.
void BM_DocumentGrowth(benchmark::State& state) {
    const Rows small = makeRows(5000), large = makeRows(50000);
    std::vector<double> ratios;
    for (auto _ : state) {
        const double t0 = threadCpuMs();
        benchmark::DoNotOptimize(moduleDocument(small));
        const double t1 = threadCpuMs();
        benchmark::DoNotOptimize(moduleDocument(large));
        const double t2 = threadCpuMs();
        ratios.push_back((t2 - t1) / (t1 - t0));
        state.SetIterationTime((t2 - t1) / 1e3);
    }
    growth = bench_support::median(ratios);
    state.counters["ratio_50k_5k"] = *growth;
}
BENCHMARK(BM_DocumentGrowth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    // Both sides must write the same text, or the comparison means nothing.
    const Rows sample = makeRows(1000);
    if (moduleDocument(sample) != leanLoop(sample)) {
        std::fprintf(stderr, "bench_integration_document: the two documents differ\n");
        return EXIT_FAILURE;
    }
    // Grow the heap once, so neither side pays for it on behalf of the other.
    {
        const Rows large = makeRows(50000);
        benchmark::DoNotOptimize(moduleDocument(large));
        benchmark::DoNotOptimize(leanLoop(large));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (growth)
        std::printf("goal: posting document, t(50,000 items)/t(5,000) <= 11 (CPU; linear is 10); "
                    "measured median %.2f\n",
                    *growth);
    if (againstLoop.count(50000))
        std::printf("goal: posting document <= 1.5x a lean to_chars loop writing the same text, 50,000 items "
                    "(CPU); measured median %.2f (5,000 items: %.2f)\n",
                    againstLoop[50000], againstLoop.count(5000) ? againstLoop[5000] : 0.0);
    return EXIT_SUCCESS;
}
