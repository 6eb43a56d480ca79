/*
 * Runs Post_Inventario of TInventario end to end: the fixture starts an HTTPS test server, opens a
 * test database whose registry points at that server, and lets tests post inventories by id. A
 * call goes from rows in the database to a JSON document, then to the server, and the outcome
 * comes back as a string and as a row in vorna_mat.integracao_log. Tests therefore check up to
 * three places: the returned text, the requests the server received, and the log table. SetUp has
 * to finish before a post, since the registry entry, the certificate path and the open connection
 * all come from it.
 */
#include "integration/Webhooks_API_Inventario.h"
#include "platform/db/Database.h"
#include "tests/support/ApiDeTeste.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;
using integration::Json;
using testing_support::TestDatabase;

// The reference API over HTTPS and a fresh host database whose registry points at it.
class PostInventarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<testing_support::ApiDeTeste>("outra-senha", "integracao", true);
        dir = server->pasta();

        // The parameters have to be set before open(), which uses them to reach the test database.
        dataBase.setParams(parametros());
        dataBase.open();
        // Needs both the running server and the database: it writes the server into the registry
        // that a post consults. Tests that change the url or remove the resource later edit these
        // rows.
        server->registra(database);
        // The client checks the HTTPS connection against the test server's own certificate, so the
        // server has to be created before this path can be read.
        settings.caFile = QString::fromStdString(server->certificado().string());
        // Short limits make a post to an unresponsive server fail within seconds rather than hang
        // the test run.
        settings.connectTimeout = std::chrono::seconds(2);
        settings.totalTimeout = std::chrono::seconds(5);
    }
    // Stops the server while the database and the other members still exist; they are destroyed
    // only after TearDown.
    void TearDown() override { server.reset(); }

    // A one-entry list whose value is itself a conninfo string with its own equals signs, of the
    // form "SERVER NAME=dbname=x". Only the first equals sign separates the key from the value.
    QStringList parametros() const { return {"SERVER NAME=" + QString::fromStdString(database.conninfo())}; }

    // Builds a new TInventario for each call, so successive posts in a test share nothing but the
    // database, the server and the settings. "I" posts an insert and "D" a delete.
    QString post(const QString& id, const QString& operacao = "I") {
        TInventario inventario(parametros(), settings);
        return inventario.Post_Inventario(id, operacao, "N");
    }

    // Gives a JSON null when nothing was received. Callers assert "OK" first, because asking a
    // null for its item array throws.
    Json lastDocument() const {
        auto received = server->received();
        if (received.empty())
            return nullptr;
        return Json::parse(received.back().body);
    }

    // Inventory 9001 in warehouse 1: product 1 never counted, product 2 with three labels of 10.5, 11 and 12
    // kg (quantities 2, 5 and 7), product 6 (counted in units) with two labels.
    void createCountedInventory() const {
        database.exec(R"(
            INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao)
            VALUES (9001, '2025-02-03 04:05:06', 1, 2);
            INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto)
            VALUES (90011, 9001, 1), (90012, 9001, 2), (90016, 9001, 6);
            INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, peso, quantidade)
            VALUES (900001, 2, 1, 10.5, 2), (900002, 2, 1, 11, 5), (900003, 2, 1, 12, 7),
                   (900004, 6, 1, 1.25, 9), (900005, 6, 1, 2, 9);
            INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto,
                                                       numero_contagem, id_lote_entrada)
            VALUES (9000001, 90012, 1, 900001), (9000002, 90012, 1, 900002), (9000003, 90012, 1, 900003),
                   (9000004, 90016, 1, 900004), (9000005, 90016, 1, 900005);
        )");
    }

    // Members are destroyed in reverse order, so dataBase, declared after database, goes before
    // the database it is connected to.
    fs::path dir;
    TestDatabase database;
    db::Database dataBase{"Data_Base"};
    std::unique_ptr<testing_support::ApiDeTeste> server;
    IntegracaoSettings settings;
};

TEST_F(PostInventarioTest, DemoInventoryIsPostedAndLogged) {
    ASSERT_EQ(post("1"), "OK");

    auto received = server->received();
    // A fatal assertion, because the checks below index received[0] and would read past the end of
    // an empty list.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/api/inventario");
    EXPECT_TRUE(received[0].authorized);

    const Json doc = Json::parse(received[0].body);
    // Parsing and dumping without indentation must give back the same bytes, so extra whitespace
    // or another number format in the body fails here.
    EXPECT_EQ(received[0].body, doc.dump()); // compact
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items())
        keys.push_back(k);
    // The order matters as well as the names. It is not alphabetical, so the check relies on Json
    // keeping keys in the order they arrive.
    EXPECT_EQ(keys, (std::vector<std::string>{"documento", "operacao", "id_integracao", "dados"}));
    EXPECT_EQ(doc["documento"], "Inventario");
    EXPECT_EQ(doc["operacao"], "insert");
    EXPECT_EQ(doc["id_integracao"], 1);
    EXPECT_EQ(doc["dados"]["codigo_empresa"], 1);
    EXPECT_EQ(doc["dados"]["documento"], 1);
    EXPECT_TRUE(std::regex_match(doc["dados"]["data"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    ASSERT_EQ(doc["dados"]["itens"].size(), 4u);
    for (const auto& item : doc["dados"]["itens"]) {
        std::vector<std::string> itemKeys;
        for (const auto& [k, v] : item.items())
            itemKeys.push_back(k);
        EXPECT_EQ(itemKeys, (std::vector<std::string>{"codigo_produto", "quantidade", "peso"}));
        EXPECT_TRUE(item["codigo_produto"].is_string());
    }
    // The document was kept by the server for a user to see.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "store"), fs::directory_iterator{}), 1);

    // Takes the newest row for the key, as the log may already hold older ones for the same
    // inventory.
    EXPECT_EQ(database.scalar("SELECT identificador || ' ' || situacao FROM vorna_mat.integracao_log "
                              "WHERE chave = '1' ORDER BY id_integracao_log DESC LIMIT 1"),
              "INCLUSÃO Integração Concluida");
    EXPECT_EQ(database.scalar("SELECT json_envio FROM vorna_mat.integracao_log WHERE chave = '1' "
                              "ORDER BY id_integracao_log DESC LIMIT 1"),
              received[0].body);
}

// The demo's log row (inventory 3, posted on its finalization) is what the library writes when it
// posts that inventory: the same document, an answer of the same shape, the same situation.
TEST_F(PostInventarioTest, DemoLogRowIsWhatThePostingWrites) {
    // Joins the compared columns into one string, so two rows match only if all of them agree. The
    // last part is a boolean: whether the returned message equals the returned JSON. The condition
    // is appended at the end, so it may carry its own ORDER BY and LIMIT.
    const auto linha = [&](const std::string& onde) {
        return database.scalar("SELECT identificador || '|' || chave || '|' || situacao || '|' || "
                               "resolve_integracao || '|' || (mensagem_retorno = json_retorno) "
                               "FROM vorna_mat.integracao_log WHERE " +
                               onde);
    };
    const std::string semeado = database.scalar("SELECT json_envio FROM vorna_mat.integracao_log "
                                                "WHERE id_integracao_log = 1");
    const Json resposta = Json::parse(database.scalar("SELECT json_retorno FROM vorna_mat.integracao_log "
                                                      "WHERE id_integracao_log = 1"));
    ASSERT_EQ(post("3"), "OK");
    auto received = server->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(semeado, received[0].body);
    const std::string ultima = "chave = '3' ORDER BY id_integracao_log DESC LIMIT 1";
    EXPECT_EQ(linha("id_integracao_log = 1"), linha(ultima));
    const Json recebida =
        Json::parse(database.scalar("SELECT json_retorno FROM vorna_mat.integracao_log WHERE " + ultima));
    // Only the number of fields and the status are compared, since the message holds a file name
    // with a number that differs between postings.
    EXPECT_EQ(resposta.size(), recebida.size());
    EXPECT_EQ(resposta.at("status"), recebida.at("status"));
    EXPECT_TRUE(
        std::regex_match(resposta.at("message").get<std::string>(),
                         std::regex(R"(Documento recebido \(\d+_inventario_POST_Inventario_3\.json\))")))
        << resposta.dump();
}

TEST_F(PostInventarioTest, ItemsCountLabelsAndSumWeights) {
    createCountedInventory();
    ASSERT_EQ(post("9001"), "OK");
    Json dados = lastDocument()["dados"];
    // Within a company the products come in the database's order.
    auto& itens = dados["itens"].get_ref<Json::array_t&>();
    // Sorts in place through the reference, so the dump below sees the new order. Codes compare as
    // text, which matches numeric order here because all have six digits.
    std::sort(itens.begin(), itens.end(),
              [](const Json& a, const Json& b) { return a["codigo_produto"] < b["codigo_produto"]; });
    // Quantity is the number of labels, not the sum of their quantidade: product 2 gives 3, not 2
    // + 5 + 7 = 14, and its weight is 10.5 + 11 + 12 = 33.5. Product 6 gives 2 labels and 1.25 + 2
    // = 3.25. The uncounted product stays in the list with zeros, written as 0 rather than 0.0.
    EXPECT_EQ(dados.dump(), R"({"codigo_empresa":1,"documento":9001,"data":"2025-02-03 04:05:06","itens":[)"
                            R"({"codigo_produto":"100101","quantidade":0,"peso":0},)"
                            R"({"codigo_produto":"100102","quantidade":3,"peso":33.5},)"
                            R"({"codigo_produto":"200202","quantidade":2,"peso":3.25}]})");
}

// Each count is a full recount: the document carries the boxes of the last released count only.
TEST_F(PostInventarioTest, ItemsTakeTheLastReleasedCountOnly) {
    createCountedInventory();
    // Releases counts 1 and 2, then recounts product 2 with labels 900001 and 900003 only, leaving
    // out the 11 kg one.
    database.exec(R"(
        INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario,
                                                           numero_contagem_liberada)
        VALUES (90011, 9001, 1), (90012, 9001, 2);
        INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto,
                                                   numero_contagem, id_lote_entrada)
        VALUES (9000011, 90012, 2, 900001), (9000012, 90012, 2, 900003);
    )");
    ASSERT_EQ(post("9001"), "OK");
    Json dados = lastDocument()["dados"];
    auto& itens = dados["itens"].get_ref<Json::array_t&>();
    std::sort(itens.begin(), itens.end(),
              [](const Json& a, const Json& b) { return a["codigo_produto"] < b["codigo_produto"]; });
    // Product 2 now has 10.5 + 12 = 22.5 kg in two labels. Product 6 was counted only in count 1,
    // so it falls to zero instead of keeping its earlier result.
    EXPECT_EQ(dados["itens"].dump(), R"([{"codigo_produto":"100101","quantidade":0,"peso":0},)"
                                     R"({"codigo_produto":"100102","quantidade":2,"peso":22.5},)"
                                     R"({"codigo_produto":"200202","quantidade":0,"peso":0}])");
}

// The undo is another POST to the same API; only the operacao field in the body tells it from the
// insert. The log keeps both as separate rows, in posting order.
TEST_F(PostInventarioTest, UndoPostsTheSameShapeAsDelete) {
    createCountedInventory();
    ASSERT_EQ(post("9001", "I"), "OK");
    ASSERT_EQ(post("9001", "D"), "OK");
    auto received = server->received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(Json::parse(received[1].body)["operacao"], "delete");
    EXPECT_EQ(database.scalar("SELECT string_agg(identificador, ',' ORDER BY id_integracao_log) "
                              "FROM vorna_mat.integracao_log WHERE chave = '9001'"),
              "INCLUSÃO,EXCLUSÃO");
}

// A restarted server numbers on from the documents already in its store, writing over none.
TEST_F(PostInventarioTest, RestartedServerKeepsTheStoredDocuments) {
    createCountedInventory();
    ASSERT_EQ(post("9001", "I"), "OK");
    server->reinicia();
    // The registry still holds the address from before the restart, so it is pointed at the
    // current one before the next post.
    database.exec("UPDATE vorna_mat.integracao_api SET url = '" + server->httpsUrl() +
                  "/api/' WHERE nome = 'MorvelinWebhooks'");
    ASSERT_EQ(post("9001", "D"), "OK");
    std::vector<std::string> nomes;
    for (const auto& arquivo : fs::directory_iterator(dir / "store"))
        nomes.push_back(arquivo.path().filename().string().substr(0, 7));
    // Directory iteration has no defined order, so the prefixes, six digits and an underscore, are
    // sorted before comparing.
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"000001_", "000002_"}));
}

TEST_F(PostInventarioTest, FailuresBecomeTheResult) {
    EXPECT_EQ(post("abc"), "Inventário não localizado, Verifique!");
    EXPECT_EQ(post("123456"), "Inventário não localizado, Verifique!");
    EXPECT_EQ(post("10"), "Inventário não possui item(s), Verifique!"); // demo inventory without lines
    // Checked before the answers are queued below, as those posts do reach the server.
    EXPECT_TRUE(server->received().empty());

    // An HTTP 200 can still be a refusal: when the status is "Erro", the result is just the
    // message text.
    server->pushAnswer({200, R"({"status":"Erro","message":"Empresa não integrada"})"});
    EXPECT_EQ(post("1"), "Empresa não integrada");

    // With HTTP 500 the result is the whole response body, not the message inside it.
    server->pushAnswer({500, R"({"status":"Erro","message":"fora do ar"})"});
    EXPECT_EQ(post("1"), R"({"status":"Erro","message":"fora do ar"})");
}

TEST_F(PostInventarioTest, ResourceNotEnabledPostsNothing) {
    const std::string before = database.scalar("SELECT count(*) FROM vorna_mat.integracao_log");
    database.exec("UPDATE vorna_mat.integracao_api SET url = NULL WHERE nome = 'MorvelinWebhooks'");
    EXPECT_EQ(post("1"), "OK");
    // Second way of being disabled: the resource row is gone. Emptying the log first lets the
    // final count of 0 show that this post wrote no row.
    database.exec("DELETE FROM vorna_mat.integracao_log; DELETE FROM vorna_mat.integracao_recurso "
                  "WHERE nome_recurso = 'Inventario'");
    EXPECT_EQ(post("1"), "OK");
    EXPECT_TRUE(server->received().empty());
    EXPECT_EQ(database.scalar("SELECT count(*) FROM vorna_mat.integracao_log"), "0");
    EXPECT_NE(before, "");
}

TEST_F(PostInventarioTest, ConnectionFailureIsRaised) {
    // Constructed outside EXPECT_THROW, so the constructor itself must not fail on a database that
    // does not exist. The error has to come out of Post_Inventario as an exception, unlike the
    // problems that are returned as text.
    TInventario inventario({"SERVER NAME=dbname=nao_existe_vorna"}, settings);
    EXPECT_THROW(inventario.Post_Inventario("1", "I", "N"), std::exception);
    EXPECT_TRUE(server->received().empty());
}

} // namespace
