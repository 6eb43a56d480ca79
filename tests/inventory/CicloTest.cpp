// Life cycle on the detail screen: start, finalize, undo, against the host routines and the
// reference integration API.
#include "InventarioFixture.h"

#include "host/U_Erro.h"
#include "inventory/AbreFechamento.h"
#include "inventory/FechamentoContagem.h"
#include "inventory/FechamentoProduto.h"
#include "inventory/PostagemInventario.h"
#include "inventory/U_FechamentoContagemInventario.h"
#include "inventory/U_FechamentoInventarioProduto.h"
#include "inventory/U_RelFechamentoContagemInventario.h"
#include "tests/support/ApiDeTeste.h"
#include "tests/support/Network.h"
#include "tests/support/PgProxy.h"
#include "tests/support/Sessao.h"
#include "tools/refapi/RefApiServer.h"
#include "tools/refapi/SelfSigned.h"

#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString kPrefixo = QStringLiteral("Erro ao comunicar com o WebHooks \r");

// Demo inventory 100 (company 1, warehouse 20, by product): pernil (8), picanha (1), hamburger (6).
constexpr int kInventario = 100;

class CicloFixture : public InventarioFixture {
public:
    void SetUp() override {
        InventarioFixture::SetUp();
        api_ = std::make_unique<testing_support::ApiDeTeste>("senha-do-teste");
        api_->registra(test_);
        api_->confia();
        setenv("VORNA_API_TIMEOUT_MS", "3000", 1);
        setenv("VORNA_API_CONNECT_TIMEOUT_MS", "2000", 1);
        // The integration module opens its own connection from the library's parameters.
        module_->Database1->setParams(
            {QStringLiteral("SERVER NAME=") + QString::fromStdString(test_.conninfo())});
    }
    void TearDown() override {
        InventarioFixture::TearDown();
        api_.reset();
        unsetenv("VORNA_API_TIMEOUT_MS");
        unsetenv("VORNA_API_CONNECT_TIMEOUT_MS");
    }

    void apontaApi(const std::string& url) {
        test_.exec("UPDATE vorna_mat.integracao_api SET url = '" + url +
                   "', senha = 'senha-do-teste' WHERE nome = 'MorvelinWebhooks'");
    }

    // Balance (quantity/weight) of a product of warehouse 20.
    std::string saldo(int produto) {
        return scalar("select quantidade::numeric(12,2) || '/' || peso::numeric(12,2) from "
                      "vorna_pcp_pkg_inventario.saldo_estoque(20, " +
                      std::to_string(produto) + ")");
    }
    std::string saldos() { return saldo(8) + " " + saldo(1) + " " + saldo(6); }
    std::string situacao(int id = kInventario) {
        return scalar("select situacao from vorna_pcp.inventario where id_inventario = " +
                      std::to_string(id));
    }
    int lancamentos(int id = kInventario) {
        return std::stoi(scalar("select count(*) from vorna_pcp.lancamento_estoque where id_inventario = " +
                                std::to_string(id)));
    }
    std::string contagens() {
        return scalar(
            "select count(*) from vorna_pcp.inventario_contagem c join vorna_pcp.inventario_produto p "
            "using (id_inventario_produto) where p.id_inventario = 100");
    }
    // The exchanges logged for inventory 100: "identificador:situacao:resolve" in order.
    std::string log() {
        return scalar(
            "select coalesce(string_agg(identificador || ':' || situacao || ':' || resolve_integracao, ' | ' "
            "order by id_integracao_log), '') from vorna_mat.integracao_log where chave = '100'");
    }
    std::vector<ordered_json> documentos() {
        std::vector<ordered_json> out;
        for (const auto& r : api_->received())
            if (r.answeredStatus == 200)
                out.push_back(ordered_json::parse(r.body, nullptr, false));
        return out;
    }

    void clica(QAbstractButton* b) {
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Starts inventory 100 on the screen and counts, as the readers do, 4 of the 5 pernil boxes and
    // every picanha box; no hamburger box.
    void iniciaEConta() {
        vaiPara(kInventario);
        altera([&](TF_InventarioDetalhe& d) {
            dialogs_->answer(ui::Button::Yes);
            clica(d.b_inicia);
            EXPECT_EQ(ultimaMensagem(), QStringLiteral("Processo de inventário ativado!"));
        });
        ASSERT_EQ(situacao(), "1");
        for (int caixa : {900101, 900102, 900103, 900104, 900111, 900112, 900113, 900114})
            test_.exec("select vorna_pcp_pkg_coleta.conta_caixa(100, 1, " + std::to_string(caixa) + ")");
    }

    // Finalizes inventory 100 from its detail screen, answering Yes.
    void finaliza(const std::function<void(TF_InventarioDetalhe&)>& depois = {}) {
        vaiPara(kInventario);
        altera([&](TF_InventarioDetalhe& d) {
            dialogs_->answer(ui::Button::Yes);
            clica(d.b_finaliza);
            if (depois)
                depois(d);
        });
    }

    std::unique_ptr<testing_support::ApiDeTeste> api_;
};

// The counted stock of inventory 100: 4 pernil boxes, 4 picanha boxes, no hamburger.
std::string contado(CicloFixture& f) {
    return f.scalar(
        "select string_agg(q, ' ' order by o) from (select 1 o, count(*)::numeric(12,2) || '/' || "
        "sum(peso)::numeric(12,2) q from vorna_pcp.lote_entrada where id_lote_entrada between 900101 and "
        "900104 union all select 2, count(*)::numeric(12,2) || '/' || sum(peso)::numeric(12,2) from "
        "vorna_pcp.lote_entrada where id_lote_entrada between 900111 and 900114 union all select 3, "
        "'0.00/0.00') x");
}

} // namespace

TEST_F(CicloFixture, StartFinalizeUndoAndUndoTheStartReturnTheExactBalance) {
    const std::string antes = saldos();
    iniciaEConta();
    EXPECT_EQ(scalar("select count(*) || ':' || max(numero_contagem_liberada) from "
                     "vorna_pcp.controle_contagem_inventario where id_inventario = 100"),
              "1:1");
    EXPECT_NE(scalar("select data_inicio_contagem from vorna_pcp.inventario where id_inventario = 100"),
              "<null>");

    // 1 -> 2: stock set to the count, document posted, success told after the commit.
    finaliza([&](TF_InventarioDetalhe& d) {
        EXPECT_EQ(
            ultimaMensagem(),
            QStringLiteral("Finalizado com sucesso o processo de Contagem de estoque para este Inventário!"));
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado"));
        EXPECT_TRUE(d.b_desfaz_finaliza->isEnabled());
    });
    EXPECT_EQ(situacao(), "2");
    EXPECT_EQ(saldos(), contado(*this));
    EXPECT_EQ(lancamentos(), 2); // pernil and hamburger differ; picanha does not
    auto docs = documentos();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].at("documento"), "Inventario");
    EXPECT_EQ(docs[0].at("operacao"), "insert");
    EXPECT_EQ(docs[0].at("id_integracao"), 100);
    EXPECT_EQ(docs[0].at("dados").at("documento"), 100);
    EXPECT_EQ(docs[0].at("dados").at("itens").size(), 3u);
    EXPECT_EQ(log(), "INCLUSÃO:Integração Concluida:0");

    // 2 -> 1: postings removed, the same document posted as a delete.
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_desfaz_finaliza);
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Desfeito com sucesso o processo de Finalização de Contagem de "
                                 "estoque para este Inventário!"));
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(saldos(), antes);
    EXPECT_EQ(lancamentos(), 0);
    docs = documentos();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1].at("operacao"), "delete");
    EXPECT_EQ(docs[1].at("dados"), docs[0].at("dados"));
    EXPECT_EQ(scalar("select data_fim_contagem from vorna_pcp.inventario where id_inventario = 100"),
              "<null>");

    // 1 -> 0 is refused while counts exist, then allowed.
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Não é possível desativar inventário. Existem leituras realizadas."));
    });
    EXPECT_EQ(situacao(), "1");
    test_.exec("delete from vorna_pcp.inventario_contagem c using vorna_pcp.inventario_produto p where "
               "p.id_inventario_produto = c.id_inventario_produto and p.id_inventario = 100");
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Pendente"));
    });
    EXPECT_EQ(situacao(), "0");
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.controle_contagem_inventario where id_inventario = 100"),
              "0");
    EXPECT_EQ(scalar("select data_inicio_contagem from vorna_pcp.inventario where id_inventario = 100"),
              "<null>");
}

// Each refusal: its message, and nothing stored.
TEST_F(CicloFixture, RefusalsTellWhyAndChangeNothing) {
    struct Caso {
        const char* nome;
        int inventario;
        std::string preparo;
        QToolButton* TF_InventarioDetalhe::*botao;
        std::vector<ui::Button> respostas;
        QString mensagem;
    };
    const std::vector<Caso> casos{
        {"start without lines",
         10,
         "",
         &TF_InventarioDetalhe::b_inicia,
         {},
         QStringLiteral(
             "Não existem endereço lançados para inciar a Contagem!\rCadastre os itens do inventário "
             "primeiro!")},
        {"start with today's base date",
         4,
         "update vorna_pcp.inventario set data_base_estoque = current_date where "
         "id_inventario = 4",
         &TF_InventarioDetalhe::b_inicia,
         {},
         QStringLiteral(
             "Atenção! A Data Base do Estoque precisa ser ao menos uma dia anterior à data de início da "
             "contagem.\rData Base Informada: ") +
             QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) +
             QStringLiteral("\rData Base máxima permitida: ") +
             QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"))},
        {"finalize with tomorrow's base date",
         2,
         "update vorna_pcp.inventario set data_base_estoque = current_date + 1 "
         "where id_inventario = 2",
         &TF_InventarioDetalhe::b_finaliza,
         {},
         QStringLiteral(
             "Atenção! Não é possível finalizar o Inventário pois a Data Base do Estoque é maior que ") +
             QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(".")},
        {"finalize without counts, answering No",
         kInventario,
         "update vorna_pcp.inventario set situacao = 1 where id_inventario = 100",
         &TF_InventarioDetalhe::b_finaliza,
         {ui::Button::No},
         QStringLiteral("Não foi executada nenhuma leitura de etiqueta. Deseja prosseguir?")},
        {"undo a start after one reading",
         kInventario,
         "update vorna_pcp.inventario set situacao = 1 where id_inventario = 100; select "
         "vorna_pcp_pkg_coleta.registra_leitura(100, 1, '2000000900111')",
         &TF_InventarioDetalhe::b_inicia,
         {ui::Button::Yes},
         QStringLiteral("Não é possível desativar inventário. Existem leituras realizadas.")},
        {"undo with a later inventory",
         1,
         "",
         &TF_InventarioDetalhe::b_desfaz_finaliza,
         {},
         QStringLiteral(
             "Não é possível desfazer operação. Existem inventários posteriores neste almoxarifado")},
        {"undo with a later label",
         11,
         "insert into vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, "
         "data_etiqueta, data_producao, peso) select 900199, 5, 13, localtimestamp(0), "
         "date_trunc('day', data_fim_contagem), 20 from vorna_pcp.inventario where id_inventario = 11",
         &TF_InventarioDetalhe::b_desfaz_finaliza,
         {},
         QStringLiteral(
             "Não é possível desfazer operação. Existem etiquetas registradas posteriores à data de "
             "finalização do inventário.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (!c.preparo.empty())
            test_.exec(c.preparo);
        const std::string antes =
            scalar("select situacao || coalesce(data_inicio_contagem::text, '-') || "
                   "coalesce(data_fim_contagem::text, '-') from vorna_pcp.inventario where "
                   "id_inventario = " +
                   std::to_string(c.inventario));
        const std::string postagens = std::to_string(lancamentos(c.inventario));
        vaiPara(c.inventario);
        altera([&](TF_InventarioDetalhe& d) {
            for (ui::Button b : c.respostas)
                dialogs_->answer(b);
            dialogs_->clear();
            clica(d.*c.botao);
            if (c.mensagem.isEmpty()) {
                ASSERT_FALSE(dialogs_->modals().empty());
                EXPECT_EQ(dialogs_->modals().back().objectName,
                          QStringLiteral("F_FechamentoContagemInventario"));
            } else {
                EXPECT_EQ(ultimaMensagem(), c.mensagem);
            }
        });
        EXPECT_EQ(
            scalar("select situacao || coalesce(data_inicio_contagem::text, '-') || "
                   "coalesce(data_fim_contagem::text, '-') from vorna_pcp.inventario where id_inventario = " +
                   std::to_string(c.inventario)),
            antes);
        EXPECT_EQ(std::to_string(lancamentos(c.inventario)), postagens);
    }
    EXPECT_TRUE(api_->received().empty());
}

// Every way the posting can fail during a finalization: the save is rolled back whole (header,
// stock, lines), one message with the WebHooks prefix, and the log tells what happened.
TEST_F(CicloFixture, FaultDuringThePostingRollsTheFinalizationBack) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        QString motivo; // part of the message after the prefix
        std::string log;
    };
    const int fechada = testing_support::freeLoopbackPort();
    const fs::path& dir_ = api_->pasta();
    refapi::writePem(refapi::makeSelfSigned({"127.0.0.1"}), dir_ / "outra.pem", dir_ / "outra.key");
    const std::vector<Caso> casos{
        {"non-OK status",
         [&] {
             api_->pushAnswer({200, R"({"status":"ERRO","message":"Produto 400401 sem cadastro no ERP"})"});
         },
         QStringLiteral("Produto 400401 sem cadastro no ERP"),
         // the reply is logged as received, then the refusal as pending
         "INCLUSÃO:Integração Concluida:0 | INCLUSÃO:Integração Pendente (Cliente):1"},
        {"server error",
         [&] {
             api_->pushAnswer({503, R"({"status":"ERRO","message":"Manutenção"})"});
         },
         QStringLiteral("Manutenção"), "INCLUSÃO:Integração Pendente (Servidor):1"},
        {"connection refused", [&] { apontaApi("https://127.0.0.1:" + std::to_string(fechada) + "/api/"); },
         QStringLiteral("o servidor recusou a conexão (não está online)"),
         "INCLUSÃO:Conexão Recusada (Servidor não está online):1"},
        {"time-out",
         [&] {
             api_->pushAnswer({200, R"({"status":"OK","message":"tarde"})", "application/json", 5s});
         },
         QStringLiteral("não respondeu no tempo limite"), "INCLUSÃO:Integração Pendente (Cliente):1"},
        {"untrusted certificate", [&] { setenv("VORNA_API_CA_FILE", (dir_ / "outra.pem").c_str(), 1); },
         QStringLiteral("o certificado do servidor não é confiável"),
         "INCLUSÃO:Integração Pendente (Cliente):1"},
    };
    iniciaEConta();
    const std::string antes = saldos();
    const std::string linhas = contagens();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        test_.exec("delete from vorna_mat.integracao_log where chave = '100'");
        api_->registra(test_);
        api_->confia();
        c.prepara();
        dialogs_->clear();
        finaliza([&](TF_InventarioDetalhe& d) {
            ASSERT_EQ(dialogs_->messages().size(), 2u); // the question, then the error
            EXPECT_TRUE(ultimaMensagem().startsWith(kPrefixo)) << ultimaMensagem().toStdString();
            EXPECT_TRUE(ultimaMensagem().contains(c.motivo)) << ultimaMensagem().toStdString();
            EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
            EXPECT_TRUE(d.b_finaliza->isEnabled());
        });
        EXPECT_EQ(situacao(), "1");
        EXPECT_EQ(scalar("select coalesce(data_fim_contagem::text, '-') from vorna_pcp.inventario where "
                         "id_inventario = 100"),
                  "-");
        EXPECT_EQ(lancamentos(), 0);
        EXPECT_EQ(saldos(), antes);
        EXPECT_EQ(contagens(), linhas);
        EXPECT_EQ(log(), c.log);
        api_->clearAnswers();
    }
}

// The API refuses the connection while a finalization posts: the error dialog gives the clerk the
// Portuguese text, and its technical information keeps libcurl's own.
TEST_F(CicloFixture, RefusedConnectionShowsPortugueseWithLibcurlsTextAsTechnicalInformation) {
    TF_Erro erro;
    const ui::ExceptionHandler anterior =
        ui::setExceptionHandler([&](const std::exception& e) { erro.Translate(e); });
    iniciaEConta();
    const int fechada = testing_support::freeLoopbackPort();
    apontaApi("https://127.0.0.1:" + std::to_string(fechada) + "/api/");
    dialogs_->clear();
    finaliza([&](TF_InventarioDetalhe& d) { EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado")); });
    ui::setExceptionHandler(anterior);
    int mostrados = 0;
    for (const ui::ModalCall& m : dialogs_->modals())
        mostrados += m.objectName == QStringLiteral("F_Erro");
    EXPECT_EQ(mostrados, 1);
    const QString texto = erro.Memo1->toPlainText();
    EXPECT_TRUE(texto.startsWith(QStringLiteral("Erro ao comunicar com o WebHooks"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("o servidor recusou a conexão (não está online)")))
        << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("connect to"), Qt::CaseInsensitive)) << texto.toStdString();
    // libcurl's text: "Failed to connect to 127.0.0.1 port N after 0 ms: Couldn't connect to server"
    const QStringList tecnica = erro.sMensagemTecnica.split(QLatin1Char('\n'));
    ASSERT_EQ(tecnica.size(), 2) << erro.sMensagemTecnica.toStdString();
    EXPECT_TRUE(tecnica[0].startsWith(kPrefixo)) << tecnica[0].toStdString();
    EXPECT_TRUE(tecnica[1].contains(QStringLiteral("127.0.0.1 port %1").arg(fechada)))
        << tecnica[1].toStdString();
    EXPECT_TRUE(tecnica[1].contains(QStringLiteral("Couldn't connect to server")))
        << tecnica[1].toStdString();
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(log(), "INCLUSÃO:Conexão Recusada (Servidor não está online):1");
}

// The API accepted the document, then the connection died before the commit: nothing is stored,
// the API gets the compensating delete, both exchanges are logged, and the user is told.
void perdeConexaoDepoisDoAceite(CicloFixture& f, bool compensacaoRecusada) {
    f.iniciaEConta();
    const std::string antes = f.saldos();
    const int pid = PQbackendPID(f.conn_);
    setenv("VORNA_API_TIMEOUT_MS", "10000", 1);
    f.api_->pushAnswer(
        {200, R"({"status":"OK","message":"Inventário 100 recebido"})", "application/json", 4s});
    if (compensacaoRecusada)
        f.api_->pushAnswer({503, R"({"status":"ERRO","message":"Manutenção"})"});
    // While the screen waits for the reply inside its transaction (longer than anything else it does
    // there), the server ends its session.
    std::atomic<bool> terminado{false};
    std::thread assassino([&] {
        for (int i = 0; i < 500 && !terminado; ++i) {
            std::this_thread::sleep_for(20ms);
            const std::string espera =
                f.test_.scalar("select count(*) from pg_stat_activity where pid = " + std::to_string(pid) +
                               " and state = 'idle in transaction' and state_change < clock_timestamp() - "
                               "interval '1500 ms'");
            if (espera == "1") {
                f.test_.exec("select pg_terminate_backend(" + std::to_string(pid) + ")");
                terminado = true;
            }
        }
    });
    f.finaliza([&](TF_InventarioDetalhe&) {
        const QString m = f.ultimaMensagem();
        if (compensacaoRecusada) {
            EXPECT_TRUE(m.contains(QStringLiteral("Não foi possível anular o documento"))) << m.toStdString();
            EXPECT_TRUE(m.contains(QStringLiteral("A pendência está registrada no log de integração.")));
        } else {
            EXPECT_TRUE(m.contains(QStringLiteral("foi anulado"))) << m.toStdString();
        }
        for (const auto& msg : f.dialogs_->messages())
            EXPECT_FALSE(msg.text.startsWith(QStringLiteral("Finalizado com sucesso")));
    });
    terminado = true;
    assassino.join();
    EXPECT_EQ(f.situacao(), "1");
    EXPECT_EQ(f.lancamentos(), 0);
    EXPECT_EQ(f.saldos(), antes);
    const auto recebidos = f.api_->received();
    ASSERT_EQ(recebidos.size(), 2u);
    const auto insert = ordered_json::parse(recebidos[0].body);
    const auto compensacao = ordered_json::parse(recebidos[1].body);
    EXPECT_EQ(insert.at("operacao"), "insert");
    EXPECT_EQ(compensacao.at("operacao"), "delete");
    EXPECT_EQ(compensacao.at("dados"), insert.at("dados"));
    EXPECT_EQ(f.log(), compensacaoRecusada
                           ? "INCLUSÃO:Integração Concluida:0 | EXCLUSÃO:Integração Pendente "
                             "(Servidor):1"
                           : "INCLUSÃO:Integração Concluida:0 | EXCLUSÃO:Integração Concluida:0");
}

TEST_F(CicloFixture, ConnectionLostAfterTheApiAcceptedIsCompensated) {
    perdeConexaoDepoisDoAceite(*this, false);
}

// The compensation itself refused: the log keeps it pending, and the user is told.
TEST_F(CicloFixture, RefusedCompensationStaysPendingInTheLog) {
    perdeConexaoDepoisDoAceite(*this, true);
}

// A reply nested past the limit is refused before it is read deeply: the host lives on, the
// finalization is rolled back and the document the API took (it answered 200) gets its delete.
TEST_F(CicloFixture, ADeepReplyIsRefusedAndTheTakenDocumentCompensated) {
    iniciaEConta();
    const std::string antes = saldos();
    api_->pushAnswer({200, R"({"status":"Erro","message":)" + std::string(1'000'000, '[') +
                               std::string(1'000'000, ']') + "}"});
    finaliza([&](TF_InventarioDetalhe& d) {
        const QString m = ultimaMensagem();
        EXPECT_TRUE(m.startsWith(kPrefixo + QStringLiteral("Atenção Json fora do padrão")))
            << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("foi anulado (enviado o documento de compensação)")))
            << m.toStdString();
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(lancamentos(), 0);
    EXPECT_EQ(saldos(), antes);
    std::vector<std::string> operacoes;
    for (const auto& doc : documentos())
        operacoes.push_back(doc.at("operacao"));
    EXPECT_EQ(operacoes, (std::vector<std::string>{"insert", "delete"}));
    EXPECT_EQ(log(), "INCLUSÃO:Integração Pendente (Cliente):1 | EXCLUSÃO:Integração Concluida:0");
}

// A refusal of 3.5 MB with terminal controls in it: the dialog gets a short, escaped text; the log
// keeps the reply whole.
TEST_F(CicloFixture, AHugeRefusalIsShownCutAndEscaped) {
    iniciaEConta();
    const std::string corpo = "\x1B[2J\x07Recusado\r\n" + std::string(3'500'000, 'x');
    api_->pushAnswer({422, corpo, "text/plain"});
    finaliza([&](TF_InventarioDetalhe& d) {
        const QString m = ultimaMensagem();
        EXPECT_TRUE(m.startsWith(kPrefixo + QStringLiteral("\\x1B[2J\\x07Recusado\\r\\nxxx")))
            << m.left(80).toStdString();
        EXPECT_LT(m.size(), 600);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(
        scalar("select max(octet_length(json_retorno)) from vorna_mat.integracao_log where chave = '100'"),
        std::to_string(corpo.size()));
}

// The API answered after the time-out: the document may be live there, so the next finalization
// sends its delete before the new insert.
TEST_F(CicloFixture, ATimedOutDocumentIsDeletedBeforeTheNextFinalization) {
    iniciaEConta();
    setenv("VORNA_API_TIMEOUT_MS", "800", 1);
    api_->pushAnswer({200, R"({"status":"OK","message":"recebido tarde"})", "application/json", 2s});
    finaliza([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("não respondeu no tempo limite")))
            << ultimaMensagem().toStdString();
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
    std::this_thread::sleep_for(2s); // the late reply is gone
    setenv("VORNA_API_TIMEOUT_MS", "3000", 1);
    finaliza([&](TF_InventarioDetalhe& d) { EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado")); });
    EXPECT_EQ(situacao(), "2");
    std::vector<std::string> operacoes;
    for (const auto& r : api_->received())
        operacoes.push_back(ordered_json::parse(r.body).at("operacao"));
    EXPECT_EQ(operacoes, (std::vector<std::string>{"insert", "delete", "insert"}));
    EXPECT_EQ(log(), "INCLUSÃO:Integração Pendente (Cliente):0 | EXCLUSÃO:Integração Concluida:0 | "
                     "INCLUSÃO:Integração Concluida:0");
}

// A screen opened before another workstation finalized the inventory cannot finalize it again.
TEST_F(CicloFixture, StaleScreenIsRefusedAndReloaded) {
    iniciaEConta();
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        // The other workstation finalizes meanwhile.
        test_.exec("begin; update vorna_pcp.inventario set situacao = 2, data_fim_contagem = "
                   "localtimestamp(0) where "
                   "id_inventario = 100; call vorna_pcp_pkg_inventario.finalizar_inventario(100, 1); commit");
        clica(d.b_finaliza);
        EXPECT_TRUE(
            ultimaMensagem().startsWith(QStringLiteral("A situação deste inventário foi alterada em outra "
                                                       "estação de trabalho (agora: Finalizado).")));
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado"));
        EXPECT_TRUE(d.b_desfaz_finaliza->isEnabled());
    });
    EXPECT_TRUE(api_->received().empty());
    EXPECT_EQ(lancamentos(), 2);
}

// PROTHEUS refuses after the commit: the header goes back, the adjustment stays, and finalizing
// again replaces it instead of adding a second one.
TEST_F(CicloFixture, RetryAfterProtheusFailureAdjustsOnce) {
    test_.exec("update vorna_mat.integracao_api set url = 'http://protheus.local' where nome = 'PROTHEUS'; "
               "update vorna_mat.protheus_simulacao set falhar = 1, mensagem = 'PROTHEUS fora do ar'");
    iniciaEConta();
    finaliza([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("PROTHEUS fora do ar")))
            << ultimaMensagem().toStdString();
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(saldos(), contado(*this));

    test_.exec("update vorna_mat.protheus_simulacao set falhar = 0");
    finaliza();
    EXPECT_EQ(situacao(), "2");
    EXPECT_EQ(saldos(), contado(*this));
    EXPECT_EQ(lancamentos(), 2);
    EXPECT_EQ(scalar("select string_agg(chave || operacao, ',') from vorna_mat.protheus_chamada"), "100I");
}

// The start's header and the release of count 1 commit together; a failure reaches the user.
TEST_F(CicloFixture, StartIsOneTransaction) {
    test_.exec(
        "create function public.recusa_liberacao() returns trigger language plpgsql as $$ begin raise "
        "exception 'liberação recusada'; end $$; create trigger recusa before insert on "
        "vorna_pcp.controle_contagem_inventario for each row execute function public.recusa_liberacao()");
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("liberação recusada")))
            << ultimaMensagem().toStdString();
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Pendente"));
    });
    EXPECT_EQ(situacao(), "0");
}

// Undoing a start days later is not refused by the base-date window of pending inventories.
TEST_F(CicloFixture, UndoOfAnOldStartIsAllowed) {
    test_.exec("update vorna_pcp.inventario set situacao = 1, data_base_estoque = current_date - 10, "
               "data_inicio_contagem = current_date - 9 where id_inventario = 4");
    lista().selecionaEmpresa(1); // company 1 works with a stock base date
    lista().B_LocalizaClick();
    ASSERT_TRUE(lista().utiliza_data_base);
    ASSERT_TRUE(mt().locate(QStringLiteral("ID_INVENTARIO"), 4));
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Pendente"));
    });
    EXPECT_EQ(situacao(4), "0");
}

// A pending inventory whose base date is days old can still be started: the window holds for edits
// of a pending inventory only.
TEST_F(CicloFixture, StartOfAnOlderPendingInventoryIsAllowed) {
    test_.exec(
        "update vorna_pcp.inventario set data_base_estoque = current_date - 10 where id_inventario = 100");
    lista().selecionaEmpresa(1);
    lista().B_LocalizaClick();
    ASSERT_TRUE(lista().utiliza_data_base);
    ASSERT_TRUE(mt().locate(QStringLiteral("ID_INVENTARIO"), kInventario));
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Processo de inventário ativado!"));
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
}

// After a closing screen the detail screen shows the inventory as stored, even when it no longer
// matches the list's filter, and never another row.
TEST_F(CicloFixture, ReloadStaysOnTheInventoryOutsideTheFilter) {
    vaiPara(6); // started, with bar-code readings: the count closing screen
    altera([&](TF_InventarioDetalhe& d) {
        lista().CkB_Iniciado->setChecked(false);
        test_.exec(
            "update vorna_pcp.inventario set data_base_estoque = date '2020-01-01' where id_inventario = 6");
        clica(d.b_finaliza);
        ASSERT_FALSE(dialogs_->modals().empty());
        EXPECT_EQ(dialogs_->modals().back().objectName, QStringLiteral("F_FechamentoContagemInventario"));
        EXPECT_FALSE(ultimaMensagem().contains(QStringLiteral("não aparece mais na lista")));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.MainTable->field(QStringLiteral("ID_INVENTARIO")).asInteger(), 6);
        EXPECT_EQ(d.dbDTdatabase->text(), QStringLiteral("01/01/2020")); // re-read from the database
        EXPECT_TRUE(d.MainTable->isEditing());
    });
}

// Address, pallet and finalized inventories go to the product closing screen, inventories with
// readings to the count closing screen.
TEST_F(CicloFixture, ClosingScreensOpenThroughTheirSeams) {
    const QString contagem; // the count closing screen itself
    struct Caso {
        int inventario;
        QToolButton* TF_InventarioDetalhe::*botao;
        QString mensagem;
    };
    // The product closing screen is a real screen now: it opens (unscripted, it closes at once).
    for (const int id : {2, 3}) {
        SCOPED_TRACE(id);
        vaiPara(id);
        altera([&](TF_InventarioDetalhe& d) {
            dialogs_->clear();
            clica(id == 2 ? d.b_finaliza : d.SpB_VisualizarFechamento);
            ASSERT_FALSE(dialogs_->modals().empty());
            EXPECT_EQ(dialogs_->modals().back().objectName, QStringLiteral("F_FechamentoInventarioProduto"));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.MainTable->field(QStringLiteral("ID_INVENTARIO")).asInteger(), id);
        });
    }
    const Caso casos[] = {
        {11, &TF_InventarioDetalhe::b_desfaz_finaliza, contagem}, // finalized, with readings
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.inventario);
        vaiPara(c.inventario);
        altera([&](TF_InventarioDetalhe& d) {
            dialogs_->clear();
            clica(d.*c.botao);
            if (c.mensagem.isEmpty()) {
                ASSERT_FALSE(dialogs_->modals().empty());
                EXPECT_EQ(dialogs_->modals().back().objectName,
                          QStringLiteral("F_FechamentoContagemInventario"));
            } else {
                EXPECT_EQ(ultimaMensagem(), c.mensagem);
            }
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.MainTable->field(QStringLiteral("ID_INVENTARIO")).asInteger(), c.inventario);
            EXPECT_TRUE(d.MainTable->isEditing());
        });
    }
}

// The API refuses the undo's document: the undo is rolled back whole and told in the screen's own box.
// The refusal reaches the error dialog, with its technical information, as every failure does.
TEST_F(CicloFixture, UndoRefusedByTheApiIsRolledBack) {
    iniciaEConta();
    finaliza();
    ASSERT_EQ(situacao(), "2");
    const std::string finalizado = saldos();
    api_->pushAnswer({200, R"({"status":"ERRO","message":"Inventário 100 já contabilizado"})"});
    TF_Erro erro;
    const ui::ExceptionHandler anterior =
        ui::setExceptionHandler([&](const std::exception& e) { erro.Translate(e); });
    dialogs_->clear();
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_desfaz_finaliza);
        int mostrados = 0;
        for (const ui::ModalCall& m : dialogs_->modals())
            mostrados += m.objectName == QStringLiteral("F_Erro");
        EXPECT_EQ(mostrados, 1);
        EXPECT_TRUE(erro.Memo1->toPlainText().contains(QStringLiteral("Inventário 100 já contabilizado")))
            << erro.Memo1->toPlainText().toStdString();
        EXPECT_TRUE(erro.sMensagemTecnica.startsWith(kPrefixo));
        EXPECT_TRUE(erro.Copiarinformaestcnicas1->isEnabled());
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado"));
    });
    ui::setExceptionHandler(anterior);
    EXPECT_EQ(situacao(), "2");
    EXPECT_EQ(saldos(), finalizado);
    EXPECT_EQ(lancamentos(), 2);
}

// ---------------------------------------------------------------- two workstations

namespace {

// Another workstation's transition with the host routines, on its own connection: it waits for the
// row while the screen holds it, then changes it when it finds `de`.
std::thread outraEstacao(CicloFixture& f, int de, const std::string& trabalho, std::atomic<bool>& feito) {
    const int pid = PQbackendPID(f.conn_);
    return std::thread([&f, de, trabalho, pid, &feito] {
        // Once the screen has held its transaction open a while (it waits for the API).
        for (int i = 0; i < 500; ++i) {
            std::this_thread::sleep_for(20ms);
            if (f.test_.scalar("select count(*) from pg_stat_activity where pid = " + std::to_string(pid) +
                               " and state = 'idle in transaction' and state_change < clock_timestamp() - "
                               "interval '300 ms'") == "1")
                break;
        }
        PGconn* c = PQconnectdb(f.test_.conninfo().c_str());
        auto exec = [c](const std::string& sql) {
            PGresult* r = PQexec(c, sql.c_str());
            std::string v = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
            PQclear(r);
            return v;
        };
        exec("begin");
        if (exec("select situacao from vorna_pcp.inventario where id_inventario = 100 for update") ==
            std::to_string(de))
            exec(trabalho);
        exec("commit");
        PQfinish(c);
        feito = true;
    });
}

} // namespace

// Workstation A's action is refused slowly by the API while workstation B does the same action
// with success: B's situation and stock survive A's failure, and A is told.
TEST_F(CicloFixture, AFailedActionNeverOverwritesAnotherWorkstations) {
    iniciaEConta();
    // B finalizes while A waits for the refusal of its own finalization.
    api_->pushAnswer({503, R"({"status":"ERRO","message":"Manutenção"})", "application/json", 2s});
    std::atomic<bool> feito{false};
    std::thread b = outraEstacao(*this, 1,
                                 "update vorna_pcp.inventario set situacao = 2, data_fim_contagem = "
                                 "localtimestamp(0) where id_inventario = 100; "
                                 "call vorna_pcp_pkg_inventario.finalizar_inventario(100, 1)",
                                 feito);
    finaliza([&](TF_InventarioDetalhe&) {
        EXPECT_TRUE(ultimaMensagem().startsWith(kPrefixo)) << ultimaMensagem().toStdString();
    });
    b.join();
    ASSERT_TRUE(feito);
    EXPECT_EQ(situacao(), "2");
    EXPECT_EQ(lancamentos(), 2);
    EXPECT_EQ(saldos(), contado(*this));
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) { EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado")); });

    // The same for the undo: B undoes while A's undo is refused.
    api_->clearReceived();
    api_->pushAnswer({503, R"({"status":"ERRO","message":"Manutenção"})", "application/json", 2s});
    feito = false;
    b = outraEstacao(*this, 2,
                     "update vorna_pcp.inventario set situacao = 1, data_fim_contagem = null where "
                     "id_inventario = 100; call vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(100, 1)",
                     feito);
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_desfaz_finaliza);
        EXPECT_TRUE(ultimaMensagem().startsWith(kPrefixo)) << ultimaMensagem().toStdString();
    });
    b.join();
    ASSERT_TRUE(feito);
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(lancamentos(), 0);
    EXPECT_EQ(scalar("select coalesce(data_fim_contagem::text, '-') from vorna_pcp.inventario where "
                     "id_inventario = 100"),
              "-");
}

// B finalized first and still holds the row: A's finalization waits, then finds it finalized and
// says so; nothing of A's is written or posted.
TEST_F(CicloFixture, TheSecondWorkstationIsToldAndShownTheStoredSituation) {
    iniciaEConta();
    PGconn* b = PQconnectdb(test_.conninfo().c_str());
    PQclear(PQexec(b, "begin; update vorna_pcp.inventario set situacao = 2, data_fim_contagem = "
                      "localtimestamp(0) where id_inventario = 100; call "
                      "vorna_pcp_pkg_inventario.finalizar_inventario(100, 1)"));
    std::thread confirma([b] {
        std::this_thread::sleep_for(1s);
        PQclear(PQexec(b, "commit"));
    });
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_finaliza); // the screen still shows "Iniciado"
        EXPECT_TRUE(ultimaMensagem().startsWith(
            QStringLiteral("A situação deste inventário foi alterada em outra estação de trabalho (agora: "
                           "Finalizado).")))
            << ultimaMensagem().toStdString();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado"));
    });
    confirma.join();
    PQfinish(b);
    EXPECT_TRUE(api_->received().empty());
    EXPECT_EQ(lancamentos(), 2);
}

// Another workstation holds the inventory's row: the finalization shows that it waits (busy
// cursor, then a window saying why), gives up after a few seconds with a clear message in the
// error dialog and writes nothing; once the row is free it goes through.
TEST_F(CicloFixture, AWaitForAnotherWorkstationsLockIsShownAndEndsInAClearMessage) {
    iniciaEConta();
    testing_support::Sessao outra(test_);
    outra.exec("begin; select 1 from vorna_pcp.inventario where id_inventario = 100 for update");
    TF_Erro erro;
    const ui::ExceptionHandler anterior =
        ui::setExceptionHandler([&](const std::exception& e) { erro.Translate(e); });
    bool ocupado = false;
    QString janela;
    QTimer espia;
    QObject::connect(&espia, &QTimer::timeout, [&] {
        if (const QCursor* c = QApplication::overrideCursor(); c && c->shape() == Qt::BusyCursor)
            ocupado = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible())
                janela = p->labelText();
    });
    espia.start(100);
    dialogs_->clear();
    finaliza([&](TF_InventarioDetalhe& d) { EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado")); });
    espia.stop();
    ui::setExceptionHandler(anterior);
    EXPECT_TRUE(ocupado);
    EXPECT_TRUE(janela.contains(QStringLiteral("outra estação de trabalho"))) << janela.toStdString();
    int mostrados = 0;
    for (const ui::ModalCall& m : dialogs_->modals())
        mostrados += m.objectName == QStringLiteral("F_Erro");
    EXPECT_EQ(mostrados, 1);
    EXPECT_TRUE(erro.Memo1->toPlainText().startsWith(
        QStringLiteral("O inventário 100 está sendo alterado em outra estação de trabalho.")))
        << erro.Memo1->toPlainText().toStdString();
    EXPECT_TRUE(erro.sMensagemTecnica.contains(QStringLiteral("55P03")))
        << erro.sMensagemTecnica.toStdString();
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(lancamentos(), 0);
    EXPECT_TRUE(api_->received().empty());
    // The screens' session keeps its own lock time-out.
    PGresult* r = PQexec(conn_, "show lock_timeout");
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "0");
    PQclear(r);

    outra.exec("commit");
    finaliza();
    EXPECT_EQ(situacao(), "2");
    EXPECT_EQ(lancamentos(), 2);
}

// Releasing the next count (from either closing) waits a few seconds at most for another
// workstation that holds the inventory, then says so; nothing is released.
TEST_F(CicloFixture, ReleasingTheNextCountWaitsForAnotherWorkstationOnlyAFewSeconds) {
    test_.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    testing_support::Sessao outra(test_);
    outra.exec("begin; select 1 from vorna_pcp.inventario where id_inventario = 100 for update");
    const std::pair<const char*, std::function<void()>> liberacoes[] = {
        {"produto",
         [] {
             inventario::FechamentoProduto(100).liberaProximaContagem(1, false, QStringLiteral("JOAO"),
                                                                      QDateTime::currentDateTime());
         }},
        {"contagem",
         [] {
             inventario::FechamentoContagem(100).liberaProximaContagem(1, QStringLiteral("JOAO"),
                                                                       QDateTime::currentDateTime());
         }},
    };
    for (const auto& [fechamento, libera] : liberacoes) {
        SCOPED_TRACE(fechamento);
        try {
            libera();
            ADD_FAILURE() << "released under another workstation's lock";
        } catch (const core::Error& e) {
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("O inventário 100 está sendo alterado em outra estação de trabalho.")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(
        test_.scalar("select count(*) from vorna_pcp.controle_contagem_inventario where id_inventario = "
                     "100 and numero_contagem_liberada > 1"),
        "0");
    outra.exec("rollback");
}

// Without a screen the life cycle shows nothing of the wait: no window, no cursor; it hands the
// wait to whoever asked to show it, and ends in the same clear refusal.
TEST_F(CicloFixture, TheLifeCycleLeavesShowingTheWaitToTheScreen) {
    test_.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 100");
    testing_support::Sessao outra(test_);
    outra.exec("begin; select 1 from vorna_pcp.inventario where id_inventario = 100 for update");
    bool mostrou = false;
    QTimer espia;
    QObject::connect(&espia, &QTimer::timeout, [&] {
        if (QApplication::overrideCursor())
            mostrou = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
                mostrou = true;
    });
    espia.start(100);
    for (bool comTela : {false, true}) {
        SCOPED_TRACE(comTela);
        inventario::CicloInventario ciclo(100);
        QString texto;
        if (comTela)
            ciclo.mostraEspera([&](const QString& t, const std::function<void()>& espera) {
                texto = t;
                espera();
            });
        try {
            ciclo.finalizar(1, inventario::Fechamento::Etiquetas);
            ADD_FAILURE() << "finalized under another workstation's lock";
        } catch (const core::Error& e) {
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("O inventário 100 está sendo alterado em outra estação de trabalho.")))
                << e.message().toStdString();
        }
        EXPECT_EQ(texto, comTela
                             ? QStringLiteral("Aguardando o inventário 100, em alteração em outra estação "
                                              "de trabalho...")
                             : QString());
    }
    espia.stop();
    EXPECT_FALSE(mostrou);
    EXPECT_EQ(situacao(), "1");
    outra.exec("commit");
}

// The list was read before another workstation started the inventory: the detail opens on the
// stored row, not on the list's old copy.
TEST_F(CicloFixture, TheDetailOpensOnTheStoredSituation) {
    vaiPara(kInventario);
    test_.exec("update vorna_pcp.inventario set situacao = 1, data_inicio_contagem = localtimestamp(0) "
               "where id_inventario = 100");
    bool aberta = false;
    altera([&](TF_InventarioDetalhe& d) {
        aberta = true;
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
        EXPECT_TRUE(d.b_finaliza->isEnabled());
    });
    EXPECT_TRUE(aberta);

    // Removed meanwhile: the user is told, the list is read again and no detail opens.
    test_.exec("update vorna_pcp.inventario set situacao = 0, data_inicio_contagem = null "
               "where id_inventario = 100");
    vaiPara(kInventario);
    test_.exec("delete from vorna_pcp.inventario_endereco where id_inventario = 100;"
               "delete from vorna_pcp.inventario_produto where id_inventario = 100;"
               "delete from vorna_pcp.inventario where id_inventario = 100");
    aberta = false;
    altera([&](TF_InventarioDetalhe&) { aberta = true; });
    EXPECT_FALSE(aberta);
    EXPECT_FALSE(ultimaMensagem().isEmpty());
    EXPECT_FALSE(mt().locate(QStringLiteral("ID_INVENTARIO"), kInventario));
}

// A save refused on the way (the operation was deactivated meanwhile) finalizes nothing and leaves
// no "Finalizado" in the screen for a later save to store.
TEST_F(CicloFixture, ARefusedSaveLeavesNothingToStoreLater) {
    iniciaEConta();
    test_.exec("update vorna_pcp.operacao_inventario set ativo = 0 where codigo_operacao = (select "
               "codigo_operacao from vorna_pcp.inventario where id_inventario = 100)");
    finaliza([&](TF_InventarioDetalhe& d) {
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Operação não cadastrada no Sistema!"));
        EXPECT_EQ(d.MainTable->field(QStringLiteral("SITUACAO")).asInteger(), 1);
        EXPECT_TRUE(d.MainTable->field(QStringLiteral("DATA_FIM_CONTAGEM")).isNull());
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(lancamentos(), 0);
    EXPECT_TRUE(api_->received().empty());
}

// PROTHEUS refuses after a finalization without counts (every balance written off): the start
// cannot be undone over that adjustment; finalizing again deletes the first document at the API
// before posting the new one; undoing all of it returns the exact balances.
TEST_F(CicloFixture, ProtheusFailureLeavesOneLiveDocumentAndNoOrphanAdjustment) {
    const std::string antes = saldos();
    test_.exec("update vorna_mat.integracao_api set url = 'http://protheus.local' where nome = 'PROTHEUS'; "
               "update vorna_mat.protheus_simulacao set falhar = 1, mensagem = 'PROTHEUS fora do ar'");
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        dialogs_->answers({ui::Button::Yes, ui::Button::Yes}); // no label read: go on; finalize
        clica(d.b_finaliza);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    ASSERT_EQ(situacao(), "1");
    ASSERT_GT(lancamentos(), 0);
    const std::string ajustado = saldos();

    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("Existe ajuste de estoque")))
            << ultimaMensagem().toStdString();
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(saldos(), ajustado);

    test_.exec("update vorna_mat.protheus_simulacao set falhar = 0");
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answers({ui::Button::Yes, ui::Button::Yes});
        clica(d.b_finaliza);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado"));
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_desfaz_finaliza);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_inicia);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Pendente"));
    });
    EXPECT_EQ(situacao(), "0");
    EXPECT_EQ(lancamentos(), 0);
    EXPECT_EQ(saldos(), antes);
    std::vector<std::string> operacoes;
    for (const auto& doc : documentos())
        operacoes.push_back(doc.at("operacao"));
    EXPECT_EQ(operacoes, (std::vector<std::string>{"insert", "delete", "insert", "delete"}));
}

// Each closing screen and the closing report open from an inventory id, with no list or detail
// screen behind them.
TEST_F(CicloFixture, ClosingScreensOpenFromAnInventoryIdAlone) {
    delete F_Inventario.data();
    ASSERT_TRUE(F_InventarioDetalhe.isNull() || !F_InventarioDetalhe->isVisible());
    inventario::CicloInventario enderecos(2);
    dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
        auto& t = static_cast<TF_FechamentoInventarioProduto&>(dlg);
        EXPECT_EQ(t.Q_InventarioProduto->field(QStringLiteral("ID_INVENTARIO")).asInteger(), 2);
        EXPECT_EQ(t.windowTitle(), QStringLiteral("Fechamento Contagem por Endereço Almoxarifado"));
        return int(QDialog::Rejected);
    });
    P_AbreFechamentoInventarioProduto(enderecos);

    inventario::CicloInventario leituras(6);
    dialogs_->onModal(QStringLiteral("F_FechamentoContagemInventario"), [&](QDialog& dlg) {
        auto& t = static_cast<TF_FechamentoContagemInventario&>(dlg);
        EXPECT_EQ(t.qryInventario->field(QStringLiteral("ID_INVENTARIO")).asInteger(), 6);
        EXPECT_FALSE(t.btnFecharInventario->isHidden());
        return int(QDialog::Rejected);
    });
    P_AbreFechamentoContagemInventario(leituras, UsoFechamentoContagem::Finalizar);

    bool relatorio = false;
    dialogs_->onModal(QStringLiteral("F_RelFechamentoContagemInventario"), [&](QDialog&) {
        relatorio = true;
        return int(QDialog::Rejected);
    });
    P_AbreRelFechamentoContagemInventario(leituras);
    EXPECT_TRUE(relatorio);
    EXPECT_EQ(dialogs_->modals().size(), 3u);
}

// ---------------------------------------------------------------- the reply to COMMIT lost

class CicloSemRespostaFixture : public CicloFixture {
public:
    std::string conninfoDasTelas() const override { return proxy_.conninfo(test_.name()); }
    testing_support::PgProxy proxy_;
};

// The finalization committed on the server but its reply was lost: it is a success (no
// compensation); lost before the server committed: the compensation path.
TEST_F(CicloSemRespostaFixture, AnUncertainCommitIsResolvedFromTheDatabase) {
    iniciaEConta();
    const std::string antes = saldos();
    // The screen's own save of the header commits first; the finalization's COMMIT is the second.
    proxy_.arma(testing_support::PgProxy::Perda::AntesDoCommit, 1);
    finaliza([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("foi anulado")))
            << ultimaMensagem().toStdString();
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Iniciado"));
    });
    ASSERT_TRUE(proxy_.disparou());
    EXPECT_EQ(situacao(), "1");
    EXPECT_EQ(lancamentos(), 0);
    EXPECT_EQ(saldos(), antes);
    EXPECT_EQ(log(), "INCLUSÃO:Integração Concluida:0 | EXCLUSÃO:Integração Concluida:0");

    api_->clearReceived();
    test_.exec("delete from vorna_mat.integracao_log where chave = '100'");
    proxy_.arma(testing_support::PgProxy::Perda::DepoisDoCommit, 1);
    finaliza([&](TF_InventarioDetalhe& d) {
        EXPECT_EQ(
            ultimaMensagem(),
            QStringLiteral("Finalizado com sucesso o processo de Contagem de estoque para este Inventário!"));
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado"));
    });
    ASSERT_TRUE(proxy_.disparou());
    EXPECT_EQ(situacao(), "2");
    EXPECT_EQ(lancamentos(), 2);
    EXPECT_EQ(saldos(), contado(*this));
    EXPECT_EQ(log(), "INCLUSÃO:Integração Concluida:0");
    ASSERT_EQ(documentos().size(), 1u);
    EXPECT_EQ(documentos()[0].at("operacao"), "insert");
}

// The reply to COMMIT is lost and the server stays out of reach: the outcome cannot be told. The
// user is told to check it, nothing is compensated, and the accepted document is pending in the log.
TEST_F(CicloSemRespostaFixture, AnUndecidableCommitIsLeftToBeChecked) {
    iniciaEConta();
    proxy_.arma(testing_support::PgProxy::Perda::DepoisDoCommit, 1, true);
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_finaliza);
        proxy_.recusaNovas(false);
    });
    ASSERT_TRUE(proxy_.disparou());
    bool avisado = false;
    for (const auto& m : dialogs_->messages())
        avisado = avisado ||
                  m.text.contains(QStringLiteral("não foi possível confirmar se a operação foi concluída"));
    EXPECT_TRUE(avisado) << ultimaMensagem().toStdString();
    EXPECT_EQ(situacao(), "2"); // it had committed
    ASSERT_EQ(documentos().size(), 1u);
    EXPECT_EQ(documentos()[0].at("operacao"), "insert");
    EXPECT_EQ(log(), "INCLUSÃO:Integração Concluida:1");
}

// As above, and the integration log is out of reach too: the user is told nothing could be recorded.
TEST_F(CicloSemRespostaFixture, AnUndecidableCommitSaysWhenNothingCouldBeRecorded) {
    iniciaEConta();
    module_->Database1->setParams(
        {QStringLiteral("SERVER NAME=") + QString::fromStdString(proxy_.conninfo(test_.name()))});
    proxy_.arma(testing_support::PgProxy::Perda::DepoisDoCommit, 1, true);
    vaiPara(kInventario);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->answer(ui::Button::Yes);
        clica(d.b_finaliza);
        proxy_.recusaNovas(false);
    });
    ASSERT_TRUE(proxy_.disparou());
    QString aviso;
    for (const auto& m : dialogs_->messages())
        if (m.text.contains(QStringLiteral("não foi possível confirmar se a operação foi concluída")))
            aviso = m.text;
    EXPECT_TRUE(aviso.contains(QStringLiteral("Nem o log de integração pôde ser gravado: avise o suporte "
                                              "(inventário 100).")))
        << aviso.toStdString();
    EXPECT_FALSE(aviso.contains(QStringLiteral("está pendente no log"))) << aviso.toStdString();
    EXPECT_EQ(log(), "INCLUSÃO:Integração Concluida:0"); // nothing marked
}
