// Building and serialising the inventory document: the module's converter against a bare nlohmann loop
// over the same rows. Compare BM_InventoryDocument with BM_BareLoop at the same size, and each at
// 5,000 and 50,000 items.
#include "integration/Webhooks_API_Inventario.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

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

// The same text written by hand with nlohmann, knowing the columns.
std::string bareDocument(const Rows& rows) {
    Json root;
    root["documento"] = "Inventario";
    root["operacao"] = "insert";
    root["id_integracao"] = 1234;
    Json dados;
    dados["codigo_empresa"] = rows.header.value(0, 0).toLongLong();
    dados["documento"] = rows.header.value(0, 1).toLongLong();
    dados["data"] = rows.header.value(0, 2).toDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    Json itens = Json::array();
    for (int r = 0; r < rows.items.rowCount(); ++r) {
        Json item;
        item["codigo_produto"] = rows.items.value(r, 0).toString().toStdString();
        item["quantidade"] = rows.items.value(r, 1).toLongLong();
        item["peso"] = rows.items.value(r, 2).toDouble();
        itens.push_back(std::move(item));
    }
    dados["itens"] = std::move(itens);
    root["dados"] = std::move(dados);
    return root.dump();
}

std::string moduleDocument(const Rows& rows) {
    return TInventario::Documento("I", "1234", rows.header, rows.items).dump();
}

void BM_InventoryDocument(benchmark::State& state) {
    const Rows rows = makeRows(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(moduleDocument(rows));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareLoop(benchmark::State& state) {
    const Rows rows = makeRows(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bareDocument(rows));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_InventoryDocument)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BareLoop)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
    // Both sides must write the same text, or the comparison means nothing.
    const Rows sample = makeRows(1000);
    if (moduleDocument(sample) != bareDocument(sample)) {
        std::fprintf(stderr, "bench_integration_document: the two documents differ\n");
        return EXIT_FAILURE;
    }
    // Grow the heap once, so neither side pays for it on behalf of the other.
    {
        const Rows large = makeRows(50000);
        benchmark::DoNotOptimize(moduleDocument(large));
        benchmark::DoNotOptimize(bareDocument(large));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
