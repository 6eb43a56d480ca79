// The host database's own routines, views and build script, against a fresh copy of the template.
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::TestDatabase;

// One database session of its own (the views and settings under test are per session).
class Session {
public:
    // PQconnectdb hands back a connection object even when the login fails, so conn_ owns it
    // before the status is looked at. When the constructor then throws, the finished member conn_
    // is still destroyed and PQfinish runs, so a failed login leaks nothing.
    explicit Session(const std::string& conninfo)
        : conn_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(conn_.get()) != CONNECTION_OK)
            throw std::runtime_error("cannot connect: " + std::string(PQerrorMessage(conn_.get())));
        // With an empty processor the notices and warnings of the server are dropped; libpq would
        // otherwise print them to stderr among the test results.
        PQsetNoticeProcessor(
            conn_.get(), [](void*, const char*) {}, nullptr);
    }

    // First column of the first row ("" when no row, "<null>" for NULL); throws on error.
    std::string value(const std::string& sql, const std::vector<const char*>& params = {}) {
        Result res = run(sql, params);
        // The message belongs to the result, so it is copied into the exception before res goes
        // out of scope and clears it.
        if (!ok(res.get()))
            throw std::runtime_error(PQresultErrorMessage(res.get()));
        // A CALL or a SET succeeds with no rows and no columns. This check lets such commands pass
        // through here too, since asking libpq for field 0,0 of such a result would be out of
        // range.
        if (PQntuples(res.get()) == 0 || PQnfields(res.get()) == 0)
            return "";
        // PQgetvalue gives an empty string for NULL as well, so the null flag has to be asked
        // first to tell "<null>" from "".
        return PQgetisnull(res.get(), 0, 0) ? "<null>" : PQgetvalue(res.get(), 0, 0);
    }

    // The text is dropped but errors still throw. PQexecParams takes one statement per call, which
    // is why begin, the work and commit are separate calls in the tests.
    void exec(const std::string& sql) { value(sql); }

    struct Failure {
        std::string full;    // as libpq reports it: "ERROR:  ...", DETAIL and CONTEXT lines
        std::string primary; // the server's primary message alone
    };

    // Runs a statement that must fail and returns its message (both empty when it succeeded).
    Failure failure(const std::string& sql, const std::vector<const char*>& params = {}) {
        // An error is the wanted outcome here, so unlike value() nothing is thrown. Tests that
        // expect success can also use it, by comparing primary with "".
        Result res = run(sql, params);
        if (ok(res.get()))
            return {};
        // The primary field is null when the error has no such part, as with errors libpq itself
        // raises. Both texts are copied into the returned Failure while res still holds them.
        const char* primary = PQresultErrorField(res.get(), PG_DIAG_MESSAGE_PRIMARY);
        return {PQresultErrorMessage(res.get()), primary ? primary : ""};
    }

private:
    struct ConnCloser {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    struct ResultCloser {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, ResultCloser>;

    // A query that finds no rows still has the status PGRES_TUPLES_OK, so an empty answer counts
    // as success. PQresultStatus reports a null result as a fatal error, so that counts as
    // failure.
    static bool ok(const PGresult* r) {
        auto s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }

    // Parameters go untyped, as text; nullptr binds NULL.
    Result run(const std::string& sql, const std::vector<const char*>& params) {
        // The null type array leaves the server to infer the type of $1, $2 and so on from the
        // statement. With null lengths and formats the parameters are zero-terminated text, and
        // the last 0 asks for text results, which value() relies on.
        return Result(PQexecParams(conn_.get(), sql.c_str(), int(params.size()), nullptr, params.data(),
                                   nullptr, nullptr, 0));
    }

    std::unique_ptr<PGconn, ConnCloser> conn_;
};

// Googletest builds a new fixture object for each test, so each test has its own TestDatabase and
// its own admin session, and what one test changes is not there for the next.
class HostDb : public ::testing::Test {
protected:
    // Must stay declared before admin: members are built in this order, and admin's initializer
    // already asks db for its connection string. Destruction runs the other way round, so the
    // admin session closes before db goes.
    TestDatabase db;
    Session admin{db.conninfo()};
};

// Both sessions store a row under the same name, '*BDE*LANGUAGE', with the values 3 and 2. Neither
// the insert nor the later delete may reach the other session's row.
TEST_F(HostDb, SessionViewsShowEachSessionOnlyItsOwnRows) {
    Session a(db.conninfoAs("operador"));
    Session b(db.conninfoAs("consulta"));
    a.exec("insert into vorna.vorna_session(name,c_value,n_value) values('*BDE*USER NAME','operador',2),"
           "('*BDE*LANGUAGE','3',1),('OUTRO','x',3)");
    b.exec("insert into vorna.vorna_session(name,c_value,n_value) values('*BDE*LANGUAGE','2',1)");
    a.exec("insert into vorna.clausula_in(chave, caracter) values(99,'0'),(99,'1')");

    // The rows went in with USER NAME first, but n_value puts LANGUAGE (1) before USER NAME (2).
    // OUTRO is left out by the pattern.
    EXPECT_EQ(a.value("select string_agg(name||'='||c_value, ';' order by n_value) from "
                      "(select * from vorna.vorna_session where name like '*BDE*%' order by n_value) s"),
              "*BDE*LANGUAGE=3;*BDE*USER NAME=operador");
    // No filter here on purpose: a row of session a showing through would make the text longer
    // than "2".
    EXPECT_EQ(b.value("select string_agg(c_value, ';') from vorna.vorna_session"), "2");
    EXPECT_EQ(b.value("select count(*) from vorna.clausula_in where chave = 99"), "0");
    EXPECT_EQ(a.value("select count(*) from vorna.clausula_in where chave = 99"), "2");

    // The row of session b matches this pattern too, so the count of 1 below proves that a delete
    // through the view stays within the session. In session a, OUTRO does not match and remains.
    a.exec("delete from vorna.vorna_session where name like '*BDE*%'");
    EXPECT_EQ(a.value("select string_agg(name, ';') from vorna.vorna_session"), "OUTRO");
    EXPECT_EQ(b.value("select count(*) from vorna.vorna_session"), "1");

    // The rows behind the views are out of reach of the application users.
    EXPECT_NE(b.failure("select * from vorna.vorna_session_dados").primary.find("permission denied"),
              std::string::npos);
}

TEST_F(HostDb, RowsOfAnEndedSessionWithTheSamePidAreNotSeenAndAreCleared) {
    // Rows left by ended sessions (written with triggers off, as a crash would leave them): one by an
    // earlier backend that had this session's pid, one by another backend.
    admin.exec("set session_replication_role = replica");
    // The first row has this very session's pid but a start in the year 2000, so a view that
    // compared the pid alone would show it. The second belongs to pid 1.
    admin.exec("insert into vorna.vorna_session_dados(pid, inicio, name, c_value) "
               "values(pg_backend_pid(), '2000-01-01', '*BDE*PASSWORD', 'antiga'), (1, '2000-01-01', 'X', "
               "'antiga')");
    // Back to the normal role, so that ordinary triggers fire again for whatever this session runs
    // later.
    admin.exec("set session_replication_role = origin");
    EXPECT_EQ(admin.value("select count(*) from vorna.vorna_session"), "0");

    // The first session to insert clears them, inside a transaction left open; another session's
    // insert meanwhile does not wait for it.
    Session a(db.conninfoAs("operador"));
    Session b(db.conninfoAs("consulta"));
    // The transaction stays open until after b's insert, so any lock a takes while clearing the
    // old rows is still held when b tries.
    a.exec("begin");
    a.exec("insert into vorna.vorna_session(name) values('A')");
    // Were b to wait for a, the statement would end with an error after ten seconds and the check
    // below would fail, instead of the test hanging: a commits only after b returns.
    b.exec("set statement_timeout = '10s'");
    EXPECT_EQ(b.failure("insert into vorna.vorna_session(name) values('B')").primary, "");
    a.exec("commit");
    // Read from the table behind the view, and after the commit, since until then other sessions
    // would still see the rows that a deleted. Both 'antiga' rows must be gone.
    EXPECT_EQ(admin.value("select count(*) from vorna.vorna_session_dados where c_value = 'antiga'"), "0");
    EXPECT_EQ(b.value("select string_agg(name, ',') from vorna.vorna_session"), "B");
}

TEST_F(HostDb, CurrentCompanyAndFormatsArePerSession) {
    Session operador(db.conninfoAs("operador"));
    Session restrito(db.conninfoAs("restrito"));
    EXPECT_EQ(operador.value("select vorna_pkg_vorna.get_empresa()"), "<null>");

    operador.exec("call vorna_pkg_vorna.set_empresa(2)");
    EXPECT_EQ(operador.value("select vorna_pkg_vorna.get_empresa()"), "2");
    EXPECT_EQ(restrito.value("select vorna_pkg_vorna.get_empresa()"), "<null>");

    // value() is used for a CALL because exec() takes no parameters; the empty text it returns is
    // of no interest.
    restrito.value("call vorna_pkg_vorna.set_empresa($1)", {"1"}); // bound untyped, as the screens do
    EXPECT_EQ(restrito.value("select vorna_pkg_vorna.get_empresa()"), "1");
    // A refused change must leave the earlier choice alone: company 1, set just before, is still
    // current after the error.
    EXPECT_EQ(restrito.failure("call vorna_pkg_vorna.set_empresa(2)").primary,
              "Usuário RESTRITO sem permissão para a empresa 2.");
    EXPECT_EQ(restrito.value("select vorna_pkg_vorna.get_empresa()"), "1");

    // Null is accepted and puts the session back to having no company, the state it started in.
    operador.exec("call vorna_pkg_vorna.set_empresa(null)");
    EXPECT_EQ(operador.value("select vorna_pkg_vorna.get_empresa()"), "<null>");

    // Session formats: dates read day first.
    operador.exec("call vorna.set_nls_parameters()");
    // Read day first this is 1 February; month first it would be 2 January, "2024-01-02". The
    // result is written year first, so only the reading of dates is day first here.
    EXPECT_EQ(operador.value("select '01/02/2024'::date::text"), "2024-02-01");
}

TEST_F(HostDb, RightsAndCompaniesFollowTheLoginUser) {
    struct Rights {
        const char* user;
        const char* missing;     // no_insert, no_update, no_delete
        const char* companies;   // permissao_empresa for companies 1, 2, 3
        const char* inventories; // of inventories 1 to 11 (7, 8, 9 and 11 are of company 2)
    };
    // Write flags and companies vary apart from each other: consulta may write nothing yet has all
    // three companies, while restrito has no missing right but company 1 alone. Without the four
    // inventories of company 2, restrito counts 11 - 4 = 7. For operador the missing company 3
    // costs nothing, as the count stays 11.
    const Rights cases[] = {
        {"operador", "0,0,0", "1,1,0", "11"},
        {"consulta", "1,1,1", "1,1,1", "11"},
        {"restrito", "0,0,0", "1,0,0", "7"},
        {"postgres", "0,0,0", "1,1,1", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        Session s(db.conninfoAs(c.user));
        // concat_ws skips nulls, so a flag that came back null would shorten the text and fail the
        // comparison rather than pass for a 0.
        EXPECT_EQ(
            s.value("select concat_ws(',', vorna_pkg_vorna.get_no_insert(), vorna_pkg_vorna.get_no_update(), "
                    "vorna_pkg_vorna.get_no_delete())"),
            c.missing);
        EXPECT_EQ(s.value("select string_agg(vorna.permissao_empresa(e)::text, ',' order by e) "
                          "from generate_series(1,3) e"),
                  c.companies);
        // Table rights come from the membership in vorna_user, without SET ROLE.
        EXPECT_EQ(s.value("select count(*) from vorna_pcp.inventario where id_inventario <= 11"),
                  c.inventories);
    }

    // Table rights are checked before any row is touched, so the update needs no WHERE clause to
    // be harmless when it is refused as expected.
    Session consulta(db.conninfoAs("consulta"));
    EXPECT_NE(
        consulta.failure("update vorna.usuario_direito set inserir = 1").primary.find("permission denied"),
        std::string::npos);
}

// Three states are told apart: no password stored, a wrong one, and the right one. The first has
// its own message, whatever password is offered.
TEST_F(HostDb, RoleIsEnabledOnlyWithTheConfiguredPassword) {
    Session s(db.conninfoAs("operador"));
    EXPECT_EQ(s.failure("select vorna.habilitar_papel('x')").primary,
              "Senha do papel VORNA_USER não configurada neste banco de dados.");

    // The table holds a salted hash made by pgcrypto and not the password itself. The functions
    // are named with their schema, so the statement does not depend on the search path.
    admin.exec(
        "insert into vorna.papel_senha values('vorna_user', public.crypt('certa', public.gen_salt('bf')))");
    EXPECT_EQ(s.failure("select vorna.habilitar_papel('errada')").primary,
              "Senha do papel VORNA_USER inválida.");
    // A failed attempt leaves the session running as its login user.
    EXPECT_EQ(s.value("select current_user"), "operador");

    s.exec("select vorna.habilitar_papel('certa')");
    // The role becomes current_user while session_user stays the login. The two rights below are
    // still operador's (may insert, no company 3), so they must not be worked out from
    // current_user, which no longer names the person.
    EXPECT_EQ(s.value("select current_user || ',' || session_user"), "vorna_user,operador");
    EXPECT_EQ(s.value("select vorna_pkg_vorna.get_no_insert()"), "0");
    EXPECT_EQ(s.value("select vorna.permissao_empresa(3)"), "0");
}

TEST_F(HostDb, ServerMessagesAreWordedForTheUser) {
    struct Case {
        const char* failing; // statement whose real server message is translated
        const char* expected;
    };
    // Similar errors get different wording depending on the constraint: a repeated pk_inventario
    // is named as it is, while the repeated pair of inventory 2 and product 7 gets a phrase. In
    // that case the row key 99 is new, so it is the pair that collides.
    const Case cases[] = {
        {"insert into vorna_pcp.inventario(id_inventario, data, codigo_almoxarifado) values (1, now(), 1)",
         "Registro já cadastrado (pk_inventario)."},
        {"insert into vorna_pcp.inventario_produto values (99, 2, 7)",
         "Registro já cadastrado (produto já incluído no inventário)."},
        {"insert into vorna_pcp.inventario_produto values (99, 999, 1)",
         "Registro relacionado não encontrado (fk_inventario_produto_inventario)."},
        {"delete from vorna_pcp.operacao_inventario where codigo_operacao = 1",
         "Registro não pode ser excluído: há registros dependentes (operação do inventário)."},
        {"insert into vorna_fis.empresa(codigo_empresa) values (9)",
         "Campo obrigatório não informado (razao_social)."},
        {"update vorna_pcp.inventario set situacao = 5 where id_inventario = 1",
         "Valor inválido (ck_inventario_situacao)."},
        {"call vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(2)",
         "Inventário 2 não está pendente: não é possível incluir itens."},
        {"do $$ begin raise exception '%', 'Atenção! Linha 1' || chr(10) || 'Linha 2'; end $$",
         "Atenção! Linha 1\nLinha 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // These statements run outside a transaction block, so a failure undoes just its own
        // statement and the same session can go on to translate the message.
        auto f = admin.failure(c.failing);
        ASSERT_FALSE(f.full.empty());
        // The full text has the "ERROR:" prefix and DETAIL or CONTEXT lines, the primary has
        // neither, and both must give the same wording. The last case is the hard one: the message
        // has a line break of its own, so "Linha 2" must be kept while the CONTEXT line after it
        // is dropped.
        EXPECT_EQ(admin.value("select vorna_pkg_erro.mensagem_erro($1)", {f.full.c_str()}), c.expected);
        EXPECT_EQ(admin.value("select vorna_pkg_erro.mensagem_erro($1)", {f.primary.c_str()}), c.expected);
    }

    // Texts that fit no known pattern come back untouched, down to the "ERROR:" prefix, the tab
    // and the carriage return.
    const char* unchanged[] = {
        "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally",
        "ERROR:  relation \"vorna_pcp.nada\" does not exist",
        "Erro ao comunicar com o WebHooks \rURL API não informado.",
    };
    for (const char* raw : unchanged)
        EXPECT_EQ(admin.value("select vorna_pkg_erro.mensagem_erro($1)", {raw}), raw);
    EXPECT_EQ(admin.value("select vorna_pkg_erro.mensagem_erro(null)"), "<null>");
}

TEST_F(HostDb, AccountingInconsistenciesAreRecordedPerSessionForTheCurrentCompany) {
    // Logs in with the same connection string as admin, so what keeps the two apart below is the
    // session and not the user.
    Session other(db.conninfo());
    // string_agg over no rows is NULL, and coalesce turns that into "". The query has no filter on
    // company or session, so any foreign row would appear in it.
    const std::string rows =
        "select coalesce(string_agg(codigo_empresa||':'||chave, ',' order by chave), '') "
        "from vorna_fis.inconsistencia_contabilizacao";
    admin.exec("call vorna_pkg_vorna.set_empresa(1)");
    admin.exec("call vorna_fis_pkg_inconsistencia_contabil.grava_inconsistencia()");
    // Recording a second time must replace the first set: the list below still has 5002 and 5003
    // once each. The amounts checked after it are 1500.00 - 1450.50 = 49.50, written with decimal
    // commas.
    admin.exec("call vorna_fis_pkg_inconsistencia_contabil.grava_inconsistencia()");
    EXPECT_EQ(admin.value(rows), "1:5002,1:5003");
    EXPECT_EQ(
        admin.value("select descricao_erro from vorna_fis.inconsistencia_contabilizacao where chave = 5002"),
        "Lançamento contábil sem partida dobrada: débitos de 1500,00 e créditos de 1450,50 (diferença de "
        "49,50).");

    other.exec("call vorna_pkg_vorna.set_empresa(2)");
    other.exec("call vorna_fis_pkg_inconsistencia_contabil.grava_inconsistencia()");
    EXPECT_EQ(other.value(rows), "2:7001");

    // Clearing empties the caller's own set, and 7001 of the other session survives it.
    admin.exec("call vorna_fis_pkg_inconsistencia_contabil.zera_inconsistencia()");
    EXPECT_EQ(admin.value(rows), "");
    EXPECT_EQ(other.value(rows), "2:7001");
}

TEST_F(HostDb, AddressInclusionNarrowsByTheGivenPartsAndSkipsDuplicates) {
    // Inventory 10: pending, warehouse 1, operation 3 (whose own address is 199).
    struct Case {
        const char* camara;
        const char *rua, *coluna, *nivel, *apto; // nullptr binds NULL
        const char* added;                       // codes of the addresses added, or the error raised
    };
    // An empty string and NULL both mean that the part was not given. Street 01 alone brings 101
    // to 106, and adding column 2 narrows them to 103 and 104. A street without addresses, such as
    // 07, adds nothing and is no error, while a bad chamber is one.
    const Case cases[] = {
        {"1", "01", "", "", "", "101,102,103,104,105,106"},
        {"1", "1", "2", nullptr, nullptr, "103,104"}, // "1" matches "01"
        {"1", "", "", "", "",
         "101,102,103,104,105,106,107,108,109,110,111,112"}, // not 113 (inactive), not 199
        {"2", "03", "X", "2", nullptr, "206"},               // the chamber has no column: ignored
        {"1", "07", "", "", "", ""},
        {"3", "", "", "", "", "Câmara inválida ou não cadastrada."}, // inactive chamber
        {"0", "", "", "", "", "Câmara não informada."},
    };
    // The parameters are the inventory, the warehouse, then the chamber, street, column, level and
    // last part, in the order of the fields of Case.
    const std::string call =
        "call vorna_pcp_pkg_inventario.incluir_endereco_almoxarifado($1, $2, $3, $4, $5, $6, $7)";
    const std::string added =
        "select coalesce(string_agg(e.busca::text, ',' order by e.busca), '') "
        "from vorna_pcp.inventario_endereco ie join vorna_mat.endereco_almoxarifado e "
        "using (id_endereco_almoxarifado, codigo_almoxarifado) where ie.id_inventario = 10";
    Session s(db.conninfoAs("operador"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("camara ") + c.camara + " rua " + (c.rua ? c.rua : "null"));
        // The transaction is undone after the case, so the next one starts from the same empty
        // inventory and its list shows its own additions alone.
        s.exec("begin");
        auto f = s.failure(call, {"10", "1", c.camara, c.rua, c.coluna, c.nivel, c.apto});
        // After an error the open transaction refuses further queries until the rollback, so the
        // added addresses are read only when the call succeeded; otherwise the error is compared.
        EXPECT_EQ(f.full.empty() ? s.value(added) : f.primary, c.added);
        s.exec("rollback");
    }

    // A second inclusion adds only what is missing.
    s.value(call, {"10", "1", "1", "01", "", "", ""});
    // Level 1 of the whole chamber overlaps with street 01, whose addresses are already in. The
    // new ones are 107, 109 and 111. The aggregate has no DISTINCT, so a repeated address would
    // show twice.
    s.value(call, {"10", "1", "1", "", "", "1", ""});
    EXPECT_EQ(s.value(added), "101,102,103,104,105,106,107,109,111");
    EXPECT_GE(std::stoi(s.value("select min(id_inventario_endereco) from vorna_pcp.inventario_endereco "
                                "where id_inventario = 10")),
              9); // keys from the sequence, after the demo's

    // Inventory 10 belongs to warehouse 1, so naming warehouse 2 is refused before chamber or
    // street matter to the result.
    EXPECT_EQ(
        s.failure("call vorna_pcp_pkg_inventario.incluir_endereco_almoxarifado(10, 2, 4, '', '', '', '')")
            .primary,
        "O almoxarifado 2 não é o almoxarifado do inventário 10.");
    EXPECT_EQ(
        s.failure("call vorna_pcp_pkg_inventario.incluir_endereco_almoxarifado(2, 3, 5, '', '', '', '')")
            .primary,
        "Inventário 2 não está pendente: não é possível incluir itens.");
}

TEST_F(HostDb, ProductInclusionAddsTheProductsInStockOnce) {
    // Warehouse 1 also gets a cancelled box of product 10 and a shipped box of product 9.
    admin.exec("insert into vorna_pcp.lote_entrada(id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
               "cancelado, expedido, peso) values (90001, 10, 1, 1, 0, 20), (90002, 9, 1, 0, 1, 25)");
    // Product 1 is on the inventory before the first call, so that call already has a duplicate to
    // skip; the second call then meets all six products.
    admin.exec("insert into vorna_pcp.inventario_produto values (nextval('vorna_pcp.sq_inventario_produto'), "
               "10, 1, 0)");
    const std::string products =
        "select string_agg(sequencial_produto::text, ',' order by sequencial_produto) "
        "from vorna_pcp.inventario_produto where id_inventario = $1";

    Session s(db.conninfoAs("operador"));
    s.value("call vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado($1)", {"10"});
    s.value("call vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado($1)", {"10"});
    EXPECT_EQ(s.value(products, {"10"}), "1,2,3,4,5,6");
    // The rows just added must have keys above 23, as keys drawn from the sequence do here.
    EXPECT_EQ(s.value("select count(*) from vorna_pcp.inventario_produto where id_inventario = 10 "
                      "and id_inventario_produto <= 23"),
              "0");

    // Inventory 8 is of company 2 and ends up with product 8 alone, so the products come from the
    // inventory's own warehouse.
    s.exec("call vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(8)");
    EXPECT_EQ(s.value(products, {"8"}), "8");
    EXPECT_EQ(s.failure("call vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(999)").primary,
              "Inventário 999 não cadastrado.");
}

TEST_F(HostDb, StockBalancesArePreparedPerSessionAtTheGivenDate) {
    struct Case {
        // An SQL expression, not a value: it is pasted into the call below, which keeps the cases
        // relative to the day the test runs.
        const char* data_base;
        const char* almox;
        const char* empresa;
        const char* produto;
        const char* expected; // product:warehouse=quantity/weight, in product order
    };
    // A 0 for warehouse, company or product means no filter on it: the first case lists five
    // products and the last one two warehouses. Between the two dates product 1 goes from 8 boxes
    // to 6, and the box that returns to warehouse 3 takes product 3 from 102.00 to 127.00 kg.
    const Case cases[] = {
        // labels of warehouse 4: a unit product counts its boxes' quantity (5), another one box as one unit
        // (6)
        {"current_date - 1", "4", "1", "0", "1:4=2/39.50;5:4=12/61.20;6:4=3/14.16;7:4=4/60.00;9:4=2/51.10"},
        // boxes 1061-1062 were shipped five days ago, 1071 is cancelled; inventory 1 posted -0.40 kg
        {"current_date - 6", "1", "1", "1", "1:1=8/156.40"},
        {"current_date", "1", "1", "1", "1:1=6/116.30"},
        {"current_date", "1", "1", "2", "2:1=6/134.70"},
        // the posting of inventory 5 returns a box of product 3 to warehouse 3
        {"current_date - 10", "3", "0", "3", "3:3=4/102.00"},
        {"current_date", "3", "0", "3", "3:3=5/127.00"},
        {"current_date", "0", "2", "8", "8:11=5/112.50;8:12=3/70.20"},
    };
    const std::string rows = "select coalesce(string_agg(sequencial_produto||':'||codigo_almoxarifado||'='||"
                             "quantidade_saldo_estoque||'/'||peso_saldo_estoque, ';' "
                             "order by sequencial_produto, codigo_almoxarifado), '') "
                             "from vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque() "
                             "where codigo_almoxarifado < 20"; // other demo files have warehouses from 20
    Session s(db.conninfoAs("operador"));
    // The same user as s, so the empty list at the end shows that balances are kept by session and
    // not by login.
    Session other(db.conninfoAs("operador"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.data_base) + " almox " + c.almox + " produto " + c.produto);
        // The procedure loads the balances and the function in the query then reads them within
        // the same session. Nothing is cleared between cases, so each load must replace the one
        // before.
        s.exec(std::string("call vorna_pcp_pkg_consulta_estoque.carrega_registros_est06(0, ") + c.data_base +
               ", 0, " + c.almox + ", " + c.empresa + ", 0, 0, " + c.produto + ")");
        EXPECT_EQ(s.value(rows), c.expected);
    }
    EXPECT_EQ(other.value(rows), "");
}

TEST_F(HostDb, BuildingAgainKeepsTheDatabaseAndSetsTheSecretsAndTheApiAddressFromTheEnvironment) {
    const std::string counts = "select (select count(*) from vorna_pcp.inventario) || '/' || "
                               "(select count(*) from vorna_pcp.lote_entrada) || '/' || "
                               "(select count(*) from vorna_pcp.inventario_codbar) || '/' || "
                               "(select count(*) from vorna_mat.integracao_api)";
    // Taken before the script runs, to show afterwards that building over an existing database
    // neither drops nor repeats rows.
    const std::string before = admin.value(counts);
    // Confirms the starting point: no password is stored yet, so the one found later can only have
    // come with the rebuild.
    EXPECT_EQ(admin.value("select coalesce(senha, '<sem senha>') from vorna_mat.integracao_api "
                          "where nome = 'MorvelinWebhooks'"),
              "<sem senha>");

    ::setenv("VORNA_ROLE_PASSWORD", "senha-do-papel", 1);
    ::setenv("VORNA_API_PASSWORD", "senha-da-api", 1);
    ::setenv("VORNA_API_URL", "https://127.0.0.1:18443/api/", 1);
    // The script runs as a child process and inherits the variables set above, which is how the
    // secrets reach it without appearing on the command line.
    const std::string command =
        std::string("bash '") + VORNA_DB_SCRIPT + "' " + db.name() + " >/dev/null 2>&1";
    // The status is kept and checked only after the variables are unset. ASSERT_EQ leaves the test
    // at once on failure, which would otherwise leave the secrets in the environment of the tests
    // that follow.
    const int status = std::system(command.c_str());
    ::unsetenv("VORNA_ROLE_PASSWORD");
    ::unsetenv("VORNA_API_PASSWORD");
    ::unsetenv("VORNA_API_URL");
    ASSERT_EQ(status, 0);

    Session after(db.conninfo());
    EXPECT_EQ(after.value(counts), before);
    EXPECT_EQ(after.value("select senha from vorna_mat.integracao_api where nome = 'MorvelinWebhooks'"),
              "senha-da-api");
    // The address the main job started the reference API on.
    EXPECT_EQ(after.value("select url from vorna_mat.integracao_api where nome = 'MorvelinWebhooks'"),
              "https://127.0.0.1:18443/api/");
    // The sequence still continues after the demo keys (other demo files add inventories).
    EXPECT_EQ(after.value(
                  "select nextval('vorna_pcp.sq_inventario') > max(id_inventario) from vorna_pcp.inventario"),
              "t");

    // An unset role password would be refused as not configured, so this call succeeding shows
    // that the script stored the one from the environment.
    Session operador(db.conninfoAs("operador"));
    operador.exec("select vorna.habilitar_papel('senha-do-papel')");
    EXPECT_EQ(operador.value("select current_user"), "vorna_user");
}

} // namespace
