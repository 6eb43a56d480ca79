#include "InventarioFixture.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include "host/U_Erro.h"
#include "inventory/AbreFechamento.h"
#include "inventory/U_FechamentoContagemInventario.h"
#include "platform/ui/Grid.h"
#include "tests/support/ApiDeTeste.h"
#include "tests/support/Screens.h"

#include <nlohmann/json.hpp>

#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

namespace {

using Tela = TF_FechamentoContagemInventario;

// One line of a closing grid: case, quantity and weight read, quantity and weight difference,
// number of readings listed under it.
struct Linha {
    QString caso;
    double quantidade = 0;
    double peso = 0;
    double difQuantidade = 0;
    double difPeso = 0;
    int leituras = 0;
};

// The lines of a grid by product code, each with the readings its detail level lists.
std::map<QString, Linha> linhas(ui::Grid& grade) {
    std::map<QString, Linha> r;
    db::Query& q = *grade.query();
    db::Query& itens = *grade.detailGrid()->query();
    for (int i = 0; i < q.recordCount(); ++i) {
        grade.view()->setCurrentIndex(grade.model()->index(i, 1));
        EXPECT_EQ(q.recNo(), i);
        Linha l;
        l.caso = q.field(QStringLiteral("CASO")).asString();
        l.quantidade = q.field(QStringLiteral("QUANTIDADE_CONTAGEM")).asFloat();
        l.peso = q.field(QStringLiteral("PESO_CONTAGEM")).asFloat();
        l.difQuantidade = q.field(QStringLiteral("QUANTIDADE_DIFERENCA")).asFloat();
        l.difPeso = q.field(QStringLiteral("PESO_DIFERENCA")).asFloat();
        for (int j = 0; j < itens.recordCount(); ++j)
            l.leituras += itens.valueAt(j, itens.field(QStringLiteral("CODBAR")).index()).isNull() ? 0 : 1;
        r[q.field(QStringLiteral("CODIGO_PRODUTO")).asString()] = l;
    }
    return r;
}

// Clicks the "Atualizar" cell of a row of the top grid with the space bar.
void marca(Tela& t, int linha) {
    QTableView* v = t.grdFechamento->tableView();
    v->setFocus();
    v->setCurrentIndex(
        t.grdFechamento->model()->index(linha, t.grdFechamento->columnIndex(QStringLiteral("ATUALIZAR"))));
    QTest::keyClick(v, Qt::Key_Space);
}

int linhaDoProduto(Tela& t, const QString& codigo) {
    db::Query& q = *t.qryFechamento;
    for (int i = 0; i < q.recordCount(); ++i)
        if (db::valueText(q.valueAt(i, q.field(QStringLiteral("CODIGO_PRODUTO")).index())) == codigo)
            return i;
    return -1;
}

class FechamentoContagemTest : public InventarioFixture {
public:
    void SetUp() override {
        InventarioFixture::SetUp();
        // No integration API unless a test starts one.
        test_.exec("update vorna_mat.integracao_api set url = null where nome = 'MorvelinWebhooks'");
    }

    // Opens the count closing screen from the detail screen of an inventory, as the detail screen
    // does, and runs script on it.
    void fechamento(int id, UsoFechamentoContagem uso, const std::function<void(Tela&)>& script) {
        vaiPara(id);
        dialogs_->onModal(QStringLiteral("F_FechamentoContagemInventario"), [&](QDialog& d) {
            script(static_cast<Tela&>(d));
            return int(QDialog::Rejected);
        });
        altera([&](TF_InventarioDetalhe& d) {
            inventario::CicloInventario ciclo = d.ciclo();
            P_AbreFechamentoContagemInventario(ciclo, uso);
        });
    }

    // The reference API over HTTPS, registered as MorvelinWebhooks; the library reaches it through
    // its own connection made from Data_Base's parameters.
    void iniciaApi() {
        api_ = std::make_unique<testing_support::ApiDeTeste>("senha-de-teste");
        api_->registra(test_);
        api_->confia();
        module_->Database1->setParams({"SERVER NAME=" + QString::fromStdString(test_.conninfo())});
    }
    void TearDown() override {
        api_.reset();
        InventarioFixture::TearDown();
    }

    std::string postagens(int id) {
        return scalar("select coalesce(string_agg(sequencial_produto || ':' || quantidade::float8 || ':' || "
                      "peso::float8 || ':' || numero_contagem, ' ' order by sequencial_produto), '') "
                      "from vorna_pcp.lancamento_estoque where id_inventario = " +
                      std::to_string(id));
    }

    std::unique_ptr<testing_support::ApiDeTeste> api_;
};

} // namespace

// Inventory 200, count 1: every reading lands in exactly one line of one grid.
TEST_F(FechamentoContagemTest, EachReadingLandsInItsCase) {
    fechamento(200, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        EXPECT_EQ(t.windowTitle(), QStringLiteral("Fechamento Contagem Inventário"));
        EXPECT_EQ(t.Lbl_Inventario->text(), QStringLiteral("200"));
        EXPECT_EQ(t.Lbl_Almoxarifado->text(), QStringLiteral("30 - LEITURA DE CÓDIGO DE BARRAS - MATRIZ"));
        EXPECT_EQ(t.SpinEditContagem->value(), 2);
        EXPECT_EQ(t.SpinEditContagem->maximum(), 2);
        t.SpinEditContagem->setFocus();
        t.SpinEditContagem->selectAll();
        QTest::keyClicks(t.SpinEditContagem, QStringLiteral("1"));
        QTest::keyClick(t.SpinEditContagem, Qt::Key_Return);
        ASSERT_EQ(t.SpinEditContagem->value(), 1);
        // An earlier count can be looked at, not acted on.
        EXPECT_FALSE(t.btnFecharInventario->isEnabled());
        EXPECT_FALSE(t.SpB_LiberaProximaContagem->isEnabled());

        const std::map<QString, std::tuple<QString, double, int>> topo{
            // product: case, quantity read, readings listed
            {QStringLiteral("100101"), {"0", 3, 3}},  // labels (one without count number); its EAN apart
            {QStringLiteral("200201"), {"0", 12, 3}}, // EAN of a unit product counts
            {QStringLiteral("300301"), {"0", 3, 3}},
            {QStringLiteral("400401"), {"0", 2, 2}}, // EAN of another company counts
            {QStringLiteral("100105"), {"1", 0, 0}}, // no reading
        };
        const std::map<QString, std::tuple<QString, double, int>> falhas{
            {QStringLiteral("100102"), {"2", 1, 1}},     // not in the inventory
            {QStringLiteral("100101"), {"3", 1, 1}},     // EAN of a weighed product
            {QStringLiteral("0000000000"), {"4", 1, 1}}, // no product
            {QStringLiteral("900901"), {"5", 1, 1}},     // direct application
        };
        for (auto [grade, esperado] : {std::pair{t.grdFechamento, &topo}, std::pair{t.cxGrid1, &falhas}}) {
            const auto obtido = linhas(*grade);
            ASSERT_EQ(obtido.size(), esperado->size()) << grade->objectName().toStdString();
            for (const auto& [codigo, e] : *esperado) {
                SCOPED_TRACE(codigo.toStdString());
                ASSERT_TRUE(obtido.count(codigo));
                const Linha& l = obtido.at(codigo);
                EXPECT_EQ(l.caso, std::get<0>(e));
                EXPECT_DOUBLE_EQ(l.quantidade, std::get<1>(e));
                EXPECT_EQ(l.leituras, std::get<2>(e));
            }
        }
        EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_codbar "
                         "where id_inventario = 200 and coalesce(numero_contagem, 1) = 1"),
                  "15");
        const int codigo = t.cxGrid1->query()->field(QStringLiteral("CRITICA")).index();
        EXPECT_EQ(t.cxGrid1->query()->valueAt(2, codigo).toString(),
                  QStringLiteral("(004) Não localizado produto para o CodBar lido"));
        EXPECT_FALSE(t.cxGrid1->isColumnVisible(QStringLiteral("ATUALIZAR")));

        // The differences stand out in both grids: band, titles and cells; the counts do not.
        const QColor destaque(0xFF, 0xFF, 0xCC);
        const auto cor = [](const QVariant& fundo) {
            return fundo.isValid() ? fundo.value<QBrush>().color() : QColor();
        };
        for (ui::Grid* grade : {t.grdFechamento, t.cxGrid1}) {
            QAbstractItemModel* modelo = grade->view()->model();
            for (const char* campo : {"QUANTIDADE_DIFERENCA", "PESO_DIFERENCA", "QUANTIDADE_CONTAGEM"}) {
                SCOPED_TRACE(campo);
                const int coluna = grade->columnIndex(QString::fromLatin1(campo));
                const QColor esperado = QByteArray(campo).endsWith("DIFERENCA") ? destaque : QColor();
                EXPECT_EQ(cor(modelo->index(0, coluna).data(Qt::BackgroundRole)), esperado);
                EXPECT_EQ(cor(modelo->headerData(coluna, Qt::Horizontal, Qt::BackgroundRole)), esperado);
                EXPECT_EQ(grade->model()->bandColor(grade->model()->column(coluna).band), esperado);
            }
        }
        // And the header paints it, after the bands drawn in the style's own colours.
        ui::Grid& grade = *t.grdFechamento;
        QScrollBar* barra = grade.tableView()->horizontalScrollBar();
        barra->setValue(barra->maximum());
        QApplication::processEvents();
        const QImage titulos = grade.header()->grab().toImage();
        const int x =
            grade.header()->sectionViewportPosition(grade.columnIndex(QStringLiteral("PESO_DIFERENCA")));
        ASSERT_TRUE(titulos.rect().contains(x + 5, 5)) << x << " outside " << titulos.width();
        EXPECT_EQ(titulos.pixelColor(x + 5, 5), destaque);
    });
}

// The EAN codes that leave a weighed product's reading out are those of the warehouse's company.
TEST_F(FechamentoContagemTest, EanRuleFollowsTheCompany) {
    test_.exec("update vorna_mat.almoxarifado set codigo_empresa = 2 where codigo_almoxarifado = 30;"
               "update vorna_pcp.inventario set data_base_estoque = null where id_inventario = 200");
    fechamento(200, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        const auto topo = linhas(*t.grdFechamento);
        const auto falhas = linhas(*t.cxGrid1);
        // Picanha: four labels and its company-1 EAN, which now counts.
        EXPECT_DOUBLE_EQ(topo.at(QStringLiteral("100101")).quantidade, 5);
        EXPECT_EQ(falhas.count(QStringLiteral("100101")), 0u);
        // Pork leg: its reading in count 2 is a label; the EAN readings of count 1 now fail.
        EXPECT_EQ(topo.at(QStringLiteral("400401")).leituras, 2);
    });
    fechamento(200, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        t.SpinEditContagem->setValue(1);
        const auto falhas = linhas(*t.cxGrid1);
        ASSERT_EQ(falhas.count(QStringLiteral("400401")), 1u);
        EXPECT_EQ(falhas.at(QStringLiteral("400401")).caso, QStringLiteral("3"));
        EXPECT_EQ(falhas.at(QStringLiteral("400401")).leituras, 2);
        EXPECT_EQ(linhas(*t.grdFechamento).count(QStringLiteral("400401")), 0u);
    });
}

// Inventory 201 (two planned counts, count 1 read): with a difference on any line, count 2 must be
// read first, even when the differences cancel out in the totals.
TEST_F(FechamentoContagemTest, RecountGateLooksAtEveryLine) {
    const auto le = [&](const std::string& leituras) {
        test_.exec(
            "delete from vorna_pcp.inventario_codbar where id_inventario = 201;"
            "insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, "
            "sequencial_produto, codbar, numero_contagem, peso, quantidade) "
            "select 929000 + row_number() over (), 201, x.produto, 'L' || x.produto, 1, x.peso, x.qtde "
            "from (" +
            leituras + ") x(produto, peso, qtde)");
    };
    const std::string saldo = "(select sum(peso) from vorna_pcp.lote_entrada where sequencial_produto = %1 "
                              "and codigo_almoxarifado = 31)";
    const auto s = [&](int p) { return QString::fromStdString(saldo).arg(p).toStdString(); };
    struct Caso {
        const char* nome;
        std::string leituras;
        bool barrado;
    };
    const Caso casos[] = {
        {"offsetting",
         "select 1, " + s(1) + " + 10, 4 union all select 2, " + s(2) + " - 10, 2 union all select 5, " +
             s(5) + ", 8",
         true},
        {"equal",
         "select 1, " + s(1) + ", 3 union all select 2, " + s(2) + ", 3 union all select 5, " + s(5) + ", 8",
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        le(c.leituras);
        dialogs_->clear();
        fechamento(201, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
            EXPECT_EQ(t.qryFechamento->field(QStringLiteral("TOTAL_DIFERENCA_QTDE")).asFloat(), 0);
            EXPECT_NEAR(t.qryFechamento->field(QStringLiteral("TOTA_DIFERENCA_PESO")).asFloat(), 0, 1e-9);
            dialogs_->answer(ui::Button::No); // the confirmation, when it comes
            QTest::mouseClick(t.btnFecharInventario, Qt::LeftButton);
            const QString aviso = QStringLiteral(
                "ATENÇÃO! Existem produtos que não foi realizado a 2ª contagem!. Por favor verifique!");
            ASSERT_FALSE(dialogs_->messages().empty());
            if (c.barrado) {
                EXPECT_EQ(dialogs_->messages().back().text, aviso);
                EXPECT_EQ(dialogs_->messages().back().caption, QStringLiteral(".:: Advertência ::."));
            } else {
                EXPECT_TRUE(
                    dialogs_->messages().back().text.startsWith(QStringLiteral("O saldo de estoque")));
            }
            EXPECT_TRUE(t.isVisible());
        });
        EXPECT_EQ(scalar("select situacao from vorna_pcp.inventario where id_inventario = 201"), "1");
    }
}

// Marks are written at once, by click and by the three buttons; opened for reopening they cannot change.
TEST_F(FechamentoContagemTest, MarksAreWrittenAtOnce) {
    const auto marcas = [&] {
        return scalar("select string_agg(sequencial_produto || '=' || coalesce(atualizar, 0), ' ' order by "
                      "sequencial_produto) from vorna_pcp.inventario_produto where id_inventario = 200");
    };
    ASSERT_EQ(marcas(), "1=1 5=1 7=1 8=0 9=0 10=0");
    fechamento(200, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        marca(t, linhaDoProduto(t, QStringLiteral("400401")));
        EXPECT_EQ(marcas(), "1=1 5=1 7=1 8=1 9=0 10=0");
        marca(t, linhaDoProduto(t, QStringLiteral("100101")));
        EXPECT_EQ(marcas(), "1=0 5=1 7=1 8=1 9=0 10=0");
        QTest::mouseClick(t.b_InverterSelecaoEtqOV, Qt::LeftButton);
        EXPECT_EQ(marcas(), "1=1 5=0 7=0 8=0 9=0 10=1"); // the direct-application product is not on the grid
        const int col = t.qryFechamento->field(QStringLiteral("ATUALIZAR")).index();
        EXPECT_EQ(t.qryFechamento->valueAt(linhaDoProduto(t, QStringLiteral("100105")), col).toInt(), 1);
        QTest::mouseClick(t.b_DesmarcarTodosEtqOv, Qt::LeftButton);
        EXPECT_EQ(marcas(), "1=0 5=0 7=0 8=0 9=0 10=0");
        QTest::mouseClick(t.b_SelecionarTodosEtqOV, Qt::LeftButton);
        EXPECT_EQ(marcas(), "1=1 5=1 7=1 8=1 9=0 10=1");
    });
    test_.exec("update vorna_pcp.inventario set situacao = 2 where id_inventario = 200");
    fechamento(200, UsoFechamentoContagem::Reabrir, [&](Tela& t) {
        EXPECT_TRUE(t.btnReabrirInventario->isVisible());
        EXPECT_FALSE(t.btnFecharInventario->isVisible());
        EXPECT_FALSE(t.pmlbuttonsSaida->isEnabled());
        EXPECT_TRUE(t.atualizarSomenteLeitura());
        marca(t, 0);
        EXPECT_EQ(marcas(), "1=1 5=1 7=1 8=1 9=0 10=1");
    });
}

// Finalizing count 2 of inventory 200 writes the situation, adjusts the marked products and posts
// the document with the readings of that count, in one transaction; a refused document undoes all.
TEST_F(FechamentoContagemTest, FinalizationWritesSituationStockAndDocumentTogether) {
    iniciaApi();
    const auto estado = [&] {
        return scalar("select situacao || ' ' || (data_fim_contagem is not null) from vorna_pcp.inventario "
                      "where id_inventario = 200");
    };
    const auto finaliza = [&] {
        fechamento(200, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
            EXPECT_TRUE(t.btnFecharInventario->isVisible());
            EXPECT_TRUE(t.btnFecharInventario->isEnabled());
            dialogs_->answer(ui::Button::Yes);
            QTest::mouseClick(t.btnFecharInventario, Qt::LeftButton);
        });
    };

    api_->pushAnswer({200, R"({"status":"Erro","message":"Empresa não integrada"})"});
    {
        // The failure reaches the error dialog, with its technical information.
        TF_Erro erro;
        const ui::ExceptionHandler anterior =
            ui::setExceptionHandler([&](const std::exception& e) { erro.Translate(e); });
        dialogs_->clear();
        finaliza();
        ui::setExceptionHandler(anterior);
        int mostrados = 0;
        for (const ui::ModalCall& m : dialogs_->modals())
            mostrados += m.objectName == QStringLiteral("F_Erro");
        EXPECT_EQ(mostrados, 1);
        EXPECT_TRUE(erro.Memo1->toPlainText().contains(QStringLiteral("Empresa não integrada")))
            << erro.Memo1->toPlainText().toStdString();
        EXPECT_TRUE(erro.sMensagemTecnica.startsWith(QStringLiteral("Erro ao comunicar com o WebHooks")));
    }
    EXPECT_EQ(estado(), "1 false");
    EXPECT_EQ(postagens(200), "");

    api_->clearReceived();
    finaliza();
    EXPECT_EQ(ultimaMensagem(),
              QStringLiteral("Finalizado com sucesso o processo de Contagem do Inventário!"));
    EXPECT_EQ(estado(), "2 true");
    // Count 2 missed one liver box; the other marked products were read as they stand.
    EXPECT_EQ(postagens(200), "7:-1:-14.6:2");
    const auto recebidos = api_->received();
    ASSERT_EQ(recebidos.size(), 1u);
    const auto doc = nlohmann::json::parse(recebidos.back().body);
    EXPECT_EQ(doc.at("operacao"), "insert");
    EXPECT_EQ(doc.at("id_integracao"), 200);
    std::map<std::string, double> itens;
    for (const auto& i : doc.at("dados").at("itens"))
        itens[i.at("codigo_produto").get<std::string>()] = i.at("quantidade").get<double>();
    // Readings of count 2 only: the sirloin read in count 1 alone is not in it; the picanha's
    // reading by its EAN is not counted, as on the screen and in the stock.
    const std::map<std::string, double> esperado{{"100101", 4}, {"100105", 0}, {"200201", 3},
                                                 {"300301", 2}, {"400401", 2}, {"900901", 2}};
    EXPECT_EQ(itens, esperado);
}

// The screen acts only on the situation it was opened for: a change made meanwhile is refused and
// the stale screen closes.
TEST_F(FechamentoContagemTest, StaleSituationIsRefused) {
    fechamento(200, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        test_.exec("update vorna_pcp.inventario set situacao = 2 where id_inventario = 200");
        dialogs_->answer(ui::Button::Yes);
        QTest::mouseClick(t.btnFecharInventario, Qt::LeftButton);
        EXPECT_TRUE(ultimaMensagem().startsWith(QStringLiteral(
            "A situação deste inventário foi alterada em outra estação de trabalho (agora: Finalizado).")))
            << ultimaMensagem().toStdString();
        EXPECT_FALSE(t.isVisible());
    });
    EXPECT_EQ(postagens(200), "");
    EXPECT_EQ(scalar("select data_fim_contagem is null from vorna_pcp.inventario where id_inventario = 200"),
              "t");
}

// From the detail screen, as a user goes: finalize count 2 of inventory 200, then reopen it; the
// stock and the situation come back exactly, and the reopened screen can finalize again.
TEST_F(FechamentoContagemTest, FinalizeAndReopenFromTheDetailScreen) {
    const auto saldos = [&] {
        return scalar(
            "call vorna_pcp_pkg_consulta_estoque.carrega_registros_est06(0, (current_date - 2)::timestamp, "
            "0, 30, 1, 0, 0, 0);"
            "select string_agg(sequencial_produto || ':' || quantidade_saldo_estoque::float8 || ':' || "
            "peso_saldo_estoque::float8, ' ' order by sequencial_produto) "
            "from vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque()");
    };
    const auto estado = [&] {
        return scalar("select situacao || ' ' || (data_fim_contagem is not null) from vorna_pcp.inventario "
                      "where id_inventario = 200");
    };
    const std::string antes = saldos();
    dialogs_->onModal(QStringLiteral("F_FechamentoContagemInventario"), [&](QDialog& d) {
        auto& t = static_cast<Tela&>(d);
        EXPECT_FALSE(t.atualizarSomenteLeitura());
        dialogs_->answer(ui::Button::Yes);
        QTest::mouseClick(t.btnFecharInventario, Qt::LeftButton);
        EXPECT_FALSE(t.isVisible());
        return int(QDialog::Rejected);
    });
    vaiPara(200);
    altera([&](TF_InventarioDetalhe& d) {
        QTest::mouseClick(d.b_finaliza, Qt::LeftButton);
        EXPECT_EQ(d.MainTable->field(QStringLiteral("SITUACAO")).asInteger(), 2);
    });
    EXPECT_EQ(estado(), "2 true");
    EXPECT_EQ(postagens(200), "7:-1:-14.6:2");
    EXPECT_NE(saldos(), antes);

    dialogs_->onModal(QStringLiteral("F_FechamentoContagemInventario"), [&](QDialog& d) {
        auto& t = static_cast<Tela&>(d);
        EXPECT_TRUE(t.atualizarSomenteLeitura());
        EXPECT_FALSE(t.pmlbuttonsSaida->isEnabled());
        // The balance shown is the adjusted one: the liver agrees with count 2.
        EXPECT_DOUBLE_EQ(linhas(*t.grdFechamento).at(QStringLiteral("300301")).difQuantidade, 0);
        dialogs_->answer(ui::Button::Yes);
        QTest::mouseClick(t.btnReabrirInventario, Qt::LeftButton);
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Reaberto com sucesso o processo de Contagem dos Produtos!"));
        EXPECT_TRUE(t.isVisible());
        EXPECT_TRUE(t.btnFecharInventario->isVisible());
        EXPECT_FALSE(t.btnReabrirInventario->isVisible());
        EXPECT_FALSE(t.atualizarSomenteLeitura());
        EXPECT_TRUE(t.pmlbuttonsSaida->isEnabled());
        EXPECT_DOUBLE_EQ(linhas(*t.grdFechamento).at(QStringLiteral("300301")).difQuantidade, 1);
        return int(QDialog::Rejected);
    });
    altera([&](TF_InventarioDetalhe& d) {
        QTest::mouseClick(d.b_desfaz_finaliza, Qt::LeftButton);
        EXPECT_EQ(d.MainTable->field(QStringLiteral("SITUACAO")).asInteger(), 1);
    });
    EXPECT_EQ(estado(), "1 false");
    EXPECT_EQ(postagens(200), "");
    EXPECT_EQ(saldos(), antes);
}

// Maximised on a 1366×768 or a 1600×1000 screen (less a title bar and a panel) the screen shows
// every title and value of both grids and of their readings whole, side by side, and the lower grid
// lists several lines above its readings.
TEST_F(FechamentoContagemTest, FitsCommonScreensWithNothingCut) {
    const QSize tamanhos[] = {{1366, 700}, {1600, 930}};
    fechamento(200, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        // the line with the longest critique, and its readings
        ASSERT_TRUE(t.qryFechamentoFalhas->locate(QStringLiteral("CASO"), QStringLiteral("3")));
        t.setWindowState(Qt::WindowNoState); // the size of a maximised window on those screens
        for (const QSize& tamanho : tamanhos) {
            t.resize(tamanho);
            QCoreApplication::processEvents();
            for (ui::Grid* g :
                 {t.grdFechamento, t.grdFechamentoDBTableView1, t.cxGrid1, t.cxGrid1DBTableView1})
                EXPECT_EQ(testing_support::cutTexts(*g).join(QStringLiteral(" | ")).toStdString(), "")
                    << g->objectName().toStdString() << " " << tamanho.width();
            EXPECT_GE(testing_support::rowsShown(*t.cxGrid1), 5) << tamanho.width();
            EXPECT_GE(testing_support::rowsShown(*t.cxGrid1DBTableView1), 3) << tamanho.width();
            EXPECT_GE(testing_support::rowsShown(*t.grdFechamento), 5) << tamanho.width();
            testing_support::screenshot(t, QStringLiteral("fechamento-contagem-%1").arg(tamanho.width()));
        }
    });
}

// Releasing count 2 of inventory 201 records it and closes the screen; the last count cannot be
// released again.
TEST_F(FechamentoContagemTest, NextCountIsReleased) {
    fechamento(201, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        ASSERT_TRUE(t.SpB_LiberaProximaContagem->isEnabled());
        dialogs_->answer(ui::Button::Yes);
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
        EXPECT_EQ(dialogs_->messages().back().text,
                  QStringLiteral("Deseja realizar a liberação para a próxima contagem  ?"));
        EXPECT_FALSE(t.isVisible());
    });
    EXPECT_EQ(
        scalar("select string_agg(numero_contagem_liberada || ' ' || usuario_liberacao, ',' order by 1) "
               "from vorna_pcp.controle_contagem_inventario where id_inventario = 201"),
        "1 OPERADOR,2 POSTGRES");
    fechamento(201, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        EXPECT_EQ(t.SpinEditContagem->value(), 2);
        EXPECT_FALSE(t.SpB_LiberaProximaContagem->isEnabled());
        EXPECT_TRUE(t.btnFecharInventario->isEnabled());
    });
}

// Inventory 201, count 2 (the last planned): picanha is read only by its own EAN code, so the
// upper grid does not list it (the lower one does, "(003)"). Every product was marked earlier.
// "Desmarcar todas" clears its mark too, "Marcar todas" leaves it clear, and finalizing with the
// old mark back adjusts the listed products and leaves the picanha's stock alone.
TEST_F(FechamentoContagemTest, AProductTheUpperGridDoesNotListIsNeverAdjusted) {
    test_.exec("insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, "
               "id_inventario, numero_contagem_liberada) values (920102, 201, 2)");
    test_.exec("select vorna_pcp_pkg_coleta.registra_leitura(201, 2, '7891234500011', 19.4, 1)");
    test_.exec("select vorna_pcp_pkg_coleta.registra_leitura(201, 2, c) from unnest(array['2000000920111', "
               "'2000000920112', '2000000920121']) c");
    test_.exec("update vorna_pcp.inventario_produto set atualizar = 1 where id_inventario = 201");
    const auto marcas = [&] {
        return scalar("select string_agg(sequencial_produto || '=' || coalesce(atualizar, 0), ' ' order by "
                      "sequencial_produto) from vorna_pcp.inventario_produto where id_inventario = 201");
    };
    const std::string saldoPicanha = "select quantidade::float8 || ' ' || peso::float8 from "
                                     "vorna_pcp_pkg_inventario.saldo_estoque(31, 1)";
    const std::string antes = scalar(saldoPicanha);
    fechamento(201, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        EXPECT_EQ(linhaDoProduto(t, QStringLiteral("100101")), -1);
        const auto falhas = linhas(*t.cxGrid1);
        ASSERT_EQ(falhas.count(QStringLiteral("100101")), 1u);
        EXPECT_EQ(falhas.at(QStringLiteral("100101")).caso, QStringLiteral("3"));
        QTest::mouseClick(t.b_DesmarcarTodosEtqOv, Qt::LeftButton);
        EXPECT_EQ(marcas(), "1=0 2=0 5=0");
        QTest::mouseClick(t.b_SelecionarTodosEtqOV, Qt::LeftButton);
        EXPECT_EQ(marcas(), "1=0 2=1 5=1");
    });
    test_.exec("update vorna_pcp.inventario_produto set atualizar = 1 where id_inventario = 201");
    fechamento(201, UsoFechamentoContagem::Finalizar, [&](Tela& t) {
        dialogs_->answer(ui::Button::Yes);
        QTest::mouseClick(t.btnFecharInventario, Qt::LeftButton);
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Finalizado com sucesso o processo de Contagem do Inventário!"));
    });
    EXPECT_EQ(scalar("select situacao from vorna_pcp.inventario where id_inventario = 201"), "2");
    // Contra filé 2 of 3 boxes, linguiça 1 of 2 (4 units a box); picanha untouched.
    EXPECT_EQ(scalar("select string_agg(sequencial_produto || ':' || quantidade::float8, ' ' order by "
                     "sequencial_produto) from vorna_pcp.lancamento_estoque where id_inventario = 201"),
              "2:-1 5:-4");
    EXPECT_EQ(scalar(saldoPicanha), antes);
}
