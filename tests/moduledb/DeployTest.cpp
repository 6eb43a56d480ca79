// The module's objects deployed with Sqitch as a plant does: refused without the host's objects,
// adopted over a database built without Sqitch, upgraded and reverted keeping the data.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::TestDatabase;

const std::string source = VORNA_SOURCE_DIR;

struct Outcome {
    int status = -1;
    std::string output; // stdout and stderr together
};

// Runs a shell command from the Sqitch project's folder (the server from the libpq environment).
Outcome shell(const std::string& command) {
    Outcome out;
    const std::string full = "cd '" + source + "/moduledb' && " + command + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(full.c_str(), "r"), ::pclose);
    if (!pipe)
        return out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        out.output.append(buffer, n);
    out.status = ::pclose(pipe.release());
    return out;
}

Outcome sqitch(const TestDatabase& db, const std::string& arguments) {
    return shell("sqitch " + arguments + " db:pg:" + db.name());
}

// Every row of the tables that hold data (the working tables, rebuilt on demand, apart unless
// asked for), as a fingerprint per table over the columns the tables have now: a later schema must
// still give the same rows in those columns.
class Fingerprint {
public:
    enum class Tables { Data, Every };

    explicit Fingerprint(const TestDatabase& db, Tables which = Tables::Data) {
        const std::string working =
            which == Tables::Data ? " and table_name !~ '^temp_' and table_name !~ '(_dados|_sessao)$'" : "";
        const std::string tables =
            db.scalar("select string_agg(format('%I.%I', table_schema, table_name) || '=' || columns, ';' "
                      "order by 1) from ("
                      " select table_schema, table_name, string_agg(format('%I', column_name), ',' order by "
                      "ordinal_position)"
                      " as columns from information_schema.columns where table_schema ~ '^vorna'" +
                      working +
                      " and (table_schema, table_name) in (select table_schema, table_name"
                      " from information_schema.tables where table_type = 'BASE TABLE') group by 1, 2) t");
        size_t start = 0;
        while (start < tables.size()) {
            size_t end = tables.find(';', start);
            if (end == std::string::npos)
                end = tables.size();
            const std::string item = tables.substr(start, end - start);
            const size_t eq = item.find('=');
            columns_[item.substr(0, eq)] = item.substr(eq + 1);
            start = end + 1;
        }
    }

    std::map<std::string, std::string> of(const TestDatabase& db) const {
        std::map<std::string, std::string> result;
        for (const auto& [table, tableColumns] : columns_) {
            // A reading without count number is count 1, stored as such from leitura_contagem_um on.
            const std::string columns =
                table == "vorna_pcp.inventario_codbar"
                    ? std::regex_replace(tableColumns, std::regex("\\bnumero_contagem\\b"),
                                         "coalesce(numero_contagem, 1)")
                    : tableColumns;
            result[table] =
                db.scalar("select count(*) || ':' || coalesce(md5(string_agg(r::text, '|' order by "
                          "r::text)), '') from (select row(" +
                          columns + ") as r from " + table + ") t");
        }
        return result;
    }

    size_t size() const { return columns_.size(); }

private:
    std::map<std::string, std::string> columns_;
};

TEST(ModuleDeploy, RefusesADatabaseWithoutTheHostObjectsItNeedsNamingThem) {
    TestDatabase db(testing_support::hostTemplateName());
    db.exec("drop table vorna_pcp.lancamento_estoque; drop procedure vorna_pkg_vorna.set_empresa(numeric)");

    const Outcome out = sqitch(db, "deploy");
    EXPECT_NE(out.status, 0);
    EXPECT_NE(
        out.output.find("não tem os objetos do sistema hospedeiro de que o módulo de inventário precisa: "
                        "vorna_pcp.lancamento_estoque, vorna_pkg_vorna.set_empresa()."),
        std::string::npos)
        << out.output;
    EXPECT_EQ(db.scalar("select to_regclass('vorna_pcp.inventario') is null"), "t");
}

// The module's objects applied without Sqitch, every change of the plan in order, as the earlier
// apply script did, with the demo data on top.
Outcome applyWithoutSqitch(const TestDatabase& db) {
    return shell(
        "for c in $(sed -n 's/^\\([a-z_]*\\) .*/\\1/p' sqitch.plan); do echo \"\\\\ir deploy/$c.sql\"; "
        "done | psql -X -q -v ON_ERROR_STOP=1 -d " +
        db.name() + " && cat ../demodb/[0-9][0-9]_*.sql | psql -X -q -v ON_ERROR_STOP=1 -d " + db.name());
}

// The changes Sqitch has recorded as deployed, in order.
std::string deployedChanges(const TestDatabase& db) {
    return db.scalar("select coalesce(string_agg(change, ' ' order by committed_at, change_id), '') "
                     "from sqitch.changes");
}

// The plan's changes before CHANGE, as deployedChanges gives them.
std::string changesBefore(const std::string& change) {
    std::string names =
        shell("sed -n '/^" + change + " /q; s/^\\([a-z_]*\\) .*/\\1/p' sqitch.plan | paste -sd ' '").output;
    while (!names.empty() && names.back() == '\n')
        names.pop_back();
    return names;
}

// A database whose module objects were applied without Sqitch (as the earlier apply script did,
// with the demo data on top): deploying records them as deployed and keeps every row.
TEST(ModuleDeploy, AdoptsObjectsAppliedWithoutSqitchKeepingEveryRow) {
    TestDatabase db(testing_support::hostTemplateName());
    const Outcome applied = applyWithoutSqitch(db);
    ASSERT_EQ(applied.status, 0) << applied.output;
    db.exec("select vorna_pcp_pkg_coleta.registra_leitura(201, 1, '2000000920101', 19.7, 1)");
    const Fingerprint fingerprint(db);
    const auto before = fingerprint.of(db);

    const Outcome deployed = sqitch(db, "deploy --verify");
    ASSERT_EQ(deployed.status, 0) << deployed.output;
    EXPECT_EQ(fingerprint.of(db), before);
    EXPECT_EQ(db.scalar("select count(*) from sqitch.changes where project = 'vorna-inventario'"),
              db.scalar("select count(*) from sqitch.changes"));
    EXPECT_EQ(sqitch(db, "status").output.find("Nothing to deploy (up-to-date)") != std::string::npos, true);
}

// Demo inventories: 101 started, by address (warehouse 21); 201 by bar-code readings; 154 started,
// by address, closed on the product closing screen.
void writeInventoryWork(const TestDatabase& db) {
    db.exec("insert into vorna_pcp.inventario select (jsonb_populate_record(null::vorna_pcp.inventario, "
            "to_jsonb(i) "
            "|| jsonb_build_object('id_inventario', nextval('vorna_pcp.sq_inventario')))).* "
            "from vorna_pcp.inventario i where id_inventario = 100");
    db.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 101;"
            "call vorna_pcp_pkg_inventario.bloqueio_desbloqueio_endereco(101, 1)");
    for (const char* caixa : {"900131", "900132", "900133", "900141"})
        db.exec(std::string("select vorna_pcp_pkg_coleta.conta_caixa(101, 1, ") + caixa + ")");
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario(101, 1)");
    db.exec("select vorna_pcp_pkg_coleta.registra_leitura(201, 1, '2000000920101', 19.7, 1);"
            "select vorna_pcp_pkg_coleta.registra_leitura(201, 1, '2000000920111', 22.7, 1)");
    db.exec("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910401)");
}

// The routines of every group still work on the data: the product closing's working table, a
// finalization replaced, the undo, a reading.
void exerciseRoutines(const TestDatabase& db) {
    db.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    EXPECT_EQ(
        db.scalar(
            "select count(*) > 0 from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 154 "
            "and numero_contagem = 1 and id_lote_entrada = 910401 and id_end_almoxarifado_contagem "
            "is not null"),
        "t");
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario(101, 1)");
    EXPECT_EQ(db.scalar("select count(*) from vorna_pcp.lancamento_estoque where id_inventario = 101"), "2");
    db.exec("call vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(101, 1)");
    EXPECT_EQ(db.scalar("select count(*) from vorna_pcp.lancamento_estoque where id_inventario = 101"), "0");
    db.exec("call vorna_pcp_pkg_inventario.finalizar_inventario(101, 1)");
    db.exec("select vorna_pcp_pkg_coleta.registra_leitura(201, 1, '2000000920102', 19.4, 1)");
    db.exec("delete from vorna_pcp.inventario_codbar where id_inventario = 201 and codbar = '2000000920102'");
}

TEST(ModuleDeploy, UpgradeFromTheReleaseTagKeepsTheDataAndRevertGivesTheReleaseBack) {
    const std::string later =
        shell("sed -n '/^@v0.1 /,$p' sqitch.plan | sed -n 's/^\\([a-z_]*\\) .*/\\1/p'").output;
    ASSERT_FALSE(later.empty()) << "the plan holds no change after the release tag";

    TestDatabase db(testing_support::hostTemplateName());
    const Outcome built = shell("bash ../scripts/db.sh --to @v0.1 " + db.name());
    ASSERT_EQ(built.status, 0) << built.output;
    writeInventoryWork(db);
    const Fingerprint fingerprint(db);
    ASSERT_GT(fingerprint.size(), 10u);
    const auto release = fingerprint.of(db);

    const Outcome upgraded = sqitch(db, "deploy --verify");
    ASSERT_EQ(upgraded.status, 0) << upgraded.output;
    EXPECT_EQ(sqitch(db, "verify").status, 0);
    EXPECT_EQ(fingerprint.of(db), release);
    EXPECT_EQ(db.scalar("select count(*) from vorna_pcp.inventario_codbar where numero_contagem is null"),
              "0");
    exerciseRoutines(db);
    const auto upgradedRows = fingerprint.of(db);

    const Outcome reverted = sqitch(db, "revert -y --to @v0.1");
    ASSERT_EQ(reverted.status, 0) << reverted.output;
    const Outcome verified = sqitch(db, "verify");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(fingerprint.of(db), upgradedRows);
    exerciseRoutines(db);

    // And up again.
    EXPECT_EQ(sqitch(db, "deploy --verify").status, 0);
}

// The module's routines, by signature and result.
std::string routines(const TestDatabase& db) {
    return db.scalar(
        "select count(*) || ':' || md5(string_agg(r, ',' order by r)) from (select "
        "p.oid::regprocedure::text || ' ' || coalesce(pg_get_function_result(p.oid), '') as r "
        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace where n.nspname ~ '^vorna') t");
}

// A database built the old way with one conflicting routine left in it: the deploy fails at the
// change that meets it, that change is rolled back alone and nothing deployed before it is reverted
// (the revert scripts would drop the tables the plant had).
TEST(ModuleDeploy, AFailedChangeRevertsNothingAndLeavesEveryTableAndRowInPlace) {
    TestDatabase db(testing_support::hostTemplateName());
    const Outcome applied = applyWithoutSqitch(db);
    ASSERT_EQ(applied.status, 0) << applied.output;
    writeInventoryWork(db);
    db.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    db.exec("insert into vorna_pcp.inventario_movimento_lote (id_inventario_movimento_lote, id_inventario, "
            "numero_contagem, id_lote_entrada) values (nextval('vorna_pcp.sq_inventario_movimento_lote'), "
            "101, 1, "
            "900131)");
    db.exec("drop function vorna_pcp_pkg_inventario.posicoes_contagem(integer, integer, boolean);"
            "create function vorna_pcp_pkg_inventario.posicoes_contagem(integer, integer, boolean) "
            "returns integer language sql as 'select 0'");
    for (const char* table : {"vorna_pcp.inventario", "vorna_pcp.inventario_codbar_total",
                              "vorna_pcp.inventario_codbar_ean_total", "vorna_pcp.inventario_movimento_lote",
                              "vorna_pcp.temp_contagem_endereco_pallet"})
        ASSERT_NE(db.scalar(std::string("select count(*) from ") + table), "0") << table;
    const Fingerprint every(db, Fingerprint::Tables::Every);
    const auto before = every.of(db);
    const Fingerprint data(db);
    const auto dataBefore = data.of(db);
    const std::string routinesBefore = routines(db);

    const Outcome failed = sqitch(db, "deploy");
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_NE(failed.output.find("posicoes_contagem"), std::string::npos) << failed.output;
    EXPECT_EQ(every.of(db), before);
    EXPECT_EQ(routines(db), routinesBefore);
    EXPECT_EQ(deployedChanges(db), changesBefore("divergencias_por_posicao"));

    // Once the conflict is removed, the deploy goes on from the change that failed.
    db.exec("drop function vorna_pcp_pkg_inventario.posicoes_contagem(integer, integer, boolean)");
    const Outcome deployed = sqitch(db, "deploy");
    ASSERT_EQ(deployed.status, 0) << deployed.output;
    EXPECT_NE(sqitch(db, "status").output.find("Nothing to deploy (up-to-date)"), std::string::npos);
    EXPECT_EQ(data.of(db), dataBefore);
}

// Rows written before a change added its checks: a reading with quantity 0 (the old default) is
// converted to what a reading without quantity gets; rows that cannot be converted stop the change
// before anything is written, named by id, and the deploy goes on once they are fixed.
TEST(ModuleDeploy, AChangeAddingChecksConvertsOldRowsOrStopsNamingThem) {
    TestDatabase db(testing_support::hostTemplateName());
    const Outcome applied = applyWithoutSqitch(db);
    ASSERT_EQ(applied.status, 0) << applied.output;
    db.exec("alter table vorna_pcp.inventario_codbar drop constraint ck_inventario_codbar_peso, "
            "drop constraint ck_inventario_codbar_quantidade;"
            "alter table vorna_pcp.inventario_contagem_pallet drop constraint "
            "ck_inventario_contagem_pallet_volume, "
            "drop constraint ck_inventario_contagem_pallet_peso");
    const auto reading = [&](const std::string& codbar, const std::string& peso,
                             const std::string& quantidade) {
        return db.scalar(
            "insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, codbar, "
            "numero_contagem, peso, quantidade) values (nextval('vorna_pcp.sq_inventario_codbar'), "
            "201, '" +
            codbar + "', 1, " + peso + ", " + quantidade + ") returning id_inventario_codbar");
    };
    const std::string caixa = reading("2000000920101", "19.7", "0");     // box of 1
    const std::string linguica = reading("2000000920121", "8.1", "0");   // box of 4
    const std::string desconhecido = reading("7890000000001", "0", "0"); // no box: 1
    const std::string pesoNegativo = reading("2000000920102", "-1", "1");
    const std::string enormeQuantidade = reading("2000000920103", "1", "2000000");
    const std::string pallet =
        db.scalar("insert into vorna_pcp.inventario_contagem_pallet (id_inventario_contagem_pallet, "
                  "id_inventario_endereco, "
                  "numero_contagem, volume, peso) select nextval('vorna_pcp.sq_inventario_contagem_pallet'), "
                  "min(id_inventario_endereco), 1, 2.5, 10 from vorna_pcp.inventario_endereco "
                  "returning id_inventario_contagem_pallet");
    const Fingerprint every(db, Fingerprint::Tables::Every);
    const auto before = every.of(db);

    const Outcome refused = sqitch(db, "deploy");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("nada foi alterado"), std::string::npos) << refused.output;
    const bool inOrder = std::stol(pesoNegativo) < std::stol(enormeQuantidade);
    EXPECT_NE(refused.output.find("id_inventario_codbar " + (inOrder ? pesoNegativo : enormeQuantidade) +
                                  ", " + (inOrder ? enormeQuantidade : pesoNegativo)),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("id_inventario_contagem_pallet " + pallet), std::string::npos)
        << refused.output;
    EXPECT_EQ(every.of(db), before);
    EXPECT_EQ(deployedChanges(db), changesBefore("ciclo_inventario"));

    db.exec("delete from vorna_pcp.inventario_codbar where id_inventario_codbar in (" + pesoNegativo + ", " +
            enormeQuantidade +
            "); delete from vorna_pcp.inventario_contagem_pallet where "
            "id_inventario_contagem_pallet = " +
            pallet);
    const Outcome deployed = sqitch(db, "deploy");
    ASSERT_EQ(deployed.status, 0) << deployed.output;
    const auto quantity = [&](const std::string& id) {
        return db.scalar(
            "select quantidade::text from vorna_pcp.inventario_codbar where id_inventario_codbar = " + id);
    };
    EXPECT_EQ(quantity(caixa), db.scalar("select quantidade::text from vorna_pcp.lote_entrada "
                                         "where id_lote_entrada = 920101"));
    EXPECT_EQ(quantity(linguica), db.scalar("select quantidade::text from vorna_pcp.lote_entrada "
                                            "where id_lote_entrada = 920121"));
    EXPECT_EQ(quantity(desconhecido), "1");
}

} // namespace
