// What each demo login can read, write and call through a direct connection: every statement runs
// in a transaction of its own that is rolled back.
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::TestDatabase;

// One direct connection that closes itself. tenta leaves nothing behind in the tables, while
// executa runs in whatever state the session is in, so a test can keep settings, temporary tables
// or an open transaction between calls. A refused statement comes back as a result, because
// refusals are what the tests look for; exceptions are left for a failed connection, BEGIN or
// ROLLBACK.
class Conexao {
public:
    explicit Conexao(const std::string& conninfo)
        : conn_(PQconnectdb(conninfo.c_str()), &PQfinish) {
        // A failed attempt still yields a connection object, which holds the message and has to be
        // released. conn_ already owns it, so throwing from here frees it.
        if (PQstatus(conn_.get()) != CONNECTION_OK)
            throw std::runtime_error("cannot connect: " + std::string(PQerrorMessage(conn_.get())));
        // Drops the server's notices, which libpq would otherwise print to standard error.
        PQsetNoticeProcessor(
            conn_.get(), [](void*, const char*) {}, nullptr);
    }

    // After a refusal just erro is filled: linhas stays 0 and valor empty.
    struct Resultado {
        bool ok = false;
        long linhas = 0;   // rows affected, or rows read
        std::string valor; // first column of the first row
        std::string erro;  // primary message
    };

    // Runs `sql` between BEGIN and ROLLBACK; parameters go untyped, as text.
    Resultado tenta(const std::string& sql, const std::vector<const char*>& params = {}) {
        // An error leaves the transaction aborted, and the server then turns down further
        // statements until it ends. The ROLLBACK therefore undoes the changes and also makes the
        // connection usable for the next attempt.
        comando("BEGIN");
        Resultado r = executa(sql, params);
        comando("ROLLBACK");
        return r;
    }

    Resultado executa(const std::string& sql, const std::vector<const char*>& params = {}) {
        // The parameter types are left to the server, so a statement casts where it matters, as in
        // $1::jsonb. Null lengths and formats mean text ending in a zero byte, and the last 0 asks
        // for results as text. This call takes a single statement at a time.
        std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexecParams(conn_.get(), sql.c_str(),
                                                                       int(params.size()), nullptr,
                                                                       params.data(), nullptr, nullptr, 0),
                                                          &PQclear);
        Resultado r;
        const auto s = PQresultStatus(res.get());
        // Both are successes: the first for commands without a result set, the second for queries,
        // even those that find no row.
        r.ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
        if (!r.ok) {
            // The primary message comes without the severity prefix, so tests can compare it as a
            // whole. It is missing when the error did not come from the server, for example on a
            // lost connection, and the connection's own message is used then.
            const char* m = PQresultErrorField(res.get(), PG_DIAG_MESSAGE_PRIMARY);
            r.erro = m ? m : PQerrorMessage(conn_.get());
            return r;
        }
        if (s == PGRES_TUPLES_OK) {
            r.linhas = PQntuples(res.get());
            // A null is given a text of its own so that callers can tell it from an empty string.
            if (r.linhas > 0 && PQnfields(res.get()) > 0)
                r.valor = PQgetisnull(res.get(), 0, 0) ? "<null>" : PQgetvalue(res.get(), 0, 0);
        } else {
            // Commands without a row count, such as CALL, give an empty text here, which becomes
            // 0.
            r.linhas = std::atol(PQcmdTuples(res.get()));
        }
        return r;
    }

private:
    // Throws because a failed BEGIN would let the statement under test run outside a transaction
    // and keep its changes.
    void comando(const char* sql) {
        std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(conn_.get(), sql), &PQclear);
        if (PQresultStatus(res.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(conn_.get()));
    }

    std::unique_ptr<PGconn, decltype(&PQfinish)> conn_;
};

// Two started inventories with one row in every table of a document: 9001 of company 1 (warehouse
// 1), 9002 of company 2 (warehouse 11); 9003 to 9006 are empty ones of the same companies. Written
// with triggers off: only the rows matter here.
const char* const kDocumentos = R"SQL(
SET session_replication_role = replica;
UPDATE vorna_fis.parametro_contabilizacao SET contabilizacao_online = 0;
INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao)
    VALUES (9001, current_date, 1, 1), (9002, current_date, 11, 1), (9003, current_date, 1, 0), (9004, current_date, 11, 0),
           (9005, current_date, 1, 0), (9006, current_date, 11, 0);
UPDATE vorna_mat.integracao_api SET senha = 'segredo' WHERE nome = 'MorvelinWebhooks';
INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto)
    VALUES (90011, 9001, 1), (90021, 9002, 8), (90012, 9001, 2), (90022, 9002, 2);
INSERT INTO vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, codigo_almoxarifado, id_endereco_almoxarifado)
    VALUES (90011, 9001, 1, 101), (90021, 9002, 11, 701), (90012, 9003, 1, 101), (90022, 9004, 11, 701);
INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, numero_contagem_liberada)
    VALUES (90011, 9001, 1), (90021, 9002, 1);
INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, numero_contagem, id_lote_entrada)
    VALUES (90011, 90011, 1, 1001), (90021, 90021, 1, 11001);
INSERT INTO vorna_pcp.inventario_contagem_pallet (id_inventario_contagem_pallet, id_inventario_endereco, numero_contagem)
    VALUES (90011, 90011, 1), (90021, 90021, 1);
INSERT INTO vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, codbar, numero_contagem, quantidade)
    VALUES (90011, 9001, 'X', 1, 1), (90021, 9002, 'X', 1, 1);
INSERT INTO vorna_pcp.inventario_ocorrencias (id_inventario_ocorrencias, id_inventario_produto, descricao)
    VALUES (90011, 90011, 'x'), (90021, 90021, 'x');
INSERT INTO vorna_pcp.inventario_movimento_lote (id_inventario_movimento_lote, id_inventario, numero_contagem, id_lote_entrada)
    VALUES (90011, 9001, 1, 1001), (90021, 9002, 1, 11001);
INSERT INTO vorna_pcp.inventario_codbar_total (id_inventario, numero_contagem, sequencial_produto, leituras, peso, quantidade)
    VALUES (9001, 1, 1, 1, 0, 1), (9002, 1, 8, 1, 0, 1);
INSERT INTO vorna_pcp.inventario_codbar_ean_total (id_inventario, numero_contagem, sequencial_produto, codigo_empresa, leituras, peso, quantidade)
    VALUES (9001, 1, 1, 1, 1, 0, 1), (9002, 1, 8, 2, 1, 0, 1);
INSERT INTO vorna_pcp.temp_contagem_geracao (id_inventario, numero_contagem) VALUES (9001, 1), (9002, 1);
INSERT INTO vorna_pcp.temp_contagem_caixa_alterada (id_inventario, numero_contagem, id_lote_entrada, removida)
    VALUES (9001, 1, 1001, false), (9002, 1, 11001, false);
INSERT INTO vorna_pcp.lancamento_estoque (id_lancamento_estoque, codigo_almoxarifado, sequencial_produto, id_inventario)
    VALUES (90011, 1, 1, 9001), (90021, 11, 8, 9002);
INSERT INTO vorna_pcp.hist_bloqueio_lote_entrada (id_hist_bloqueio_lote_entrada, id_lote_entrada, bloqueado, data_operacao, usuario)
    VALUES (90011, 1001, 0, localtimestamp(0), 'X'), (90021, 11001, 0, localtimestamp(0), 'X');
SET session_replication_role = origin;
)SQL";

// Single bits, so that rights can be combined: Inclui | Altera is 3, and testing it against Exclui
// (4) gives 0.
enum Direito { Nenhum = 0, Inclui = 1, Altera = 2, Exclui = 4 };

// One line of the rights matrix. The two conditions pick the rows that the read, update and delete
// attempts work on, and the same row is the model for the insert.
struct Tabela {
    const char* nome;
    const char* linhaPropria; // condition on a row of company 1
    const char* linhaOutra;   // condition on a row of company 2
    // JSON laid over the copied row: the keys given here replace the row's own and the other
    // columns are kept. For inventario, {"id_inventario": 9901} makes the copy of 9003 a new
    // inventory 9901.
    const char* novaPropria;  // keys changed to copy that row as a new one
    const char* novaOutra;
    // Setting a column to itself still needs the right to update and still counts the row.
    const char* altera; // an update that changes nothing
    // With Nenhum, the test expects direct inserts, updates and deletes to be refused even to a
    // login that holds the rights.
    int diretos;        // writes a user holding the rights may do directly
};

// The rows come from kDocumentos or from the demo data. Row 90012 of inventario_produto is used
// because no count or occurrence is inserted for it, unlike 90011. Its copy is moved to inventory
// 9003 so that it does not repeat the inventory and product of its model; the copy of an
// inventario_endereco row goes to 9005 for the same reason.
const Tabela kTabelas[] = {
    {"vorna_pcp.inventario", "id_inventario = 9003", "id_inventario = 9004", R"({"id_inventario": 9901})",
     R"({"id_inventario": 9902})", "custo_medio = custo_medio", Inclui | Altera | Exclui},
    {"vorna_pcp.inventario_produto", "id_inventario_produto = 90012", "id_inventario_produto = 90022",
     R"({"id_inventario_produto": 99991, "id_inventario": 9003})",
     R"({"id_inventario_produto": 99992, "id_inventario": 9004})", "atualizar = atualizar",
     Inclui | Altera | Exclui},
    {"vorna_pcp.inventario_endereco", "id_inventario_endereco = 90012", "id_inventario_endereco = 90022",
     R"({"id_inventario_endereco": 99991, "id_inventario": 9005})",
     R"({"id_inventario_endereco": 99992, "id_inventario": 9006})", "privado = privado",
     Inclui | Altera | Exclui},
    {"vorna_pcp.controle_contagem_inventario", "id_inventario = 9001", "id_inventario = 9002",
     R"({"id_controle_contagem_inventari": 99991, "numero_contagem_liberada": 2})",
     R"({"id_controle_contagem_inventari": 99992, "numero_contagem_liberada": 2})",
     "reenderecar = reenderecar", Inclui | Altera | Exclui},
    {"vorna_pcp.inventario_ocorrencias", "id_inventario_ocorrencias = 90011",
     "id_inventario_ocorrencias = 90021", R"({"id_inventario_ocorrencias": 99991})",
     R"({"id_inventario_ocorrencias": 99992})", "descricao = descricao", Exclui},
    {"vorna_pcp.inventario_contagem", "id_inventario_contagem = 90011", "id_inventario_contagem = 90021",
     R"({"id_inventario_contagem": 99991, "numero_contagem": 2})",
     R"({"id_inventario_contagem": 99992, "numero_contagem": 2})", "id_pallet = id_pallet", Nenhum},
    {"vorna_pcp.inventario_contagem_pallet", "id_inventario_contagem_pallet = 90011",
     "id_inventario_contagem_pallet = 90021", R"({"id_inventario_contagem_pallet": 99991})",
     R"({"id_inventario_contagem_pallet": 99992})", "peso = peso", Nenhum},
    {"vorna_pcp.inventario_codbar", "id_inventario_codbar = 90011", "id_inventario_codbar = 90021",
     R"({"id_inventario_codbar": 99991})", R"({"id_inventario_codbar": 99992})", "peso = peso", Nenhum},
    {"vorna_pcp.inventario_movimento_lote", "id_inventario_movimento_lote = 90011",
     "id_inventario_movimento_lote = 90021", R"({"id_inventario_movimento_lote": 99991})",
     R"({"id_inventario_movimento_lote": 99992})", "origem = origem", Nenhum},
    {"vorna_pcp.inventario_codbar_total", "id_inventario = 9001", "id_inventario = 9002",
     R"({"numero_contagem": 2})", R"({"numero_contagem": 2})", "leituras = leituras", Nenhum},
    {"vorna_pcp.inventario_codbar_ean_total", "id_inventario = 9001", "id_inventario = 9002",
     R"({"numero_contagem": 2})", R"({"numero_contagem": 2})", "leituras = leituras", Nenhum},
    {"vorna_pcp.temp_contagem_geracao", "id_inventario = 9001", "id_inventario = 9002",
     R"({"numero_contagem": 2})", R"({"numero_contagem": 2})", "linhas_fontes = linhas_fontes", Nenhum},
    {"vorna_pcp.temp_contagem_caixa_alterada", "id_inventario = 9001", "id_inventario = 9002",
     R"({"numero_contagem": 2})", R"({"numero_contagem": 2})", "removida = removida", Nenhum},
    // The demo's closing working tables of inventories 6 (company 1) and 7 (company 2); the closing
    // screen's marks are written directly.
    {"vorna_pcp.temp_contagem_endereco_pallet", "id_inventario = 6", "id_inventario = 7",
     R"({"numero_contagem": 9})", R"({"numero_contagem": 9})",
     "atualizar_conforme_contagem = atualizar_conforme_contagem", Altera},
    {"vorna_pcp.lancamento_estoque", "id_lancamento_estoque = 90011", "id_lancamento_estoque = 90021",
     R"({"id_lancamento_estoque": 99991})", R"({"id_lancamento_estoque": 99992})", "peso = peso", Nenhum},
    {"vorna_pcp.lote_entrada", "id_lote_entrada = 1001", "id_lote_entrada = 11001",
     R"({"id_lote_entrada": 99991})", R"({"id_lote_entrada": 99992})", "peso = peso", Nenhum},
    {"vorna_pcp.hist_bloqueio_lote_entrada", "id_hist_bloqueio_lote_entrada = 90011",
     "id_hist_bloqueio_lote_entrada = 90021", R"({"id_hist_bloqueio_lote_entrada": 99991})",
     R"({"id_hist_bloqueio_lote_entrada": 99992})", "bloqueado = bloqueado", Nenhum},
};

struct Login {
    const char* nome;
    bool escreve;      // holds the insert, update and delete rights
    bool outraEmpresa; // may work with company 2
};

// The order matters: the registry test pairs these logins by position with its three expected
// values. Between them they cover full rights, reading alone, and writing limited to company 1.
const Login kLogins[] = {{"operador", true, true}, {"consulta", false, true}, {"restrito", true, false}};

class Acesso : public ::testing::Test {
protected:
    // Runs for each test on the database's own connection. The script switches the triggers back
    // on at its end, so the statements under test meet them as usual.
    void SetUp() override { db.exec(kDocumentos); }

    // Declared before admin, whose initializer needs its connection string. Destruction goes the
    // other way round, so admin disconnects before the database object goes.
    TestDatabase db;
    Conexao admin{db.conninfo()};
};

// Turns the flag into a word so that a failed comparison reads as "permitido" against "recusado".
std::string texto(bool permitido) {
    return permitido ? "permitido" : "recusado";
}

// Tries the full matrix: 3 logins, 17 tables, 2 companies and 4 operations make 408 attempts, and
// each is rolled back before the next.
TEST_F(Acesso, EachLoginReadsAndWritesTheTablesAsItsRightsAndCompaniesSay) {
    for (const Login& login : kLogins) {
        Conexao c(db.conninfoAs(login.nome));
        for (const Tabela& t : kTabelas) {
            for (const bool outra : {false, true}) {
                const std::string linha = outra ? t.linhaOutra : t.linhaPropria;
                // Read by admin because the login under test may not be able to see the row.
                const std::string json = admin
                                             .executa("SELECT to_jsonb(t) FROM " + std::string(t.nome) +
                                                      " t WHERE " + linha + " LIMIT 1")
                                             .valor;
                // A missing row would make the later attempts look refused for the wrong reason,
                // so the test stops here.
                ASSERT_FALSE(json.empty()) << t.nome << " " << linha;
                const std::string nova = outra ? t.novaOutra : t.novaPropria;
                struct Operacao {
                    const char* nome;
                    std::string sql;
                    // Holds bare pointers into json and nova. Both strings have to stay alive and
                    // unchanged until the operations of this round have run.
                    std::vector<const char*> params;
                    int direito; // 0: a read
                };
                // In the insert, the right-hand side of || wins for keys present in both, so the
                // new keys replace the copied ones. jsonb_populate_record then turns the merged
                // JSON back into a row of the table's type.
                const Operacao operacoes[] = {
                    {"select", "SELECT * FROM " + std::string(t.nome) + " WHERE " + linha, {}, 0},
                    {"insert",
                     "INSERT INTO " + std::string(t.nome) +
                         " SELECT * FROM jsonb_populate_record(NULL::" + t.nome + ", $1::jsonb || $2::jsonb)",
                     {json.c_str(), nova.c_str()},
                     Inclui},
                    {"update",
                     "UPDATE " + std::string(t.nome) + " SET " + t.altera + " WHERE " + linha,
                     {},
                     Altera},
                    {"delete", "DELETE FROM " + std::string(t.nome) + " WHERE " + linha, {}, Exclui},
                };
                for (const Operacao& op : operacoes) {
                    // A login kept out of company 2 is refused everything there, reads included.
                    // Otherwise reading is allowed, and a write needs both the login's right and
                    // the table's bit. For operador on inventario_ocorrencias, diretos is 4: the
                    // delete gives 4 & 4 and is allowed, the update gives 4 & 2 = 0 and is
                    // refused.
                    const bool esperado = (!outra || login.outraEmpresa) &&
                                          (op.direito == 0 || (login.escreve && (t.diretos & op.direito)));
                    const Conexao::Resultado r = c.tenta(op.sql, op.params);
                    // A refusal need not be an error: rows hidden from the login make a read,
                    // update or delete succeed with 0 rows. Success with at least one row is
                    // therefore required.
                    const bool permitido = r.ok && r.linhas > 0;
                    EXPECT_EQ(texto(permitido), texto(esperado))
                        << login.nome << " " << op.nome << " " << t.nome
                        << (outra ? " (empresa 2)" : " (empresa 1)") << ": "
                        << (r.ok ? std::to_string(r.linhas) + " linha(s)" : r.erro);
                }
            }
        }
    }
}

TEST_F(Acesso, EachLoginCallsTheRoutinesAsItsRightsAndCompaniesSay) {
    // Both calls of a pair use the same routine and differ in the inventory, so a different
    // outcome comes from the company.
    struct Chamada {
        const char* propria; // on an inventory of company 1
        const char* outra;   // of company 2
    };
    const Chamada chamadas[] = {
        {"SELECT vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910401)",
         "SELECT vorna_pcp_pkg_coleta.conta_caixa(250, 1, 930004)"},
        {"SELECT vorna_pcp_pkg_coleta.registra_leitura(201, 1, '2000000920101')",
         "SELECT vorna_pcp_pkg_coleta.registra_leitura(250, 1, '2000000930001')"},
        {"CALL vorna_pcp_pkg_inventario.finalizar_inventario(154, 1)",
         "CALL vorna_pcp_pkg_inventario.finalizar_inventario(250, 1)"},
        {"CALL vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(1, 1)",
         "CALL vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(9, 1)"},
        {"CALL vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(10)",
         "CALL vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(8)"},
    };
    for (const Login& login : kLogins) {
        Conexao c(db.conninfoAs(login.nome));
        for (const Chamada& ch : chamadas) {
            for (const bool outra : {false, true}) {
                // The read-only login is expected to be refused these routines for its own company
                // too.
                const bool esperado = login.escreve && (!outra || login.outraEmpresa);
                // The rollback matters here: inventory 154 has to be unfinished again when the
                // next login tries to finish it. Success alone is judged, because a CALL reports
                // no row count.
                const Conexao::Resultado r = c.tenta(outra ? ch.outra : ch.propria);
                EXPECT_EQ(texto(r.ok), texto(esperado))
                    << login.nome << " " << (outra ? ch.outra : ch.propria) << ": " << r.erro;
            }
        }
    }
    // To restrito, an inventory of company 2 does not exist.
    Conexao restrito(db.conninfoAs("restrito"));
    EXPECT_EQ(restrito.tenta("CALL vorna_pcp_pkg_inventario.finalizar_inventario(250, 1)").erro,
              "Inventário 250 não cadastrado.");
}

// The working table's upkeep runs without the company rule, so only its own trigger may run it; a
// company-limited login's count still brings its inventory's working table up to date.
TEST_F(Acesso, TheWorkingTablesUpkeepRunsOnlyFromItsTrigger) {
    for (const Login& login : kLogins) {
        Conexao c(db.conninfoAs(login.nome));
        // First way in: calling the procedure directly. The message is compared in full, so an
        // error for some other reason, such as a wrong argument, does not pass as a refusal.
        EXPECT_EQ(
            c.tenta("CALL vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(9002, 1, '{11001}')").erro,
            "permission denied for procedure atualiza_caixas_temp_contagem")
            << login.nome;
        // Second way in: hanging the trigger function on a table of the login's own. The table is
        // created with executa so that it outlives the rolled-back attempt below; without it the
        // error would be about a missing table and not about the permission. It vanishes with the
        // connection at the end of the round.
        c.executa("CREATE TEMP TABLE contada (LIKE vorna_pcp.inventario_contagem)");
        EXPECT_EQ(
            c.tenta(
                 "CREATE TRIGGER tg AFTER INSERT ON contada REFERENCING NEW TABLE AS novas "
                 "FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada()")
                .erro,
            "permission denied for function vorna_pcp_pkg_inventario.atualiza_contagem_contada")
            << login.nome;
    }
    // The inventory's line of the product made by a first count, the working table made.
    db.exec("SELECT vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910401); "
            "CALL vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    Conexao restrito(db.conninfoAs("restrito"));
    // The transaction is opened by hand because the count and the look at its effect have to share
    // it. With tenta, the count would be undone before the working table could be read.
    restrito.executa("BEGIN");
    const Conexao::Resultado conta =
        restrito.executa("SELECT vorna_pcp_pkg_coleta.conta_caixa(154, 1, 910402)");
    ASSERT_TRUE(conta.ok) << conta.erro;
    // Reads the line of the box just counted, 910402, in the same transaction, where the
    // uncommitted count is visible. The box counted during the preparation is 910401, so this 1
    // can come only from the login's own count.
    EXPECT_EQ(restrito
                  .executa("SELECT volume_contagem FROM vorna_pcp.temp_contagem_endereco_pallet "
                           "WHERE id_inventario = 154 AND numero_contagem = 1 AND id_lote_entrada = 910402")
                  .valor,
              "1");
    // Undoes the count made above; tenta is not there to do it.
    restrito.executa("ROLLBACK");
}

TEST_F(Acesso, TheIntegrationRegistryIsWrittenOnlyWhereTheLibraryWritesIt) {
    struct Caso {
        const char* sql;
        // Indexed like kLogins, so a new or moved login has to change in both places and in the
        // loop bound below.
        bool permitido[3]; // operador, consulta, restrito
    };
    // Rights on this registry go by column: the name, address and user can be read, but a query
    // that includes senha is refused, and SELECT * includes it. In the same way, ultima_mensagem
    // of integracao_recurso can be updated where stored_procedure cannot. Since an attempt counts
    // as permitted only if it touches a row, the tables behind the permitted updates must not be
    // empty.
    const Caso casos[] = {
        {"SELECT nome, url, usuario FROM vorna_mat.integracao_api", {true, true, true}},
        {"SELECT senha FROM vorna_mat.integracao_api", {false, false, false}},
        {"SELECT * FROM vorna_mat.integracao_api", {false, false, false}},
        {"SELECT vorna_mat.senha_integracao_api('MorvelinWebhooks')", {true, false, true}},
        {"UPDATE vorna_mat.integracao_api SET url = 'https://outro.example/'", {false, false, false}},
        {"INSERT INTO vorna_mat.integracao_api (id_integracao_api, nome) VALUES (99, 'X')",
         {false, false, false}},
        {"UPDATE vorna_mat.integracao_recurso SET stored_procedure = 'public.outra'", {false, false, false}},
        {"UPDATE vorna_mat.integracao_recurso SET ultima_mensagem = ultima_mensagem", {true, false, true}},
        {"INSERT INTO vorna_mat.integracao_log (id_integracao_log, id_integracao_recurso) "
         "SELECT 99999, min(id_integracao_recurso) FROM vorna_mat.integracao_recurso",
         {true, false, true}},
        {"UPDATE vorna_mat.integracao_log SET situacao = situacao", {true, false, true}},
        {"DELETE FROM vorna_mat.integracao_log", {false, false, false}},
        {"UPDATE vorna_ven.produto SET descricao = descricao", {false, false, false}},
        {"UPDATE vorna_mat.almoxarifado SET codigo_empresa = 1", {false, false, false}},
        {"SELECT setval('vorna_pcp.sq_inventario', 1)", {false, false, false}},
    };
    for (int i = 0; i < 3; ++i) {
        Conexao c(db.conninfoAs(kLogins[i].nome));
        for (const Caso& caso : casos) {
            const Conexao::Resultado r = c.tenta(caso.sql);
            // The third condition is for the function that returns the password: an answer of null
            // counts as a refusal, just like an error. The fixture sets a password for that
            // integration, so a permitted login gets a value.
            const bool permitido = r.ok && r.linhas > 0 && r.valor != "<null>";
            EXPECT_EQ(texto(permitido), texto(caso.permitido[i]))
                << kLogins[i].nome << " " << caso.sql << ": " << r.erro;
        }
    }
}

TEST_F(Acesso, TheCurrentCompanyCannotBeSetAroundItsCheck) {
    Conexao restrito(db.conninfoAs("restrito"));
    // Any session may set a custom parameter like this one, so the call itself succeeds and the
    // check is expected when the company is read. The false keeps the value for the session and
    // not just for one transaction, which is why the same connection and executa are used all
    // through this test.
    restrito.executa("SELECT set_config('vorna.empresa', '2', false)");
    EXPECT_EQ(restrito.executa("SELECT vorna_pkg_vorna.get_empresa()").erro,
              "Usuário RESTRITO sem permissão para a empresa 2.");
    restrito.executa("SELECT set_config('vorna.empresa', '1 or true', false)");
    // A value that is not a plain number must fail as well. Its message is not compared.
    EXPECT_FALSE(restrito.executa("SELECT vorna_pkg_vorna.get_empresa()").ok);
    restrito.executa("CALL vorna_pkg_vorna.set_empresa(1)");
    // Setting the company through the routine works, and the values forced in before leave no
    // trace on the session.
    EXPECT_EQ(restrito.executa("SELECT vorna_pkg_vorna.get_empresa()").valor, "1");
    // Every company, for this user, is company 1 alone.
    restrito.executa("CALL vorna_pkg_vorna.set_empresa(0)");
    // The fixture creates inventories 9002, 9004 and 9006 in a warehouse of company 2, so a count
    // of 0 means that rows are hidden from this login and not that there are none.
    EXPECT_EQ(restrito
                  .executa("SELECT count(*) FROM vorna_pcp.inventario i JOIN vorna_mat.almoxarifado a "
                           "USING (codigo_almoxarifado) WHERE a.codigo_empresa = 2")
                  .valor,
              "0");
}

TEST_F(Acesso, WrongRolePasswordsAreAnsweredOneAtATimeAfterASecond) {
    // Stores a salted hash, as the check expects. executa runs outside a transaction block here,
    // so the row is committed and the other two connections can see it.
    admin.executa(
        "INSERT INTO vorna.papel_senha VALUES ('vorna_user', public.crypt('certa', public.gen_salt('bf')))");
    // Two connections are needed because one can run a single statement at a time. The second
    // belongs to the thread until the join.
    Conexao a(db.conninfoAs("operador"));
    Conexao b(db.conninfoAs("operador"));
    // Two wrong guesses from two connections at once take two seconds, not one.
    const auto inicio = std::chrono::steady_clock::now();
    std::thread outra(
        [&] { EXPECT_EQ(b.executa("SELECT vorna.senha_papel_confere('errada2')").valor, "f"); });
    EXPECT_EQ(a.executa("SELECT vorna.senha_papel_confere('errada1')").valor, "f");
    outra.join();
    // The clock is read after the join, so both answers are in. Delays served one after the other
    // take about 2000 ms and overlapping ones about 1000 ms; the limit of 1900 ms tells them apart
    // with a little slack.
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1900));
    // The right password is still accepted after the wrong guesses, so they do not lock the role.
    EXPECT_EQ(a.executa("SELECT vorna.senha_papel_confere('certa')").valor, "t");
}

} // namespace
