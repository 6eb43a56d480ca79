// Differences by date of one product at 100,000 boxes: the date grid's statement against a
// minimal GROUP BY of the same rows (the four sums by production date), both in turn within each
// iteration, in CPU time of the server backend (the rows shipped to the client are a few dozen
// either way). The plain SELECT of the product's rows is measured beside them, for scale. Also the
// statements the view sends to open (one, whatever the number of dates). All run on the demo login
// "operador", under the company rule as at a plant.
#include "bench/support/Bench.h"
#include "bench/support/ModuleSession.h"
#include "bench/support/ServerCpu.h"
#include "bench/support/StatementsSent.h"
#include "host/U_Datamodule_Library.h"
#include "inventory/DiferencasPorData.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kCaixas = 100000;

// Inventory 195 (warehouse 95): the working table of count 1 holds 100,000 picanha boxes produced
// over 60 days in 10 chambers; one box in a hundred was not counted and one in two hundred was
// counted without stock (its dates come from its label).
void criaInventario(testing_support::TestDatabase& banco) {
    const std::string n = std::to_string(kCaixas);
    banco.exec("insert into vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa) values (95, "
               "'BENCH DATAS', 1)");
    banco.exec("insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, "
               "custo_medio, tipo_operacao, codigo_operacao) values (195, current_date, 95, 1, 0, 'I', 3)");
    banco.exec(
        "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
        "peso, numero_caixa, data_producao, data_validade, expedido) select 95000000 + g, 1, 95, "
        "20 + g % 7, g, current_date - g % 60, current_date - g % 60 + 180, "
        "case when g % 200 = 0 then 1 else 0 end from generate_series(1, " +
        n + ") g");
    banco.exec(
        "insert into vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, "
        "id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_camara_estoque, volume_estoque, "
        "peso_estoque, volume_contagem, peso_contagem, data_producao, data_validade, "
        "realizar_contagem_pallet, realizar_contagem_endereco) "
        "select 195, 1, le.id_lote_entrada, 1, 95, le.numero_caixa % 10 + 1, "
        "case when le.expedido = 1 then 0 else 1 end, case when le.expedido = 1 then 0 else le.peso end, "
        "case when le.numero_caixa % 100 = 1 then 0 else 1 end, "
        "case when le.numero_caixa % 100 = 1 then 0 else le.peso end, "
        "case when le.expedido = 0 then le.data_producao end, "
        "case when le.expedido = 0 then le.data_validade end, 0, 1 "
        "from vorna_pcp.lote_entrada le where le.codigo_almoxarifado = 95");
    banco.exec("analyze");
}

struct Ambiente : bench_support::ModuleSession {
    Ambiente() {
        criaInventario(banco);
        conecta(false, "operador");
    }
};

bench_support::OnFirstUse<Ambiente> ambienteDaExecucao;

Ambiente& ambiente() {
    return ambienteDaExecucao.get();
}

void parametros(db::Query& q) {
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(195);
    q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(1);
    q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsInteger(1);
}

std::optional<double> datasEmVezes;

void BM_DatasEmVezesDoGroupBy(benchmark::State& state) {
    Ambiente& a = ambiente();
    const QString doProduto =
        QStringLiteral("  from vorna_pcp.temp_contagem_endereco_pallet t\n"
                       " where t.id_inventario = cast(:ID_INVENTARIO as integer)\n"
                       "   and t.numero_contagem = cast(:NUMERO_CONTAGEM as integer)\n"
                       "   and t.sequencial_produto = cast(:SEQUENCIAL_PRODUTO as integer)");
    db::Query linhas(QStringLiteral("Data_Base"));
    linhas.setSql(QStringLiteral("select *\n") + doProduto);
    parametros(linhas);
    db::Query grupo(QStringLiteral("Data_Base"));
    grupo.setSql(QStringLiteral("select t.data_producao, sum(t.volume_estoque), sum(t.peso_estoque),\n"
                                "       sum(t.volume_contagem), sum(t.peso_contagem)\n") +
                 doProduto + QStringLiteral("\n group by t.data_producao\n order by t.data_producao"));
    parametros(grupo);
    db::Query datas(QStringLiteral("Data_Base"));
    datas.setSql(diferencas_por_data::sqlDatasProduto());
    parametros(datas);
    datas.paramByName(QStringLiteral("ID_CAMARA")).setAsInteger(0);
    datas.paramByName(QStringLiteral("POR_VALIDADE")).setAsInteger(0);
    using relogio = std::chrono::steady_clock;
    const auto abre = [&a](db::Query& q, double& cpu, double& wall) {
        const double c0 = bench_support::serverCpuMs(a.conn);
        const auto t0 = relogio::now();
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        wall = std::chrono::duration<double, std::milli>(relogio::now() - t0).count();
        cpu = bench_support::serverCpuMs(a.conn) - c0;
    };
    std::vector<double> grupoCpu, datasCpu, vezes, selectWall, datasWall;
    bool datasAntes = false;
    for (auto _ : state) {
        double gc = 0, gw = 0, dc = 0, dw = 0, sc = 0, sw = 0;
        if (datasAntes) {
            abre(datas, dc, dw);
            abre(grupo, gc, gw);
        } else {
            abre(grupo, gc, gw);
            abre(datas, dc, dw);
        }
        datasAntes = !datasAntes;
        abre(linhas, sc, sw);
        grupoCpu.push_back(gc);
        datasCpu.push_back(dc);
        vezes.push_back(dc / gc);
        selectWall.push_back(sw);
        datasWall.push_back(dw);
        state.SetIterationTime(dw / 1000);
    }
    datasEmVezes = bench_support::median(vezes);
    state.counters["linhas"] = double(linhas.recordCount());
    state.counters["datas"] = double(datas.recordCount());
    state.counters["group_by_cpu_ms"] = bench_support::median(grupoCpu);
    state.counters["datas_cpu_ms"] = bench_support::median(datasCpu);
    state.counters["vezes_cpu"] = *datasEmVezes;
    state.counters["select_wall_ms"] = bench_support::median(selectWall);
    state.counters["datas_wall_ms"] = bench_support::median(datasWall);
}
BENCHMARK(BM_DatasEmVezesDoGroupBy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

std::optional<long> comandosDaVisao;

// The view opened on the product: statements sent, with its 60 dates.
void BM_ComandosDaVisao(benchmark::State& state) {
    Ambiente& a = ambiente();
    TF_DiferencasPorData visao(
        TF_DiferencasPorData::Origem::FechamentoProduto,
        [](db::Query& q) {
            parametros(q);
            q.paramByName(QStringLiteral("ID_CAMARA")).setAsInteger(0);
        },
        [] { return QVariantMap(); });
    long comandos = 0;
    for (auto _ : state)
        comandos = bench_support::statementsSent(a.conn, [&] { visao.atualiza(QStringLiteral("100101")); });
    comandosDaVisao = comandos;
    state.counters["comandos"] = double(comandos);
    state.counters["datas"] = double(visao.Q_Datas->recordCount());
}
BENCHMARK(BM_ComandosDaVisao)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        if (datasEmVezes)
            std::printf(
                "goal: differences of a product by date, 100,000 boxes, <= 1.2x a minimal GROUP BY of its "
                "working-table rows by date (backend CPU); measured median %.2f\n",
                *datasEmVezes);
        if (comandosDaVisao)
            std::printf("goal: one statement to open the view, whatever its dates; measured %ld\n",
                        *comandosDaVisao);
        ambienteDaExecucao.reset();
        return 0;
    });
}
