// Accuracy figures, measured on the server (CPU time of the backend; wall time printed beside):
// one inventory of 100,000 boxes in 20 chambers (the figures by chamber and by product) against
// a minimal GROUP BY of its working table's rows (by both chambers and product, the sums of both
// sides' volumes and weights: what the figures are made of, read once), all in turn within each
// iteration. The plain SELECT of the rows (select count(*) from (select * ...), which reads no
// column) is measured beside it, for scale. And the history of 1,000 finalized inventories of 20
// boxes each.
#include "bench/support/Bench.h"
#include "bench/support/ModuleSession.h"
#include "inventory/AcuraciaInventario.h"

#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCaixas = 100000;
// The history is dated one day back per inventory, so 1,000 of them reach about 2.7 years back.
// They must stay within the four years BM_AcuraciaHistorico1000 asks for, or the oldest would fall
// outside its period.
constexpr int kInventarios = 1000;
// Keep this at 100 or less: the box numbers of successive history inventories start 100 apart.
// With 20 boxes each inventory has one missing (g = 1), one surplus (g = 2) and one moved (g = 3),
// so one in twenty of each here.
constexpr int kCaixasHistorico = 20;

// Working-table rows of inventory `id`, count 1, in warehouse `almox`: `caixas` boxes over 20
// chambers, all in stock and counted alike but one in a hundred missing, one in a hundred surplus
// and one in a hundred counted at another address of another chamber.
std::string linhas(int id, int almox, int caixas, long long primeiraCaixa) {
    // Each row derives from g alone, so every run loads the same data. Chamber and address go
    // together (chamber = address - 99). For g = 103 the stock side is address 103, chamber 4, and
    // the count side address 105, chamber 5. As 100 is a multiple of 20, every moved box goes from
    // chamber 4 to 5, every missing one is in chamber 2 and every surplus one in chamber 3.
    const std::string a = std::to_string(almox);
    return "insert into vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, "
           "id_lote_entrada,"
           " sequencial_produto, codigo_almoxarifado, id_end_almoxarifado_estoque, id_camara_estoque, "
           "volume_estoque,"
           " peso_estoque, id_end_almoxarifado_contagem, id_camara_contagem, volume_contagem, peso_contagem,"
           " realizar_contagem_pallet, realizar_contagem_endereco) select " +
           std::to_string(id) + ", 1, " + std::to_string(primeiraCaixa) + " + g, g % 4 + 1, " + a +
           ", 100 + g % 20, 1 + g % 20, case when g % 100 = 2 then 0 else 1 end, case when g % 100 = 2 then "
           "0 else 20 + g % 7 end,"
           " case when g % 100 = 3 then 101 + (g + 1) % 20 else 100 + g % 20 end,"
           " case when g % 100 = 3 then 1 + (g + 1) % 20 else 1 + g % 20 end,"
           " case when g % 100 = 1 then 0 else 1 end, case when g % 100 = 1 then 0 else 20 + g % 7 end, 0, 1"
           " from generate_series(1, " +
           std::to_string(caixas) + ") g";
}

struct Ambiente : bench_support::ModuleSession {
    Ambiente() {
        banco.exec("insert into vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa) values "
                   "(92, 'BENCH 92', 1), (93, 'BENCH 93', 1)");
        banco.exec("insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, "
                   "custo_medio,"
                   " tipo_operacao, codigo_operacao) values (192, current_date, 92, 1, 0, 'I', 3)");
        // The released count is 1, the same count number linhas() writes in its rows and the
        // yardstick queries filter on.
        banco.exec("insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari,"
                   " id_inventario, numero_contagem_liberada) values (192, 192, 1)");
        banco.exec(linhas(192, 92, kCaixas, 9200000000LL));
        // the history: finalized inventories, one a day backwards
        banco.exec("insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, "
                   "custo_medio,"
                   " tipo_operacao, codigo_operacao) select 300000 + n, current_date - n, 93, 2, 0, 'I', 3"
                   " from generate_series(1, " +
                   std::to_string(kInventarios) + ") n");
        banco.exec("insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari,"
                   " id_inventario, numero_contagem_liberada) select 300000 + n, 300000 + n, 1"
                   " from generate_series(1, " +
                   std::to_string(kInventarios) + ") n");
        // Inventory n takes boxes 9300000000 + 100n + 1 to + 20, so n = 1 ends at 9300000120 and n
        // = 2 starts at 9300000201. The large inventory uses 9200000001 to 9200100000, clear of
        // all of them.
        for (int n = 1; n <= kInventarios; ++n)
            banco.exec(linhas(300000 + n, 93, kCaixasHistorico, 9300000000LL + 100LL * n));
        // Runs after the last insert so that the planner has statistics of the full tables.
        // Without it the plans, and so the times, could depend on whether autovacuum had already
        // passed.
        banco.exec("analyze");
        conecta(true);
    }
};

bench_support::OnFirstUse<Ambiente> ambienteDaExecucao;

// CPU time the server backend has run so far, in milliseconds.
double cpuDoServidor(PGconn* conn) {
    // The first number of schedstat is the time spent on the CPU, in nanoseconds. The process id
    // is the server's, so the server must run on this same Linux machine. Parallel workers are
    // processes of their own and their time is not in this number.
    std::ifstream f("/proc/" + std::to_string(PQbackendPID(conn)) + "/schedstat");
    double ns = 0;
    f >> ns;
    return ns / 1e6;
}

struct Medida {
    double cpu = 0, wall = 0;
};

Medida executa(PGconn* conn, const QString& sql, const std::vector<std::string>& valores) {
    // :NAMES become $1.. in the order given
    std::string texto = sql.toStdString();
    // These pointers borrow the text of `valores`, which must stay unchanged until PQexecParams
    // returns.
    std::vector<const char*> params;
    for (const std::string& v : valores)
        params.push_back(v.c_str());
    // The CPU counter is read outside the two clock readings, so reading /proc adds nothing to the
    // wall time.
    const double c0 = cpuDoServidor(conn);
    const auto t0 = std::chrono::steady_clock::now();
    // Returns once the whole result has arrived, so both times cover producing and sending every
    // row. Parameters go as text with their types left to the server, and the result comes back as
    // text.
    PGresult* r =
        PQexecParams(conn, texto.c_str(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%s\n", PQerrorMessage(conn));
    PQclear(r);
    return {cpuDoServidor(conn) - c0, std::chrono::duration<double, std::milli>(t1 - t0).count()};
}

// The position in `nomes` gives the number, so the values handed to executa() must follow the same
// order. The replacement is plain text and case-sensitive: a name that begins another one in the
// SQL would also change the longer one.
QString numerado(QString sql, const QStringList& nomes) {
    for (int i = 0; i < nomes.size(); ++i)
        sql.replace(QLatin1Char(':') + nomes[i], QStringLiteral("$%1").arg(i + 1));
    return sql;
}

// One entry per iteration in each vector used; the history fills only `cpu` and `wall`.
struct Resultado {
    std::vector<double> vezes, cpu, select, wall, grupo, vezesGrupo;
};
Resultado umInventario, historico;

void BM_AcuraciaInventario100k(benchmark::State& state) {
    // Obtained before the loop, so that loading the data stays out of the library's timing.
    Ambiente& a = ambienteDaExecucao.get();
    const QString select =
        QStringLiteral("select count(*) from (select * from vorna_pcp.temp_contagem_endereco_pallet t"
                       " where t.id_inventario = $1 and t.numero_contagem = 1) x");
    const QString grupo = QStringLiteral(
        "select t.id_camara_estoque, t.id_camara_contagem, t.sequencial_produto, count(*),"
        " sum(t.volume_estoque), sum(t.volume_contagem), sum(t.peso_estoque), sum(t.peso_contagem)"
        " from vorna_pcp.temp_contagem_endereco_pallet t where t.id_inventario = $1 and t.numero_contagem = 1"
        " group by 1, 2, 3");
    const QString porCamara =
        numerado(inventario::AcuraciaInventario::sqlPorCamara(), {QStringLiteral("ID_INVENTARIO")});
    const QString porProduto =
        numerado(inventario::AcuraciaInventario::sqlPorProduto(), {QStringLiteral("ID_INVENTARIO")});
    // Flips each iteration, so that neither side always gains from pages the other has just
    // brought into cache. Of the 7 iterations, 4 run the yardsticks first and 3 last.
    bool primeiro = true;
    for (auto _ : state) {
        // the yardsticks first and last in turn
        Medida s, g;
        if (primeiro) {
            s = executa(a.conn, select, {"192"});
            g = executa(a.conn, grupo, {"192"});
        }
        const Medida c = executa(a.conn, porCamara, {"192"});
        const Medida p = executa(a.conn, porProduto, {"192"});
        if (!primeiro) {
            g = executa(a.conn, grupo, {"192"});
            s = executa(a.conn, select, {"192"});
        }
        primeiro = !primeiro;
        // The slower of the two figures stands for the iteration, so the goal holds only if both
        // meet it. With 60 ms and 90 ms against a GROUP BY of 60 ms, the ratio is 90 / 60 = 1.5.
        const double cpu = std::max(c.cpu, p.cpu);
        umInventario.select.push_back(s.cpu);
        umInventario.grupo.push_back(g.cpu);
        umInventario.cpu.push_back(cpu);
        umInventario.vezes.push_back(cpu / s.cpu);
        umInventario.vezesGrupo.push_back(cpu / g.cpu);
        // Chosen apart from the CPU maximum, so the two may come from different queries.
        umInventario.wall.push_back(std::max(c.wall, p.wall));
    }
}
// The fixed count also stops the library from calling the function again with growing iteration
// counts, which would append to the same global vectors. Its own reported time covers all four
// queries; the goals are judged from the vectors.
BENCHMARK(BM_AcuraciaInventario100k)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_AcuraciaHistorico1000(benchmark::State& state) {
    Ambiente& a = ambienteDaExecucao.get();
    const QString sql = numerado(inventario::AcuraciaInventario::sqlHistorico(),
                                 {QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("CODIGO_ALMOXARIFADO"),
                                  QStringLiteral("INICIO"), QStringLiteral("FIM")});
    const std::string inicio = QDate::currentDate().addYears(-4).toString(Qt::ISODate).toStdString();
    const std::string fim = QDate::currentDate().toString(Qt::ISODate).toStdString();
    for (auto _ : state) {
        // The values follow the names given to numerado(): company $1, warehouse $2, start $3, end
        // $4. Warehouse 93 holds the history, 92 the large inventory.
        const Medida m = executa(a.conn, sql, {"1", "93", inicio, fim});
        historico.cpu.push_back(m.cpu);
        historico.wall.push_back(m.wall);
    }
}
BENCHMARK(BM_AcuraciaHistorico1000)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        using bench_support::median;
        // Empty when the benchmark was left out, for instance by a filter on the command line; its
        // goal lines are then skipped.
        if (!umInventario.vezes.empty()) {
            // The ratio is the median of the per-iteration ratios, so it need not equal the
            // quotient of the two printed medians.
            std::printf(
                "goal: accuracy of one inventory of %d boxes <= 1.5x a minimal GROUP BY of its working "
                "table's rows (backend CPU, median of per-iteration ratios); measured %.2fx (%.1f ms, "
                "wall %.1f ms; the GROUP BY %.1f ms)\n",
                kCaixas, median(umInventario.vezesGrupo), median(umInventario.cpu), median(umInventario.wall),
                median(umInventario.grupo));
            std::printf(
                "goal: none set; accuracy of one inventory of %d boxes against the plain SELECT of its "
                "working table's rows, count(*) reading no column (backend CPU): %.2fx (the SELECT "
                "%.1f ms)\n",
                kCaixas, median(umInventario.vezes), median(umInventario.select));
        }
        if (!historico.cpu.empty())
            std::printf("goal: history of %d finalized inventories (%d boxes each) <= 200 ms of backend CPU; "
                        "measured %.1f ms (wall %.1f ms)\n",
                        kInventarios, kCaixasHistorico, median(historico.cpu), median(historico.wall));
        ambienteDaExecucao.reset();
    });
}
