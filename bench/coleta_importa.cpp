// Importing a reader's file of 100,000 lines with vorna-coleta (one transaction: COPY into a
// staging table, the checks, the double scans left out, one set-based insert with the totals'
// triggers), a whole process, against three yardsticks measured in turn in the same run:
//   (a) a plain COPY of the same file into an unindexed table;
//   (b) a COPY of the rows the import stores into a copy of the readings table with the readings
//       table's own indexes, constraints, foreign keys and triggers: the limit of this import;
//   (c) as (b) with the foreign keys replaced by one set-based check after the COPY.
// Beside them, (d): what the import must do that (b) does not, and nothing else: the file's COPY
// into a staging table that works out each line's box label, and the SELECT of the rows to store
// (each line joined with its box or EAN, in file order), every column made, nothing stored. (b) + (d)
// is the floor of the import: no import that looks its boxes up can cost less.
// "vezes_b": the import's time as a multiple of (b), the goal; (a) and (c) are printed beside.
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kLeituras = 100000;

// Demo inventory 201 (started, count 1 released, warehouse 31) with 95,000 more boxes there, and a
// file of kLeituras readings: one label per box (one line in a hundred reads the line before's box
// again: a double scan), an EAN of the company every 40 lines and unknown codes, some with a
// reading time.
struct Ambiente {
    testing_support::TestDatabase banco;
    std::filesystem::path pasta;
    std::string arquivo, linhasFinais;
    PGconn* conn = nullptr;

    Ambiente() {
        std::string modelo = (std::filesystem::temp_directory_path() / "vorna-bench-XXXXXX").string();
        pasta = mkdtemp(modelo.data());
        arquivo = (pasta / "leituras.csv").string();
        banco.exec(
            "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
            "peso, quantidade, numero_caixa) select 700000000 + g, g % 4 + 1, 31, 20 + g % 7, 1, g from "
            "generate_series(1, 95000) g");
        banco.exec("analyze vorna_pcp.lote_entrada");
        std::ostringstream csv;
        csv << "codigo;peso;quantidade;data\n";
        long caixa = 700000000;
        for (int i = 0; i < kLeituras; ++i) {
            if (i % 40 == 39)
                csv << "7891234500011;" << 1 + i % 3 << ".5;1;";
            else if (i % 40 == 20)
                csv << "ETQ-RASGADA-" << i << ";0;1;";
            else
                csv << 2000000000000L + (i % 100 == 99 ? caixa : ++caixa) << ';' << 19 + i % 7 << '.'
                    << i % 10 << ";1;";
            if (i % 3 == 0)
                csv << "2026-12-01 08:" << (10 + i % 50);
            csv << '\n';
        }
        std::ofstream(arquivo, std::ios::binary) << csv.str();
        conn = PQconnectdb(banco.conninfo().c_str());
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn));
        banco.exec("create table public.copia_simples (codbar text, peso numeric, quantidade numeric, "
                   "data_leitura timestamp(0))");
        // (b): the readings table's indexes, checks, foreign keys and triggers
        banco.exec("create table public.copia_leituras (like vorna_pcp.inventario_codbar including all); "
                   "alter table public.copia_leituras add foreign key (id_inventario) references "
                   "vorna_pcp.inventario, add foreign key (sequencial_produto) references vorna_ven.produto");
        banco.exec(
            "create trigger caixa before insert on public.copia_leituras for each row when "
            "(new.id_lote_entrada is null and new.codbar ~ '^2[0-9]{12}$') execute function "
            "vorna_pcp_pkg_coleta.caixa_leitura(); "
            "create trigger total after insert on public.copia_leituras referencing new table as novas "
            "for each statement execute function vorna_pcp_pkg_inventario.soma_leituras()");
        // (c): the same without the foreign keys, checked at once after the COPY
        banco.exec("create table public.copia_conferida (like vorna_pcp.inventario_codbar including all)");
        banco.exec(
            "create trigger total after insert on public.copia_conferida referencing new table as novas "
            "for each statement execute function vorna_pcp_pkg_inventario.soma_leituras()");
        // (d): the staging table's columns, the line numbered in file order
        banco.exec(
            "create unlogged table public.preparo (linha integer generated always as identity, codbar text, "
            "peso numeric, quantidade numeric, data_leitura timestamp(0), caixa bigint generated always "
            "as (case when trim(codbar) ~ '^2[0-9]{12}$' then substr(trim(codbar), 2)::bigint end) "
            "stored)");
        // the rows the import stores, for (b) and (c)
        importa();
        linhasFinais = copiaPara("select * from vorna_pcp.inventario_codbar where id_inventario = 201");
        limpa();
    }
    ~Ambiente() {
        PQfinish(conn);
        std::filesystem::remove_all(pasta);
    }

    void copiaDe(const std::string& sql, const std::string& dados) {
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            throw std::runtime_error(PQerrorMessage(conn));
        PQclear(r);
        constexpr size_t bloco = 1 << 16;
        for (size_t i = 0; i < dados.size(); i += bloco)
            PQputCopyData(conn, dados.data() + i, int(std::min(bloco, dados.size() - i)));
        PQputCopyEnd(conn, nullptr);
        while (PGresult* fim = PQgetResult(conn)) {
            if (PQresultStatus(fim) != PGRES_COMMAND_OK)
                throw std::runtime_error(PQerrorMessage(conn));
            PQclear(fim);
        }
    }
    std::string copiaPara(const std::string& sql) {
        PGresult* r = PQexec(conn, ("copy (" + sql + ") to stdout").c_str());
        if (PQresultStatus(r) != PGRES_COPY_OUT)
            throw std::runtime_error(PQerrorMessage(conn));
        PQclear(r);
        std::string out;
        char* linha = nullptr;
        for (int n; (n = PQgetCopyData(conn, &linha, 0)) > 0; PQfreemem(linha))
            out.append(linha, size_t(n));
        while (PGresult* fim = PQgetResult(conn))
            PQclear(fim);
        return out;
    }
    void exec(const char* sql) {
        PGresult* r = PQexec(conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(conn));
    }

    // The reader's file as it is on disk.
    std::string conteudo() const {
        std::ifstream in(arquivo, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // (a)
    void copiaSimples() {
        copiaDe("copy public.copia_simples from stdin (format csv, delimiter ';', header)", conteudo());
    }
    // (b)
    void copiaLeituras() { copiaDe("copy public.copia_leituras from stdin", linhasFinais); }
    // (c)
    void copiaConferida() {
        exec("begin");
        copiaDe("copy public.copia_conferida from stdin", linhasFinais);
        exec(
            "do $$ begin if exists (select 1 from public.copia_conferida c where not exists (select 1 from "
            "vorna_pcp.inventario i where i.id_inventario = c.id_inventario) or (c.sequencial_produto is not "
            "null and not exists (select 1 from vorna_ven.produto p where p.sequencial_produto = "
            "c.sequencial_produto))) then raise exception 'sem inventário ou produto'; end if; end $$");
        exec("commit");
    }

    // (d)
    void preparo() {
        exec("begin");
        exec("truncate public.preparo");
        copiaDe("copy public.preparo (codbar, peso, quantidade, data_leitura) from stdin "
                "(format csv, delimiter ';', header)",
                conteudo());
        exec("select count(x.*) from (select 201, coalesce(le.sequencial_produto, ean.sequencial_produto), "
             "trim(s.codbar), 1, coalesce(s.peso, le.peso, 0), coalesce(s.quantidade, le.quantidade, 1), "
             "coalesce(s.data_leitura, localtimestamp(0)), le.id_lote_entrada from public.preparo s "
             "left join vorna_pcp.lote_entrada le on le.id_lote_entrada = s.caixa "
             "left join (select pe.codigo_ean, min(pe.sequencial_produto) as sequencial_produto "
             "from vorna_ven.produto_ean pe where pe.codigo_empresa = 1 group by pe.codigo_ean) ean "
             "on ean.codigo_ean = trim(s.codbar) and le.id_lote_entrada is null order by s.linha) x");
        exec("commit");
    }

    void importa() {
        const std::string db = banco.conninfo();
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stdout))
                _exit(127);
            execl(VORNA_COLETA_PATH, "vorna-coleta", "--db", db.c_str(), "importa", "201", "1",
                  arquivo.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("vorna-coleta importa failed");
    }

    // Deletes, not truncates: the totals follow every table's rows.
    void limpa() {
        banco.exec(
            "truncate public.copia_simples; delete from public.copia_leituras; delete from "
            "public.copia_conferida; delete from vorna_pcp.inventario_codbar where id_inventario = 201");
        banco.exec("vacuum analyze vorna_pcp.inventario_codbar, vorna_pcp.inventario_codbar_total, "
                   "vorna_pcp.inventario_codbar_ean_total, public.copia_simples, public.copia_leituras, "
                   "public.copia_conferida");
    }
};

std::unique_ptr<Ambiente> ambienteDaExecucao;

Ambiente& ambienteFeito() {
    if (!ambienteDaExecucao)
        ambienteDaExecucao = std::make_unique<Ambiente>();
    return *ambienteDaExecucao;
}

// Middle value of the measurements (the upper middle of an even count).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Resultado {
    double a = 0, b = 0, c = 0, d = 0, importa = 0, vezesA = 0, vezesB = 0, vezesC = 0, pisoB = 0;
} resultado;

void BM_ImportaContraOsLimites(benchmark::State& state) {
    Ambiente& amb = ambienteFeito();
    using relogio = std::chrono::steady_clock;
    const auto ms = [](relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> a, b, c, d, imp, vezesA, vezesB, vezesC, pisoB;
    for (auto _ : state) {
        const auto t0 = relogio::now();
        amb.copiaSimples();
        const auto t1 = relogio::now();
        amb.copiaLeituras();
        const auto t2 = relogio::now();
        amb.copiaConferida();
        const auto t3 = relogio::now();
        amb.importa();
        const auto t4 = relogio::now();
        amb.preparo();
        const auto t5 = relogio::now();
        a.push_back(ms(t1 - t0));
        b.push_back(ms(t2 - t1));
        c.push_back(ms(t3 - t2));
        imp.push_back(ms(t4 - t3));
        d.push_back(ms(t5 - t4));
        pisoB.push_back((b.back() + d.back()) / b.back());
        vezesA.push_back(imp.back() / a.back());
        vezesB.push_back(imp.back() / b.back());
        vezesC.push_back(imp.back() / c.back());
        state.PauseTiming();
        amb.limpa();
        state.ResumeTiming();
    }
    resultado = {median(a),      median(b),      median(c),      median(d),    median(imp),
                 median(vezesA), median(vezesB), median(vezesC), median(pisoB)};
    state.counters["importa_ms"] = resultado.importa;
    state.counters["a_copia_simples_ms"] = resultado.a;
    state.counters["b_copia_leituras_ms"] = resultado.b;
    state.counters["c_copia_conferida_ms"] = resultado.c;
    state.counters["vezes_b"] = resultado.vezesB;
    state.counters["leituras"] = kLeituras;
}
BENCHMARK(BM_ImportaContraOsLimites)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Resultado& r = resultado;
    std::printf("goal: import of 100,000 lines <= 1.2x (b) a COPY of its stored rows into a table with the "
                "readings table's indexes, constraints, foreign keys and triggers (medians of 7, whole "
                "process); measured %.2fx (%.0f ms against %.0f ms)%s; beside: (a) plain COPY into an "
                "unindexed table %.0f ms (%.2fx), (c) as (b) with one set-based check for the foreign keys "
                "%.0f ms (%.2fx)\n",
                r.vezesB, r.importa, r.b, r.vezesB <= 1.2 ? "" : " NOT MET", r.a, r.vezesA, r.c, r.vezesC);
    std::printf(
        "goal: none set; the import's floor, (b) + (d) the staging COPY and the SELECT of the rows to "
        "store in file order (%.0f ms), nothing stored: %.2fx (b)\n",
        r.d, r.pisoB);
    ambienteDaExecucao.reset();
    return 0;
}
