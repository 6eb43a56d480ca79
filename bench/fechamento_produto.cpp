// Product closing over an inventory of 100,000 boxes in 20 chambers (and of 10,000 and 1,000
// boxes), all counted in count 1 but one in a hundred. Each goal is measured side by side with the
// plain SELECT of the working table's rows (the query the generation writes, every column of every
// row made), both in turn within each iteration: the first opening from the detail screen's button
// to the grid painted (wall time, and at 100,000 against 10,000 boxes), and in CPU time of the
// server backend (wall time printed beside) a whole rebuild after an address moved to another
// chamber, the generation after a label changed, the count's true first generation and the
// divergence check of the finalization. Also: regenerating unchanged, after a box was counted or
// uncounted, opening the product grid, and the statements sent to open the screen, at 1,000 and
// 100,000 boxes. Screens, work and yardstick run on the demo login "operador", under the company
// rule as at a plant; the changes made between the measures are a superuser's.
#include "bench/support/Bench.h"
#include "bench/support/InventarioPorEndereco.h"
#include "bench/support/ModuleSession.h"
#include "bench/support/ServerCpu.h"
#include "bench/support/StatementsSent.h"
#include "host/U_Datamodule_Library.h"
#include "inventory/AbreFechamento.h"
#include "inventory/CicloInventario.h"
#include "inventory/FechamentoProdutoConsultas.h"
#include "inventory/U_FechamentoInventarioProduto.h"
#include "inventory/U_Inventario.h"
#include "inventory/U_InventarioDetalhe.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <QApplication>
#include <QDialog>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench_support::criaInventario;

struct Ambiente : bench_support::ModuleSession {
    ui::ScriptedDialogs::Scope dialogos;

    Ambiente() {
        criaInventario(banco, 190, 90, 100000);
        criaInventario(banco, 191, 91, 1000);
        criaInventario(banco, 192, 92, 10000);
        conecta(true, "operador");
        F_Inventario = new TF_Inventario(nullptr);
        F_Inventario->show();
    }
    ~Ambiente() { delete F_Inventario.data(); }
};

bench_support::OnFirstUse<Ambiente> ambienteDaExecucao;

Ambiente& ambiente() {
    return ambienteDaExecucao.get();
}

// The working-table generation of inventory 190's count 1, run once.
void preparaGeracao(db::Query& q) {
    q.setSql(fechamento_produto::sqlGeraTempContagem());
    q.paramByName(QStringLiteral("P_ID_INVENTARIO")).setAsFloat(190);
    q.paramByName(QStringLiteral("P_NUMERO_CONTAGEM")).setAsFloat(1);
    q.execSql();
}

// The yardstick: the rows the generation writes for inventory `id`'s count 1 (an operation by
// address and pallet in warehouse `almox`), every row made with every column (count(l.*) takes the
// whole row: a count(*) would let the planner drop the joins and sub-selects of unread columns). It
// runs with the settings the generation runs with (no JIT, 64 MB of work_mem: see medeSelect).
QString selectDasLinhas(int id, int almox) {
    return QStringLiteral(
               "select count(l.*) from (select * from vorna_pcp_pkg_inventario.linhas_temp_contagem(%1, "
               "1, %2, 1, 1, null)) l")
        .arg(id)
        .arg(almox);
}
const QString kSelectDasLinhas = selectDasLinhas(190, 90);

double cpuDoServidor(PGconn* conn) {
    return bench_support::serverCpuMs(conn);
}

struct Medida {
    double cpu = 0;  // server backend, ms
    double wall = 0; // ms
};

template <class F> Medida mede(PGconn* conn, F&& f) {
    using relogio = std::chrono::steady_clock;
    const double c0 = cpuDoServidor(conn);
    const auto t0 = relogio::now();
    f();
    const auto t1 = relogio::now();
    return {cpuDoServidor(conn) - c0, std::chrono::duration<double, std::milli>(t1 - t0).count()};
}

// The yardstick opened with the generation's own settings: no JIT (the module's session has it
// off) and 64 MB of work_mem, without which its sort of the counted boxes would go to disk. The
// setting is made and undone outside the measure.
Medida medeSelect(Ambiente& a, db::Query& select) {
    a.exec("set work_mem = '64MB'");
    const Medida s = mede(a.conn, [&] {
        select.close();
        select.open();
        benchmark::DoNotOptimize(select.fieldAt(0).asInteger());
    });
    a.exec("reset work_mem");
    return s;
}

// A goal measured against the SELECT: medians of the per-iteration ratios.
struct Meta {
    std::string texto;
    double limite = 0; // 0: none set
    double vezesCpu = 0, vezesWall = 0, selectCpu = 0, medidaCpu = 0;
};
std::vector<Meta>& metas() {
    static std::vector<Meta> m;
    return m;
}

// Each iteration: `prepara` (untimed), then the SELECT and `medida` in turn. Reports the wall
// time of `medida` and records the medians of the ratios as goal `texto` (limit `limite`).
void ladoALado(benchmark::State& state, const std::string& texto, double limite,
               const std::function<void()>& prepara, const std::function<void()>& medida) {
    Ambiente& a = ambiente();
    db::Query select(QStringLiteral("Data_Base"));
    select.setSql(kSelectDasLinhas);
    std::vector<double> vezesCpu, vezesWall, selectCpu, medidaCpu;
    for (auto _ : state) {
        if (prepara)
            prepara();
        const Medida s = medeSelect(a, select);
        const Medida m = mede(a.conn, medida);
        vezesCpu.push_back(m.cpu / s.cpu);
        vezesWall.push_back(m.wall / s.wall);
        selectCpu.push_back(s.cpu);
        medidaCpu.push_back(m.cpu);
        state.SetIterationTime(m.wall / 1000);
    }
    Meta meta{texto,
              limite,
              bench_support::median(vezesCpu),
              bench_support::median(vezesWall),
              bench_support::median(selectCpu),
              bench_support::median(medidaCpu)};
    state.counters["select_cpu_ms"] = meta.selectCpu;
    state.counters["cpu_ms"] = meta.medidaCpu;
    state.counters["vezes_cpu"] = meta.vezesCpu;
    state.counters["vezes_wall"] = meta.vezesWall;
    metas().push_back(meta);
}

// Milliseconds from a click on the detail screen's "finalize" button of inventory `id` to the
// closing screen's grid painted (the screen is then closed, and the detail screen); `linhas` gets
// the rows of the grid.
double aberturaPeloBotao(Ambiente& a, int id, int& linhas) {
    using relogio = std::chrono::steady_clock;
    F_Inventario->MainTable->locate(QStringLiteral("ID_INVENTARIO"), id);
    relogio::time_point t0;
    double ms = -1;
    a.dialogos->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& tela) {
        QImage imagem = tela.grab().toImage();
        benchmark::DoNotOptimize(imagem.width());
        ms = std::chrono::duration<double, std::milli>(relogio::now() - t0).count();
        linhas = F_FechamentoInventarioProduto->Q_Contagem->recordCount();
        return int(QDialog::Rejected);
    });
    a.dialogos->onModal(QStringLiteral("F_InventarioDetalhe"), [&](QDialog&) {
        t0 = relogio::now();
        F_InventarioDetalhe->b_finaliza->click();
        return int(QDialog::Rejected);
    });
    F_Inventario->B_AlteraClick();
    if (ms < 0)
        std::fprintf(stderr, "fechamento_produto: the closing screen of inventory %d did not open\n", id);
    return ms;
}

// A box counted by the readers' routine, on the session's login.
void contaCaixa(Ambiente& a, int id, long caixa) {
    PGresult* r = PQexec(a.conn, ("select vorna_pcp_pkg_coleta.conta_caixa(" + std::to_string(id) + ", 1, " +
                                  std::to_string(caixa) + ")")
                                     .c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "fechamento_produto: box %ld not counted: %s", caixa, PQresultErrorMessage(r));
    PQclear(r);
}

struct Abertura {
    double vezesDoSelect = 0, crescimento = 0, ms100k = 0, ms10k = 0, select100k = 0;
};
std::optional<Abertura> abertura;

// Ten boxes counted by the readers' routine in each inventory since its screen was last opened
// (boxes the count missed), then the first opening from the button at 100,000 and at 10,000 boxes
// in turn, alternating their order, and the plain SELECT of the 100,000 boxes' rows, in wall time.
void BM_AberturaPeloBotao(benchmark::State& state) {
    Ambiente& a = ambiente();
    F_Inventario->selecionaEmpresa(0);
    F_Inventario->B_LocalizaClick();
    int linhas100k = 0, linhas10k = 0;
    aberturaPeloBotao(a, 190, linhas100k);
    aberturaPeloBotao(a, 192, linhas10k);
    db::Query select(QStringLiteral("Data_Base"));
    select.setSql(kSelectDasLinhas);
    std::vector<double> grande, pequena, selectWall, vezes, razoes;
    long caixa = 1;
    bool pequenaAntes = false;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i, caixa += 100) {
            contaCaixa(a, 190, 90000000 + caixa);
            contaCaixa(a, 192, 92000000 + caixa);
        }
        double g = 0, p = 0;
        if (pequenaAntes) {
            p = aberturaPeloBotao(a, 192, linhas10k);
            g = aberturaPeloBotao(a, 190, linhas100k);
        } else {
            g = aberturaPeloBotao(a, 190, linhas100k);
            p = aberturaPeloBotao(a, 192, linhas10k);
        }
        pequenaAntes = !pequenaAntes;
        const Medida s = medeSelect(a, select);
        grande.push_back(g);
        pequena.push_back(p);
        selectWall.push_back(s.wall);
        vezes.push_back(g / s.wall);
        razoes.push_back(g / p);
        state.SetIterationTime(g / 1000);
    }
    abertura =
        Abertura{bench_support::median(vezes), bench_support::median(razoes), bench_support::median(grande),
                 bench_support::median(pequena), bench_support::median(selectWall)};
    state.counters["open_100k_ms"] = abertura->ms100k;
    state.counters["open_10k_ms"] = abertura->ms10k;
    state.counters["select_100k_wall_ms"] = abertura->select100k;
    state.counters["vezes_wall"] = abertura->vezesDoSelect;
    state.counters["ratio_100k_10k"] = abertura->crescimento;
    state.counters["grid_rows_100k"] = linhas100k;
    a.banco.exec(
        "delete from vorna_pcp.inventario_contagem where id_inventario_produto between 19001 and 19004 and "
        "id_lote_entrada % 100 = 1");
    a.banco.exec(
        "delete from vorna_pcp.inventario_contagem where id_inventario_produto between 19201 and 19204 and "
        "id_lote_entrada % 100 = 1");
    a.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(190, 1)");
    a.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(192, 1)");
}
BENCHMARK(BM_AberturaPeloBotao)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The generation after `muda` changed a source in stock (undone the next time by the same
// statement), measured as goal `texto`; `desfaz` leaves the source as it was.
void geraAposMudancaNoEstoque(benchmark::State& state, const std::string& texto, double limite,
                              const std::string& muda, const std::string& desfaz) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    ladoALado(
        state, texto, limite, [&] { a.banco.exec(muda); }, [&] { q.execSql(); });
    a.banco.exec(desfaz);
    q.execSql();
}

// An address moved to another chamber (and back the next time): every row is looked at.
void BM_ReconstrucaoAposEndereco(benchmark::State& state) {
    geraAposMudancaNoEstoque(
        state,
        "product closing whole rebuild after an address moved to another chamber <= 2.0x the plain SELECT",
        2.0,
        "update vorna_mat.endereco_almoxarifado set id_camara = case id_camara when 90001 then 90002 else "
        "90001 "
        "end where id_endereco_almoxarifado = 9000101",
        "update vorna_mat.endereco_almoxarifado set id_camara = 90001 where id_endereco_almoxarifado = "
        "9000101");
}
BENCHMARK(BM_ReconstrucaoAposEndereco)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// A label changed in stock (a box shipped, the next time brought back): its box's row is looked
// at, and the rows of boxes whose label may have left the warehouse.
void BM_GeracaoAposEtiqueta(benchmark::State& state) {
    geraAposMudancaNoEstoque(
        state, "product closing generation after a label changed", 0,
        "update vorna_pcp.lote_entrada set expedido = 1 - expedido where id_lote_entrada = 90000002",
        "update vorna_pcp.lote_entrada set expedido = 0 where id_lote_entrada = 90000002");
}
BENCHMARK(BM_GeracaoAposEtiqueta)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The count's first generation (as its release is committed): the table holds none of its rows.
void BM_PrimeiraGeracao(benchmark::State& state) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    ladoALado(
        state, "product closing first generation of a count (at its release)", 0,
        [&] {
            a.banco.exec("delete from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 190");
            a.banco.exec("delete from vorna_pcp.temp_contagem_geracao where id_inventario = 190");
            a.banco.exec("vacuum vorna_pcp.temp_contagem_endereco_pallet");
        },
        [&] { q.execSql(); });
}
BENCHMARK(BM_PrimeiraGeracao)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The finalization's check for divergent positions over all chambers.
void BM_VerificaDivergencia(benchmark::State& state) {
    ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    q.setSql(fechamento_produto::sqlVerificaDivergencia());
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(190);
    q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsFloat(1);
    ladoALado(state, "product closing divergence check of the finalization <= 0.3x the plain SELECT", 0.3,
              nullptr, [&] {
                  q.close();
                  q.open();
                  benchmark::DoNotOptimize(q.isEmpty());
              });
}
BENCHMARK(BM_VerificaDivergencia)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_GeraTabelaDeTrabalho(benchmark::State& state) {
    ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    for (auto _ : state)
        q.execSql();
}
BENCHMARK(BM_GeraTabelaDeTrabalho)->Unit(benchmark::kMillisecond);

// The same after one more box was counted since the last generation, and after a box was
// uncounted: only their rows are rebuilt.
void geraAposMudanca(benchmark::State& state, bool descontar) {
    Ambiente& a = ambiente();
    db::Query q(QStringLiteral("Data_Base"));
    preparaGeracao(q);
    // the boxes the count missed: one in a hundred
    long caixa = 90000001;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = std::to_string(caixa);
        a.banco.exec(
            "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
            "numero_contagem, id_lote_entrada, id_endereco_almoxarifado, id_pallet) select id_lote_entrada, "
            "190 * 100 + sequencial_produto, 1, id_lote_entrada, id_endereco_almoxarifado, id_pallet from "
            "vorna_pcp.lote_entrada where id_lote_entrada = " +
            id);
        if (descontar) {
            q.execSql();
            a.banco.exec("delete from vorna_pcp.inventario_contagem where id_inventario_contagem = " + id);
        }
        caixa += 100;
        state.ResumeTiming();
        q.execSql();
    }
    a.banco.exec("delete from vorna_pcp.inventario_contagem where id_inventario_contagem % 100 = 1 and "
                 "id_inventario_contagem between 90000000 and 99999999");
    q.execSql();
}
void BM_GeraTabelaDeTrabalhoAposContar(benchmark::State& state) {
    geraAposMudanca(state, false);
}
void BM_GeraTabelaDeTrabalhoAposDescontar(benchmark::State& state) {
    geraAposMudanca(state, true);
}
BENCHMARK(BM_GeraTabelaDeTrabalhoAposContar)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GeraTabelaDeTrabalhoAposDescontar)->Unit(benchmark::kMillisecond)->Iterations(4);

// The product grid of count 1 for one chamber, as the screen opens it.
void BM_AbreGradeDeProdutos(benchmark::State& state) {
    Ambiente& a = ambiente();
    a.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(190, 1)");
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(fechamento_produto::sqlContagem());
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(190);
    q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsFloat(1);
    q.paramByName(QStringLiteral("DIVERGENCIA")).setAsFloat(2);
    q.paramByName(QStringLiteral("ID_CAMARA")).setAsFloat(90001);
    for (auto _ : state) {
        q.close();
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
    }
    state.counters["linhas"] = q.recordCount();
}
BENCHMARK(BM_AbreGradeDeProdutos)->Unit(benchmark::kMillisecond);

// Statements sent by opening the screen (from the detail screen) on each inventory.
void BM_ComandosAoAbrirATela(benchmark::State& state) {
    Ambiente& a = ambiente();
    const int id = int(state.range(0));
    F_Inventario->selecionaEmpresa(0);
    F_Inventario->B_LocalizaClick();
    F_Inventario->MainTable->locate(QStringLiteral("ID_INVENTARIO"), id);
    long comandos = 0;
    a.dialogos->onModal(QStringLiteral("F_FechamentoInventarioProduto"),
                        [](QDialog&) { return int(QDialog::Rejected); });
    a.dialogos->onModal(QStringLiteral("F_InventarioDetalhe"), [&](QDialog&) {
        for (auto _ : state)
            comandos = bench_support::statementsSent(a.conn, [] {
                inventario::CicloInventario ciclo = F_InventarioDetalhe->ciclo();
                P_AbreFechamentoInventarioProduto(ciclo, F_InventarioDetalhe);
            });
        return int(QDialog::Rejected);
    });
    F_Inventario->B_AlteraClick();
    state.counters["comandos"] = double(comandos);
}
BENCHMARK(BM_ComandosAoAbrirATela)->Arg(191)->Arg(190)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        if (abertura) {
            std::printf(
                "goal: product closing first opening from the button to the grid painted, 100,000 boxes, "
                "<= 0.3x the plain SELECT of its rows (wall); measured median %.2fx (%.0f ms against "
                "%.0f ms)\n",
                abertura->vezesDoSelect, abertura->ms100k, abertura->select100k);
            std::printf(
                "goal: product closing first opening from the button, t(100,000 boxes)/t(10,000) <= 3 "
                "(wall); measured median %.2f (%.0f ms against %.0f ms)\n",
                abertura->crescimento, abertura->ms100k, abertura->ms10k);
        }
        for (const Meta& m : metas()) {
            const std::string medido = "measured median " + std::to_string(m.vezesCpu).substr(0, 4) +
                                       "x backend CPU (" + std::to_string(int(m.medidaCpu)) + " ms against " +
                                       std::to_string(int(m.selectCpu)) + " ms), wall " +
                                       std::to_string(m.vezesWall).substr(0, 4) + "x";
            if (m.limite > 0)
                std::printf("goal: %s, 100,000 boxes (backend CPU); %s%s\n", m.texto.c_str(), medido.c_str(),
                            m.vezesCpu <= m.limite ? "" : " (not met)");
            else
                std::printf("goal: none set; %s, 100,000 boxes: %s\n", m.texto.c_str(), medido.c_str());
        }
        ambienteDaExecucao.reset();
        return 0;
    });
}
