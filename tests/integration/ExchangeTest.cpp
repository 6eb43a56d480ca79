/*
 * Runs whole exchanges of TConexao against an HTTPS server inside the test process and a database
 * of the test's own. A test queues a reply with answer(), sends with exchange() or RequestJson,
 * and then compares three views: what the caller got, what the server received, and the rows in
 * vorna_mat.integracao_log. The address and credentials come from the API's row in the database,
 * so tests change that row to alter the target. The reply must be queued before the exchange that
 * is to receive it.
 */
#include "integration/Webhooks_API_Conn.h"
#include "integration/Webhooks_API_Inventario.h"
#include "platform/db/Database.h"
#include "tests/support/ApiDeTeste.h"
#include "tests/support/TestDatabase.h"
#include "tools/refapi/SelfSigned.h"

#include "tests/support/Network.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using integration::Json;
using testing_support::TestDatabase;

// The server is started with this pair. SetUp writes the user name into the database as a literal
// of its own, so a change here has to be made there as well.
const char* const ApiUser = "integracao";
const char* const ApiPassword = "s3nha-de-teste";
// The exact text raised for a reply that lacks the expected shape. Tests compare it whole, both as
// the error and as part of the log.
const QString ForaDoPadrao =
    "Atenção Json fora do padrão esperado pelo Morvelin ERP! Campos esperados: status e "
    "message, por favor verifique!";

// A certificate nobody trusts, shared by every test of the binary.
struct Certificates {
    fs::path dir;
    Certificates() {
        // mkdtemp replaces the X's in place with a unique ending, so it needs a writable string
        // and not a path or a literal.
        std::string tmpl = (fs::temp_directory_path() / "vorna-integration-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        refapi::writePem(refapi::makeSelfSigned({"127.0.0.1"}), dir / "other.pem", dir / "other.key");
    }
    ~Certificates() { fs::remove_all(dir); }
    static const Certificates& get() {
        // Built on first use and destroyed at program exit, when the destructor removes the
        // directory. Tests that do not ask for it create no files.
        static Certificates certificates;
        return certificates;
    }
};

// When an error is raised, result stays empty, as the assignment never takes place. A status of -1
// means that the exchange wrote none.
struct Outcome {
    QString result;
    QString error; // message of the failure raised, empty when none
    int status = -1;
};

// A fresh host database with Data_Base open on it, and the reference API over HTTPS in-process.
class IntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Started first, because its address and its certificate are needed further down.
        server = std::make_unique<testing_support::ApiDeTeste>(ApiPassword, ApiUser, true);

        dataBase.setParams(parametros());
        dataBase.open();

        // Credentials stored with blanks around them: the registry's values are trimmed.
        database.exec("UPDATE vorna_mat.integracao_api SET usuario = ' integracao ', senha = ' " +
                      std::string(ApiPassword) + " ' WHERE nome = 'MorvelinWebhooks'");
        setUrl(server->url());

        // The server's certificate is self-made, so it has to be named as trusted for the TLS
        // handshake to succeed.
        settings.caFile = QString::fromStdString(server->certificado().string());
        settings.connectTimeout = std::chrono::seconds(2);
        // Short limits, so that a lost reply ends a test in seconds. Tests of slow replies set
        // their own.
        settings.totalTimeout = std::chrono::seconds(5);
    }

    // Shared by dataBase and by the TConexao objects, so the module under test and the checks look
    // at the same database.
    QStringList parametros() const { return {"SERVER NAME=" + QString::fromStdString(database.conninfo())}; }

    void setUrl(const std::string& url) {
        database.exec("UPDATE vorna_mat.integracao_api SET url = '" + url +
                      "' WHERE nome = 'MorvelinWebhooks'");
    }

    // A new TConexao per call means that nothing is carried over in memory; what links two
    // exchanges is the database. Only core::Error is turned into an Outcome, and any other
    // exception fails the test. The log's identifier follows metodo: with "D" there and operacao
    // left at "I", the row is marked EXCLUSÃO.
    Outcome exchange(const QString& chave, const QString& retorno = "N", const QString& metodo = "I",
                     const QString& operacao = "I") {
        TConexao conexao(parametros(), settings);
        Outcome out;
        try {
            out.result = conexao.RequestJson("MorvelinWebhooks", operacao, "inventario", chave,
                                             document(chave), out.status, metodo, retorno);
        } catch (const core::Error& e) {
            out.error = e.message();
        }
        return out;
    }

    // Says "insert" whatever the method of the exchange, and needs a numeric key, since
    // RetornaHeadJson raises an error on other text.
    static Json document(const QString& chave) {
        return TConexao::RetornaHeadJson("Inventario", "insert", chave);
    }

    // Returns one value from the newest matching row. The column may be any SQL expression, which
    // the tests on large replies use for octet_length and md5.
    std::string log(const std::string& column, const std::string& where) const {
        return database.scalar("SELECT " + column + " FROM vorna_mat.integracao_log WHERE " + where +
                               " ORDER BY id_integracao_log DESC LIMIT 1");
    }
    std::string lastLog(const std::string& column, const std::string& chave) const {
        return log(column, "chave = '" + chave + "'");
    }
    int logCount(const std::string& where = "true") const {
        return std::stoi(database.scalar("SELECT count(*) FROM vorna_mat.integracao_log WHERE " + where));
    }
    // Row 1 of the resource table is the one that these exchanges stamp with their last message.
    std::string recurso(const std::string& column) const {
        return database.scalar("SELECT " + column +
                               " FROM vorna_mat.integracao_recurso WHERE id_integracao_recurso = 1");
    }

    // Queues one reply. With nothing queued the server answers by itself: it accepts a good
    // request with "OK" and refuses bad credentials with a 401.
    void answer(int status, const std::string& body, std::chrono::milliseconds delay = {}) {
        server->pushAnswer({status, body, "application/json", delay});
    }

    // Declared first and so destroyed last, after dataBase has closed its connection to it.
    TestDatabase database;
    db::Database dataBase{"Data_Base"};
    std::unique_ptr<testing_support::ApiDeTeste> server;
    IntegracaoSettings settings;
};

// The cases sit on the edges of the ranges: 414 is still the client's and 415 unknown, 511 is
// still the server's and 512 unknown. Any status outside 2xx leaves the row to be resolved (1).
TEST_F(IntegrationTest, StatusesAreClassifiedInTheLog) {
    struct Case {
        int status;
        const char* situacao;
        const char* ultima;
        int resolve;
    } cases[] = {
        {200, "Integração Concluida", "Integração OK", 0},
        {201, "Integração Concluida", "Integração OK", 0},
        {299, "Integração Concluida", "Integração OK", 0},
        {301, "Integração Pendente (Cliente)", "Integração com pendências", 1},
        {404, "Integração Pendente (Cliente)", "Integração com pendências", 1},
        {414, "Integração Pendente (Cliente)", "Integração com pendências", 1},
        {415, "ERRO DESCONHECIDO", "Integração com pendências", 1},
        {422, "ERRO DESCONHECIDO", "Integração com pendências", 1},
        {499, "ERRO DESCONHECIDO", "Integração com pendências", 1},
        {500, "Integração Pendente (Servidor)", "Integração com pendências", 1},
        {511, "Integração Pendente (Servidor)", "Integração com pendências", 1},
        {512, "ERRO DESCONHECIDO", "Integração com pendências", 1},
        {599, "ERRO DESCONHECIDO", "Integração com pendências", 1},
    };
    // A key of its own for each case: with a shared one, a later exchange would resolve the
    // pending row of the case before and change what is checked.
    int key = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const bool ok = c.status < 300;
        const std::string body =
            ok ? R"({"status":"OK","message":"recebido"})"
               : R"({"status":"Erro","message":"falha )" + std::to_string(c.status) + "\"}";
        answer(c.status, body);
        const std::string chave = std::to_string(++key);
        Outcome out = exchange(QString::fromStdString(chave));

        // Error statuses come back as the server's body, nothing raised.
        EXPECT_EQ(out.error, "");
        // With retorno "N" an accepted reply is reduced to its status word, while a refusal comes
        // back as the complete body so that the caller can show it.
        EXPECT_EQ(out.result.toStdString(), ok ? "OK" : body);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(lastLog("situacao", chave), c.situacao);
        EXPECT_EQ(lastLog("resolve_integracao", chave), std::to_string(c.resolve));
        EXPECT_EQ(lastLog("identificador", chave), "INCLUSÃO");
        EXPECT_EQ(lastLog("json_envio", chave), document(QString::fromStdString(chave)).dump());
        EXPECT_EQ(lastLog("json_retorno", chave), body);
        EXPECT_EQ(lastLog("mensagem_retorno", chave), body);
        EXPECT_EQ(lastLog("id_resolve_integracao", chave), "<null>");
        EXPECT_EQ(recurso("ultima_mensagem"), c.ultima);
        EXPECT_EQ(logCount("chave = '" + chave + "'"), 1);
    }
}

TEST_F(IntegrationTest, RequestCarriesTheDocumentHeadersAndCredentials) {
    Outcome out = exchange("7");
    ASSERT_EQ(out.result, "OK") << out.error.toStdString();
    // A copy of what had arrived by now. Later requests do not appear in it, so it is fetched
    // again below.
    auto received = server->received();
    ASSERT_EQ(received.size(), 1u);
    const auto& r = received[0];
    EXPECT_TRUE(r.tls);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/inventario");
    EXPECT_EQ(r.body, R"({"documento":"Inventario","operacao":"insert","id_integracao":7})");
    EXPECT_TRUE(r.authorized);
    EXPECT_EQ(r.user, ApiUser);
    auto header = [&](const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (strcasecmp(k.c_str(), name.c_str()) == 0)
                return v;
        return std::string("<none>");
    };
    EXPECT_EQ(header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");

    // U and D choose PUT and DELETE, both with the body.
    exchange("7", "N", "U", "U");
    exchange("7", "N", "D", "D");
    received = server->received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1].method, "PUT");
    EXPECT_EQ(received[2].method, "DELETE");
    // Equal to the first body because document() does not depend on the method, so the DELETE
    // carries its body unchanged.
    EXPECT_EQ(received[2].body, received[0].body);
    EXPECT_EQ(lastLog("identificador", "7"), "EXCLUSÃO");
}

TEST_F(IntegrationTest, RepliesOutOfShapeAreLoggedAndRaised) {
    // An empty reply leaves nothing to store, so this error document takes its place in both log
    // columns. A reply with text keeps that text in json_retorno, and the explanation goes to
    // mensagem_retorno.
    const std::string erro = TConexao::JsonErro(ForaDoPadrao).toStdString();
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string retorno;
        std::string mensagem;
    } cases[] = {
        {"empty 200", 200, "", erro, erro},
        {"204", 204, "", erro, erro},
        {"text", 200, "aceito", "aceito", ForaDoPadrao.toStdString()},
    };
    int key = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string chave = std::to_string(++key);
        answer(c.status, c.body);
        Outcome out = exchange(QString::fromStdString(chave));
        // These replies carry a 2xx status, yet the caller gets an error: an HTTP success alone is
        // not taken as acceptance.
        EXPECT_EQ(out.error, ForaDoPadrao);
        EXPECT_EQ(lastLog("situacao", chave), "Integração Pendente (Cliente)"); // logged as 404
        EXPECT_EQ(lastLog("json_retorno", chave), c.retorno);
        EXPECT_EQ(lastLog("mensagem_retorno", chave), c.mensagem);
        EXPECT_EQ(logCount("chave = '" + chave + "'"), 1);
    }
}

TEST_F(IntegrationTest, MensagemKeyIsReadAsMessage) {
    answer(200, R"({"status":"OK","mensagem":"ok","detalhe":{"mensagem":"x"}})");
    // "S" asks for the whole text instead of the status word, which makes the renamed member
    // visible.
    Outcome full = exchange("301", "S");
    EXPECT_EQ(full.result, R"({"status":"OK","message":"ok","detalhe":{"mensagem":"x"}})"); // first one only
    EXPECT_EQ(lastLog("situacao", "301"), "Integração Concluida");

    answer(200, R"({"status":"OK","mensagem":"ok"})");
    EXPECT_EQ(exchange("302").result, "OK");

    // The word inside a value is enough for the shape check.
    answer(200, R"({"status":"OK","texto":"message"})");
    EXPECT_EQ(exchange("303").result, "OK");

    // Without a "status" member the text itself is the result.
    answer(200, R"({"resultado":{"status":"OK"},"message":"m"})");
    EXPECT_EQ(exchange("304").result, R"({"resultado":{"status":"OK"},"message":"m"})");
}

// The API can refuse a document inside a 200 reply, through a status word other than OK. The HTTP
// exchange is logged first as concluded, and the refusal then gets a row of its own.
TEST_F(IntegrationTest, RefusedDocumentIsRaisedWithTheRepliesMessageAfterTwoLogRows) {
    answer(200, R"({"status":"Erro","message":"Produto 123 desconhecido"})");
    Outcome out = exchange("400");
    EXPECT_EQ(out.error, "Produto 123 desconhecido");
    ASSERT_EQ(logCount("chave = '400'"), 2);
    // Both rows have the same key, so the first is found by its situation. lastLog gives the
    // second, as it takes the highest id.
    const std::string first = log("id_integracao_log", "chave = '400' AND situacao = 'Integração Concluida'");
    const std::string second = lastLog("id_integracao_log", "400");
    // The first row is done (a 2xx reply): nothing is left for the second to resolve.
    EXPECT_EQ(log("resolve_integracao", "id_integracao_log = " + first), "0");
    EXPECT_EQ(log("id_resolve_integracao", "id_integracao_log = " + first), "<null>");
    EXPECT_GT(std::stoll(second), std::stoll(first));
    // The second row is what stays open for someone to act on, and it holds the refusal as an
    // error document.
    EXPECT_EQ(lastLog("situacao", "400"), "Integração Pendente (Cliente)");
    EXPECT_EQ(lastLog("json_retorno", "400"), TConexao::JsonErro("Produto 123 desconhecido").toStdString());
    EXPECT_EQ(lastLog("resolve_integracao", "400"), "1");
}

TEST_F(IntegrationTest, ClientErrorsReturnTheServersBody) {
    // A real 401: the registry holds a wrong password.
    database.exec("UPDATE vorna_mat.integracao_api SET senha = 'errada' WHERE nome = 'MorvelinWebhooks'");
    // No reply is queued, so the server really checks the credentials and its own 401 comes back.
    Outcome denied = exchange("501");
    EXPECT_EQ(denied.error, "");
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.result, R"({"status":"Erro","message":"Usuário ou senha inválidos"})");
    EXPECT_EQ(lastLog("situacao", "501"), "Integração Pendente (Cliente)");

    // A body of blanks counts as empty. The caller then gets an error document made from the
    // status, "403 : Permissão negada", and the log stores the same text.
    answer(403, "  ");
    Outcome forbidden = exchange("502");
    EXPECT_EQ(forbidden.error, "");
    EXPECT_EQ(forbidden.result, TConexao::JsonErro("403 : Permissão negada"));
    EXPECT_EQ(lastLog("json_retorno", "502"), forbidden.result.toStdString());
}

// Callers compare the result with "OK". A server that sends this very word along with an error
// status must not be taken for one that accepted.
TEST_F(IntegrationTest, OnlyAnAcceptedExchangeReadsAsOK) {
    for (int status : {301, 404, 500}) {
        SCOPED_TRACE(status);
        answer(status, "OK");
        // 301, 404 and 500 give the keys 701, 704 and 700, which are distinct, so no row resolves
        // another.
        const std::string chave = std::to_string(700 + status % 100);
        Outcome out = exchange(QString::fromStdString(chave));
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.status, status);
        EXPECT_NE(out.result, "OK");
        EXPECT_EQ(lastLog("resolve_integracao", chave), "1");
    }
}

// A reply past the limit is read and logged only up to it, and the log says so. Cut, an accepted
// reply is a failure; a refusal is returned cut.
TEST_F(IntegrationTest, LargeRepliesAreCutAtTheLimit) {
    const std::size_t limite = settings.maxReplyBytes;
    // The notice below spells the limit out as 4194304, so the test stops here if the default ever
    // changes.
    ASSERT_EQ(limite, std::size_t(4) << 20);
    // The text around the letters takes 28 bytes, so the reply is just past the limit and loses
    // its closing quote and brace when cut.
    const std::string grande = R"({"status":"OK","message":")" + std::string(limite, 'a') + R"("})";
    const QString aviso =
        QStringLiteral("A resposta da API MorvelinWebhooks passou de 4194304 bytes: somente os "
                       "primeiros 4194304 bytes foram lidos e gravados no log.");

    answer(200, grande);
    Outcome aceito = exchange("801");
    EXPECT_EQ(aceito.error, aviso);
    // octet_length counts bytes, as the limit does; length would count characters.
    EXPECT_EQ(lastLog("octet_length(json_retorno)", "801"), std::to_string(limite));
    EXPECT_EQ(lastLog("left(json_retorno, 15)", "801"), R"({"status":"OK",)");
    // Cut, it may have been accepted: the log says its outcome is unknown.
    EXPECT_EQ(lastLog("mensagem_retorno", "801"), (TConexao::ResultadoDesconhecido + aviso).toStdString());
    EXPECT_EQ(lastLog("situacao", "801"), "Integração Pendente (Cliente)");
    EXPECT_EQ(lastLog("resolve_integracao", "801"), "1");

    answer(500, grande);
    Outcome recusado = exchange("802");
    EXPECT_EQ(recusado.error, "");
    EXPECT_EQ(recusado.status, 500);
    // A refusal needs no parsing to be understood, so its cut text is returned without an error.
    // The log has the notice without the prefix about an unknown outcome, as a 500 is a clear
    // refusal.
    EXPECT_EQ(std::size_t(recusado.result.toUtf8().size()), limite);
    EXPECT_EQ(lastLog("octet_length(json_retorno)", "802"), std::to_string(limite));
    EXPECT_EQ(lastLog("mensagem_retorno", "802"), aviso.toStdString());
    EXPECT_EQ(lastLog("situacao", "802"), "Integração Pendente (Servidor)");

    // Within the limit nothing changes.
    answer(200, R"({"status":"OK","message":")" + std::string(limite - 100, 'a') + R"("})");
    EXPECT_EQ(exchange("803").result, "OK");
}

TEST_F(IntegrationTest, TransportFailuresAreLoggedAndRaised) {
    // Connection refused.
    setUrl("https://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/api");
    Outcome refused = exchange("601");
    // The clerk reads Portuguese; libcurl's own text is kept in the log for support.
    EXPECT_TRUE(refused.error.startsWith("Não foi possível conectar à API de integração"))
        << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains("o servidor recusou a conexão (não está online)"));
    // The library's English wording must not reach the user's message. The same word is looked for
    // in mensagem_retorno below, where it must be present.
    EXPECT_FALSE(refused.error.contains("connect", Qt::CaseSensitive)) << refused.error.toStdString();
    EXPECT_EQ(lastLog("situacao", "601"), "Conexão Recusada (Servidor não está online)");
    // The code passed to JsonErro replaces its default and is stored as a string, like the 404.
    EXPECT_EQ(lastLog("json_retorno", "601"), TConexao::JsonErro(refused.error, 10061).toStdString());
    EXPECT_NE(lastLog("json_retorno", "601").find(R"("errorCode":"10061")"), std::string::npos);
    EXPECT_NE(lastLog("mensagem_retorno", "601").find("connect"), std::string::npos)
        << lastLog("mensagem_retorno", "601");
    // A failed connection also stamps the resource, with a text different from the one for an
    // answered refusal.
    EXPECT_EQ(recurso("ultima_mensagem"), "Não Houve Integração");

    // A certificate the module does not trust: nothing reaches the server.
    setUrl(server->httpsUrl() + "/api");
    settings.caFile = QString::fromStdString((Certificates::get().dir / "other.pem").string());
    Outcome untrusted = exchange("602");
    EXPECT_FALSE(untrusted.error.isEmpty());
    EXPECT_EQ(lastLog("situacao", "602"), "Integração Pendente (Cliente)");
    // The handshake fails before the request is written, so neither the document nor the
    // credentials leave the program.
    EXPECT_TRUE(server->received().empty());

    // A slow answer ends with the time-out.
    settings.caFile = QString::fromStdString(server->certificado().string());
    settings.totalTimeout = std::chrono::milliseconds(500);
    answer(200, R"({"status":"OK","message":"tarde"})", std::chrono::seconds(3));
    Outcome late = exchange("603");
    EXPECT_TRUE(late.error.contains("não respondeu no tempo limite")) << late.error.toStdString();
    EXPECT_EQ(lastLog("situacao", "603"), "Integração Pendente (Cliente)");

    // Credentials never travel over plain HTTP by default.
    setUrl("http://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/api");
    Outcome plain = exchange("604");
    // Nothing listens on that port, yet the message speaks of HTTPS and not of a refused
    // connection, so the scheme is checked before connecting.
    EXPECT_TRUE(plain.error.contains("HTTPS")) << plain.error.toStdString();
    EXPECT_EQ(lastLog("situacao", "604"), "Integração Pendente (Cliente)");
}

TEST_F(IntegrationTest, TimeoutStaysWithinTheServersIdleTransactionLimit) {
    // A setting on the database holds for sessions opened afterwards. The exchange below opens its
    // own and so works under the one-second limit.
    database.exec("ALTER DATABASE " + database.name() + " SET idle_in_transaction_session_timeout = '1s'");
    settings.totalTimeout = std::chrono::seconds(30);
    answer(200, R"({"status":"OK","message":"tarde"})", std::chrono::seconds(3));
    const auto start = std::chrono::steady_clock::now();
    Outcome late = exchange("650");
    // The configured 30 seconds would allow the reply at 3 seconds to arrive. Ending sooner shows
    // that the time-out was lowered to fit the server's limit, and the failure can still be
    // logged.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(late.error.isEmpty());
    EXPECT_EQ(lastLog("situacao", "650"), "Integração Pendente (Cliente)");
}

TEST_F(IntegrationTest, TrailingSlashOfTheBaseAddress) {
    for (const char* suffix : {"/api", "/api/", "/api//"}) {
        // Earlier requests are dropped so that the single entry found below belongs to this
        // address.
        server->clearReceived();
        setUrl(server->httpsUrl() + suffix);
        answer(200, R"({"status":"OK","message":"ok"})");
        exchange("700");
        auto received = server->received();
        ASSERT_EQ(received.size(), 1u) << suffix;
        // One slash at the end is absorbed when the resource name is joined on. A second one is
        // kept, so "/api//" leads to "/api//inventario".
        EXPECT_EQ(received[0].path, std::string(suffix) == "/api//" ? "/api//inventario" : "/api/inventario");
    }
}

TEST_F(IntegrationTest, UnregisteredApiSendsAndLogsNothing) {
    const int before = logCount();
    TConexao conexao(parametros(), settings);
    // A marker value: finding 55 afterwards shows that RequestJson left the caller's status alone
    // because no request took place.
    int status = 55;
    QString result =
        conexao.RequestJson("OutraApi", "I", "inventario", "800", document("800"), status, "I", "N");
    // A missing address is returned as an error document and not raised, unlike a failed
    // connection.
    EXPECT_EQ(result, TConexao::JsonErro("URL API não informado."));
    EXPECT_EQ(status, 55);

    // A blanked address is no address, as a null one.
    for (const char* url : {"NULL", "''", "'   '"}) {
        SCOPED_TRACE(url);
        database.exec(std::string("UPDATE vorna_mat.integracao_api SET url = ") + url +
                      " WHERE nome = 'MorvelinWebhooks'");
        result = conexao.RequestJson("MorvelinWebhooks", "I", "inventario", "800", document("800"), status,
                                     "I", "N");
        EXPECT_EQ(result, TConexao::JsonErro("URL API não informado."));
        EXPECT_FALSE(conexao.RecursoHabilitado("MorvelinWebhooks", "Inventario"));
        // Without an address the service name falls back to the resource name that was asked for.
        EXPECT_EQ(conexao.RetornaNomeServico("MorvelinWebhooks", "Inventario"), "Inventario");
    }

    EXPECT_TRUE(server->received().empty());
    EXPECT_EQ(logCount(), before);
}

TEST_F(IntegrationTest, OnlyTheLatestExchangeOfAKeyStaysPending) {
    // Clears the stamp, so that whatever is found in the resource afterwards was written by the
    // exchange that follows.
    database.exec(
        "UPDATE vorna_mat.integracao_recurso SET ponteiro_integracao = NULL, ultima_mensagem = NULL "
        "WHERE id_integracao_recurso = 1");
    answer(500, R"({"status":"Erro","message":"indisponível"})");
    exchange("900");
    EXPECT_EQ(recurso("ultima_mensagem"), "Integração com pendências");
    // Nothing was pending for key 900, so this failure stamps the resource with both a message and
    // a pointer.
    EXPECT_NE(recurso("ponteiro_integracao"), "<null>");

    // Later exchanges that resolve a pending row leave the resource alone.
    database.exec(
        "UPDATE vorna_mat.integracao_recurso SET ponteiro_integracao = NULL, ultima_mensagem = 'marca' "
        "WHERE id_integracao_recurso = 1");
    // Three more failures of the same key and operation. Each finds the previous row pending and
    // resolves it, so the 'marca' text and the null pointer written above must survive all three.
    answer(500, R"({"status":"Erro","message":"indisponível"})");
    exchange("900");
    answer(422, R"({"status":"Erro","message":"inválido"})");
    exchange("900");
    answer(503, R"({"status":"Erro","message":"indisponível"})");
    exchange("900");
    EXPECT_EQ(recurso("ultima_mensagem"), "marca");
    EXPECT_EQ(recurso("ponteiro_integracao"), "<null>");
    // Another key and another operation are separate.
    answer(500, R"({"status":"Erro","message":"indisponível"})");
    exchange("901");
    answer(500, R"({"status":"Erro","message":"indisponível"})");
    // The third argument is the method, so this goes in the log as EXCLUSÃO. It is a different
    // operation on the same key and leaves the pending INCLUSÃO row alone.
    exchange("900", "N", "D");

    EXPECT_EQ(logCount("chave = '900' AND identificador = 'INCLUSÃO'"), 4);
    EXPECT_EQ(logCount("chave = '900' AND identificador = 'INCLUSÃO' AND resolve_integracao = 1"), 1);
    // The four rows form a chain: each resolved one points to the very next row of its key and
    // operation. Four rows have three such links, and the newest is the one still open.
    EXPECT_EQ(database.scalar(
                  "SELECT count(*) FROM vorna_mat.integracao_log l WHERE chave = '900' AND "
                  "identificador = 'INCLUSÃO' AND resolve_integracao = 0 AND id_resolve_integracao = "
                  "(SELECT min(n.id_integracao_log) FROM vorna_mat.integracao_log n WHERE n.chave = "
                  "'900' AND n.identificador = 'INCLUSÃO' AND n.id_integracao_log > l.id_integracao_log)"),
              "3");
    // The open row is that of the 503. Had the 422 before it stayed open, the situation would be
    // unknown instead of the server's.
    EXPECT_EQ(log("situacao", "chave = '900' AND resolve_integracao = 1 AND identificador = 'INCLUSÃO'"),
              "Integração Pendente (Servidor)");
    EXPECT_EQ(logCount("chave = '900' AND identificador = 'EXCLUSÃO' AND resolve_integracao = 1"), 1);
    // Only the exchanges that found nothing pending (901, then the first EXCLUSÃO) stamped the resource.
    EXPECT_EQ(recurso("ultima_mensagem"), "Integração com pendências");
}

// Replies that would crash or freeze the program are refused or shown cut; the log keeps them whole.
TEST_F(IntegrationTest, RepliesTooDeepRepeatedOrWithNulAreOutOfPattern) {
    // 200,000 nested arrays: a parser that recurses once per level would run out of stack on this.
    const std::string profundo =
        R"({"status":"Erro","message":)" + std::string(200'000, '[') + std::string(200'000, ']') + "}";
    // The zero byte is added as a single character, since a literal converted from a C string
    // would end at it.
    const std::string nul = std::string(R"({"status":"OK","message":"a)") + '\0' + R"(b"})";
    struct Case {
        const char* chave;
        std::string body;
        // A fragment expected in the technical detail and in the log, while the user's message is
        // the same for the three cases.
        const char* motivo;
        std::string logado;
    } cases[] = {
        {"901", profundo, "níveis de aninhamento", profundo},
        {"902", R"({"status":"Erro","status":"OK","message":"m"})", "aparece mais de uma vez",
         R"({"status":"Erro","status":"OK","message":"m"})"},
        {"903", nul, "NUL", R"({"status":"OK","message":"a\u0000b"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chave);
        answer(200, c.body);
        // RequestJson is called directly and not through exchange(), because the technical detail
        // of the error and UltimoDestino() are checked too.
        TConexao conexao(parametros(), settings);
        int status = 0;
        QString erro, detalhe;
        try {
            conexao.RequestJson("MorvelinWebhooks", "I", "inventario", c.chave, document(c.chave), status,
                                "I", "N");
        } catch (const core::Error& e) {
            erro = e.message();
            detalhe = e.technicalDetail();
        }
        EXPECT_EQ(erro, ForaDoPadrao);
        EXPECT_TRUE(detalhe.contains(QString::fromUtf8(c.motivo))) << detalhe.toStdString();
        // The API answered 200: it took the document, which is to be compensated.
        EXPECT_EQ(conexao.UltimoDestino(), TConexao::Destino::AceitoForaDoPadrao);
        EXPECT_EQ(lastLog("situacao", c.chave), "Integração Pendente (Cliente)");
        EXPECT_EQ(logCount(std::string("chave = '") + c.chave + "'"), 1);
        // Comparing digests keeps a 400 kB text out of the failure output. The $x$ quoting lets
        // the body stand in the SQL with its quotes and backslashes unescaped.
        EXPECT_EQ(lastLog("md5(json_retorno)", c.chave),
                  database.scalar("SELECT md5($x$" + c.logado + "$x$)"));
        EXPECT_NE(lastLog("mensagem_retorno", c.chave).find(c.motivo), std::string::npos);
    }

    // A refusal with a NUL is returned and logged whole, the NUL written out.
    answer(500, nul);
    Outcome recusado = exchange("904");
    EXPECT_EQ(recusado.result.toStdString(), R"({"status":"OK","message":"a\u0000b"})");
    EXPECT_EQ(lastLog("json_retorno", "904"), R"({"status":"OK","message":"a\u0000b"})");
}

// A refusal's text reaches the user cut and with its control characters written out; the log
// and the technical detail keep it whole.
TEST_F(IntegrationTest, AHugeRefusalIsShownCutAndLoggedWhole) {
    // The sequences are JSON escapes in a raw string, so the reply has them spelled out and they
    // turn into real control characters when parsed. At 3.5 million characters the reply stays
    // under the 4194304-byte limit and is not cut on arrival.
    const std::string texto = R"(\u001b[31mfalha\r\n)" + std::string(3'500'000, 'x');
    answer(200, R"({"status":"Erro","message":")" + texto + R"("})");
    TConexao conexao(parametros(), settings);
    int status = 0;
    QString erro, detalhe;
    try {
        conexao.RequestJson("MorvelinWebhooks", "I", "inventario", "905", document("905"), status, "I", "N");
    } catch (const core::Error& e) {
        erro = e.message();
        detalhe = e.technicalDetail();
    }
    // The API answered "Erro", which is a clear refusal, so nothing needs compensating even though
    // the HTTP status was 200.
    EXPECT_EQ(conexao.UltimoDestino(), TConexao::Destino::NaoAceito);
    EXPECT_TRUE(erro.startsWith("\\x1B[31mfalha\\r\\nxxx")) << erro.left(40).toStdString();
    EXPECT_LE(erro.size(), 501);
    // The 12 are the decoded start: the escape character, "[31m", "falha", and the two line-end
    // characters.
    EXPECT_EQ(detalhe.size(), 3'500'000 + 12);
    // Here the escapes count as written: 28 characters of JSON before the text, 19 for its start
    // and 2 to close make 49. The situation picks the first of the refusal's two rows, the one
    // with the API's own reply.
    EXPECT_EQ(log("length(json_retorno)", "chave = '905' AND situacao = 'Integração Concluida'"),
              std::to_string(3'500'000 + 49));
}

// A time-out after the request went out leaves the outcome unknown: the log says so, and the
// inventory's document counts as possibly live.
TEST_F(IntegrationTest, ATimedOutExchangeMayHaveBeenAccepted) {
    // Half a second against a reply after two: the request has gone out in full when the wait
    // ends, so the API may still act on it.
    settings.totalTimeout = std::chrono::milliseconds(500);
    answer(200, R"({"status":"OK","message":"tarde"})", std::chrono::seconds(2));
    TConexao conexao(parametros(), settings);
    int status = 0;
    EXPECT_THROW(
        conexao.RequestJson("MorvelinWebhooks", "I", "inventario", "906", document("906"), status, "I", "N"),
        core::Error);
    EXPECT_EQ(conexao.UltimoDestino(), TConexao::Destino::Desconhecido);
    EXPECT_EQ(lastLog("situacao", "906"), "Integração Pendente (Cliente)");
    // A position of 1 means that the message begins with the warning text, and not merely that it
    // holds it somewhere.
    EXPECT_EQ(lastLog("position('" + TConexao::ResultadoDesconhecido.toStdString() + "' in mensagem_retorno)",
                      "906"),
              "1");

    // Refused outright: nothing was taken.
    setUrl("https://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/api");
    // A connection of its own, so that the outcome read below can only be this exchange's.
    TConexao recusada(parametros(), settings);
    EXPECT_THROW(
        recusada.RequestJson("MorvelinWebhooks", "I", "inventario", "907", document("907"), status, "I", "N"),
        core::Error);
    EXPECT_EQ(recusada.UltimoDestino(), TConexao::Destino::NaoAceito);
}

TEST_F(IntegrationTest, NoSecretReachesTheLog) {
    // Two paths that write to the log are covered, an error reply and a failed connection, since
    // each composes its text differently.
    answer(500, R"({"status":"Erro","message":"x"})");
    exchange("950");
    setUrl("https://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/api");
    exchange("951");
    // The row is cast to text as a whole, so a column added later is searched too. The header name
    // is matched in any case, the password exactly as it is.
    EXPECT_EQ(database.scalar("SELECT count(*) FROM vorna_mat.integracao_log l WHERE l::text LIKE '%" +
                              std::string(ApiPassword) + "%' OR l::text ILIKE '%authorization%'"),
              "0");
}

} // namespace
