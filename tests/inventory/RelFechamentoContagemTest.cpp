/*
 * Follows the count closing report of an inventory the way a user reaches it, from the print
 * button of the detail screen to the preview or the printed PDF. The fixture opens the report
 * screen and runs a script on it; within the script, a second helper opens the preview and returns
 * a text dump per page, which a third reduces to detail lines. Dialogs are nested, so a handler
 * has to be registered before the click that opens its dialog, and its results are ready when that
 * click returns. Data changes are made before the report screen opens, so that its queries see
 * them.
 */
#include "InventarioFixture.h"

#include "framework/U_Preview.h"
#include "inventory/AbreFechamento.h"
#include "inventory/U_FechamentoContagemInventario.h"
#include "inventory/U_RelFechamentoContagemInventario.h"

#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <set>
#include <utility>

namespace {

using Tela = TF_RelFechamentoContagemInventario;

// The helpers are meant to be nested: relatorio runs the script, the script calls visualiza, and
// detalhe then takes the pages that visualiza returned.
class RelFechamentoContagemTest : public InventarioFixture {
public:
    // Opens the report screen from the print button of the inventory's detail screen and runs
    // script on it; before the click, `antes` runs on the detail screen.
    void relatorio(int id, const std::function<void(Tela&)>& script,
                   const std::function<void(TF_InventarioDetalhe&)>& antes = {}) {
        // altera takes no inventory number, so the list has to stand on the wanted one first.
        vaiPara(id);
        // Counts the openings because the script's own expectations prove nothing if the dialog
        // did not open. Exactly one opening is required at the end.
        int aberturas = 0;
        dialogs_->onModal(QStringLiteral("F_RelFechamentoContagemInventario"), [&](QDialog& d) {
            ++aberturas;
            script(static_cast<Tela&>(d));
            return int(QDialog::Rejected);
        });
        altera([&](TF_InventarioDetalhe& d) {
            if (antes)
                antes(d);
            // A failed assertion here leaves the lambda alone and not the test. The click is then
            // skipped, aberturas stays 0 and the check after altera fails too.
            ASSERT_TRUE(d.btnImprimir->isVisible());
            QTest::mouseClick(d.btnImprimir, Qt::LeftButton);
        });
        EXPECT_EQ(aberturas, 1);
        EXPECT_TRUE(F_RelFechamentoContagemInventario.isNull()) << "freed after its modal use";
    }

    // The pages of the report previewed by the View button, one dump each.
    QStringList visualiza(Tela& t) {
        // Filled by reference from inside the handler, which has finished by the time the click on
        // the View button returns.
        QStringList paginas;
        dialogs_->onModal(QStringLiteral("F_Preview"), [&](QDialog& d) {
            auto& preview = static_cast<TF_Preview&>(d);
            QApplication::processEvents();
            EXPECT_TRUE(preview.Executed);
            for (int i = 0; i < preview.document().pageCount(); ++i)
                paginas << preview.document().page(i).dump();
            logo_ = false;
            for (const auto& item : preview.document().page(0).items)
                logo_ = logo_ || item.kind == report::PageItem::Image;
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(t.B_Visualiza, Qt::LeftButton);
        EXPECT_TRUE(framework::F_Preview.isNull()) << "preview freed";
        return paginas;
    }

    // Whether the first page of the latest preview held an image. visualiza resets and sets it, so
    // it means something only after that call.
    bool logo_ = false;

    // Keeps the detail lines and joins wrapped ones back together. A line with a single " | "
    // holds one text and continues the line before it: "detail | realizada" loses its first 9
    // characters, "detail | ", and "realizada" is appended after a space. Full lines have more
    // separators and start a new entry. The list runs on over the pages, so a continuation at the
    // top of a page joins the last line of the page before.
    static QStringList detalhe(const QStringList& paginas) {
        QStringList linhas;
        for (const QString& p : paginas)
            for (const QString& l : p.split('\n'))
                if (!l.startsWith(QLatin1String("detail |")))
                    continue;
                else if (l.count(QLatin1String(" | ")) == 1 && !linhas.isEmpty())
                    linhas.last() += ' ' + l.mid(9); // a wrapped critique's next line
                else
                    linhas << l;
        return linhas;
    }
};

} // namespace

// Count 1 of the demo readings inventory holds every case. Balances left on the connection for
// another warehouse are not what the report prints.
TEST_F(RelFechamentoContagemTest, SyntheticLinesOfEveryCase) {
    relatorio(
        200,
        [&](Tela& t) {
            EXPECT_EQ(t.windowTitle(), QStringLiteral("Fechamento Inventário"));
            EXPECT_TRUE(t.rdbSintetico->isChecked());
            EXPECT_EQ(t.SpinEditContagem->maximum(), 2);
            ASSERT_EQ(t.SpinEditContagem->value(), 2) << "the last released count first";
            t.SpinEditContagem->setFocus();
            // The typed digit has to replace the 2 already there. Without the selection the two
            // would combine into 12 or 21, both above the maximum of 2.
            t.SpinEditContagem->selectAll();
            QTest::keyClicks(t.SpinEditContagem, QStringLiteral("1"));
            const QStringList paginas = visualiza(t);
            ASSERT_EQ(paginas.size(), 1);
            EXPECT_TRUE(logo_) << "company 1's logo";
            const QStringList cabecalho = paginas[0].split('\n').mid(0, 6);
            EXPECT_EQ(cabecalho.value(0), "pageHeader | Fechamento do Inventário (Sintético)");
            EXPECT_EQ(cabecalho.value(1),
                      "pageHeader | Almoxarifado: | 30 - LEITURA DE CÓDIGO DE BARRAS - MATRIZ");
            EXPECT_EQ(cabecalho.value(2), "pageHeader | Inventário: | 200 | Contagem: | 1");
            EXPECT_EQ(cabecalho.value(4), "columnHeader | Saldo | Contagem | Diferença");
            EXPECT_EQ(cabecalho.value(5),
                      "columnHeader | Produto | Descrição | Und | Qtde | Peso | Qtde | Peso | "
                      "Qtde | Peso | Crítica");
            const QStringList esperado{
                "detail | 100101 | PICANHA BOVINA RESFRIADA | KG | 04 | 78,00 | 03 | 58,20 | 01 | 19,80 | ",
                "detail | 200201 | LINGUIÇA TOSCANA PCT 5 KG | UN | 12 | 61,20 | 12 | 60,00 | 00 | 1,20 | ",
                "detail | 300301 | FÍGADO BOVINO CONGELADO | KG | 03 | 44,70 | 03 | 44,70 | 00 | 0,00 | ",
                "detail | 100105 | MAMINHA BOVINA RESFRIADA | KG | 02 | 35,10 | 00 | 0,00 | 02 | 35,10 | "
                "(001) Nenhuma leitura realizada",
                "detail | 100102 | CONTRA FILÉ BOVINO RESFRIADO | KG | 00 | 0,00 | 01 | 22,10 | -01 | -22,10 "
                "| "
                "(002) Produto não adicionado no inventário",
                // EAN codes of any company are set apart, the other company's too (400401).
                "detail | 100101 | PICANHA BOVINA RESFRIADA | KG | 04 | 78,00 | 01 | 19,40 | 03 | 58,60 | "
                "(003) Lido código EAN de produto com unidade de medida peso",
                "detail | 400401 | PERNIL SUÍNO CONGELADO | KG | 02 | 45,10 | 02 | 44,60 | 00 | 0,50 | "
                "(003) Lido código EAN de produto com unidade de medida peso",
                "detail | 0000000000 | PRODUTO NÃO LOCALIZADO |  | 00 | 0,00 | 00 | 0,00 | 00 | 0,00 | "
                "(004) Não localizado produto para o CodBar lido",
                "detail | 900901 | SAL GROSSO SC 25 KG | UN | 02 | 51,10 | 01 | 25,70 | 01 | 25,40 | "
                "(005) Produto do tipo aplicação direta",
            };
            // Joined into one string, the comparison covers the order of the lines as well, and a
            // failure shows them side by side.
            EXPECT_EQ(detalhe(paginas).join('\n').toStdString(), esperado.join('\n').toStdString());
        },
        [&](TF_InventarioDetalhe&) {
            // Passed as the second callback but run first, on the detail screen, so the rows are
            // already on the connection when the report is opened.
            PQclear(PQexec(conn_,
                           "call vorna_pcp_pkg_consulta_estoque.carrega_registros_est06(0, now()::timestamp, "
                           "0, 31, 1, 0, 0, 0)"));
        });
}

// Each reading on its own line; the product's code, description, unit and balance only on the
// first line of its group. The count chosen is the only one printed.
TEST_F(RelFechamentoContagemTest, AnalyticLinesPerReadingOfTheChosenCount) {
    relatorio(200, [&](Tela& t) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
        // Clicks near the left edge, on the button's indicator. The middle of a wide radio button
        // can lie outside the area that reacts to the mouse.
        QTest::mouseClick(t.rdbAnalitico, Qt::LeftButton, {}, QPoint(4, t.rdbAnalitico->height() / 2));
        ASSERT_EQ(t.tipoRel(), 1);
        // The count is left as the screen proposes it, which is the last released one, count 2.
        const QStringList paginas = visualiza(t);
        ASSERT_FALSE(paginas.isEmpty());
        EXPECT_TRUE(paginas[0].startsWith("pageHeader | Fechamento do Inventário (Analítico)"));
        EXPECT_TRUE(
            paginas[0].contains("columnHeader | Produto | Descrição | Und | Qtde | Peso | CodBar | Qtde | "
                                "Peso | Usuário Leitura | Data Leitura"));
        const QStringList linhas = detalhe(paginas);
        // The readings are dated two days before the current day, so the expected date is computed
        // and not written out.
        const QString data = QDate::currentDate().addDays(-2).toString("dd/MM/yyyy");
        // Count 2: the four picanha labels (count 1 had three, the report never adds them up).
        const QStringList picanha{
            "detail | 100101 | PICANHA BOVINA RESFRIADA | KG | 04 | 78,00 | 2000000920001 | 01 | 19,70 | "
            "RESTRITO | " +
                data + " 09:41",
            "detail | 2000000920002 | 01 | 19,40 | RESTRITO | " + data + " 09:42",
            "detail | 2000000920003 | 01 | 19,10 | RESTRITO | " + data + " 09:43",
            "detail | 2000000920004 | 01 | 19,80 | RESTRITO | " + data + " 09:44",
        };
        const int primeira = int(linhas.indexOf(picanha[0]));
        ASSERT_GE(primeira, 0) << linhas.join('\n').toStdString();
        // Taking four lines from the first one on proves that the group is unbroken and in reading
        // order. The next line is fetched with value(), which gives an empty string if the group
        // is the last one.
        EXPECT_EQ(linhas.mid(primeira, 4), picanha);
        EXPECT_FALSE(linhas.value(primeira + 4).contains("| 100101 |")) << "the group ends there";
        // A product without reading: one line with a blank bar code; the unknown code counts 0.
        EXPECT_TRUE(linhas.contains(
            "detail | 100105 | MAMINHA BOVINA RESFRIADA | KG | 02 | 35,10 |  | 00 | 0,00 |  | "));
        EXPECT_EQ(linhas.filter("| ETQ-RASGADA-0001 |").size(), 1);
        EXPECT_TRUE(linhas.filter("| ETQ-RASGADA-0001 |")
                        .value(0)
                        .startsWith("detail | 0000000000 | PRODUTO NÃO LOCALIZADO |  | 00 | 0,00 | "
                                    "ETQ-RASGADA-0001 | 00 | 0,00 | RESTRITO"));
        EXPECT_EQ(linhas.filter("| OPERADOR |").size(), 0) << "count 1's readings are not printed";
    });
}

// The Print button prints to a file through the print dialog; View and Print are both guarded.
TEST_F(RelFechamentoContagemTest, PrintsThePdf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("fechamento.pdf");
    // The target has to be set before the click, since the print dialog is answered while the
    // click is being handled.
    dialogs_->printToPdf(pdf);
    relatorio(200, [&](Tela& t) { QTest::mouseClick(t.B_Imprime, Qt::LeftButton); });
    // A missing print job stops the test here, before a PDF that does not exist is read.
    ASSERT_EQ(dialogs_->prints().size(), 1u);
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* esperado :
         {"Fechamento do Inventário (Sintético)", "Almoxarifado:", "Inventário:", "Data Inventário:", "Saldo",
          "Diferença", "Crítica", "PRODUTO NÃO LOCALIZADO", "0000000000", "MORVELIN Software",
          "Usuário:", "Emissão:", "Página:"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado << "\n" << texto.toStdString();
    // The expected name is asked of the database, so it follows whichever login the tests run
    // under. The pattern ties it to its label and allows the run of blanks that the -layout option
    // puts between them.
    const QString usuario = QString::fromStdString(scalar("select session_user"));
    EXPECT_TRUE(texto.contains(QRegularExpression("Usuário:\\s+" + usuario))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QRegularExpression("Página:\\s+1"))) << texto.toStdString();
}

// Descriptions run to 100 characters, bar codes and user names are free texts: the analytic report
// wraps them in their columns instead of cutting them at the box.
TEST_F(RelFechamentoContagemTest, AnalyticWrapsLongTextsInTheirColumns) {
    // Exactly 100 characters, the longest description the report has to cope with. It has spaces
    // to break at, while the bar code and the user name below have none.
    const QString descricao =
        QStringLiteral("PICANHA BOVINA RESFRIADA MATURADA EMBALADA A VACUO PECA INTEIRA COM CAPA DE GORDURA "
                       "SELECAO ESPECIAL");
    const QString codbar = QStringLiteral("ETIQUETA-RASGADA-SEM-LEITURA-0001-CAMARA-37");
    const QString usuario = QStringLiteral("OPERADOR.EMPILHADEIRA.CAMARA.FRIA.TURNO.B");
    relatorio(
        200,
        [&](Tela& t) {
            t.setTipoRel(1);
            // Registers its own handler in place of visualiza because positions, widths and fonts
            // are needed here, and the dumps hold text alone.
            dialogs_->onModal(QStringLiteral("F_Preview"), [&](QDialog& d) {
                auto& preview = static_cast<TF_Preview&>(d);
                QApplication::processEvents();
                const report::Page pagina = preview.document().page(0);
                // Collects a column's text by position: the caption gives the left edge, and
                // detail items that start within 0.01 of it belong to the column. An unknown
                // caption leaves the edge at -1, so nothing matches. The separator has to suit the
                // way the text was broken: a description breaks at spaces and is joined with one,
                // a bar code or user name breaks inside the word and is joined with nothing.
                auto coluna = [&](const QString& titulo, const QString& separador) {
                    double esquerda = -1;
                    for (const auto& item : pagina.items)
                        if (item.band == "columnHeader" && item.text == titulo)
                            esquerda = item.rect.left();
                    QStringList textos;
                    for (const auto& item : pagina.items)
                        if (item.band == "detail" && std::abs(item.rect.left() - esquerda) < 0.01)
                            textos << item.text;
                    return textos.join(separador);
                };
                EXPECT_TRUE(coluna("Descrição", " ").contains(descricao))
                    << coluna("Descrição", "|").toStdString();
                EXPECT_TRUE(coluna("CodBar", "").contains(codbar)) << coluna("CodBar", "|").toStdString();
                EXPECT_TRUE(coluna("Usuário Leitura", "").contains(usuario));
                for (const auto& item : pagina.items) {
                    if (item.band == "detail" && item.kind == report::PageItem::Text) {
                        // The joined text would also be complete if one item ran past its box, so
                        // the width of each piece is checked as well.
                        EXPECT_LE(report::textWidth(item.text, item.font), item.rect.width() + 0.01)
                            << item.text.toStdString();
                    }
                }
                return int(QDialog::Rejected);
            });
            QTest::mouseClick(t.B_Visualiza, Qt::LeftButton);
        },
        [&](TF_InventarioDetalhe&) {
            test_.exec("update vorna_ven.produto set descricao = '" + descricao.toStdString() +
                       "' where codigo_produto = '100101'");
            test_.exec("update vorna_pcp.inventario_codbar set codbar = '" + codbar.toStdString() +
                       "' where id_inventario = 200 and codbar = 'ETQ-RASGADA-0001'");
            // Changes the readings of the whole inventory, whatever their count, while the bar
            // code update touches just the torn label.
            test_.exec("update vorna_pcp.inventario_codbar set usuario_leitura = '" + usuario.toStdString() +
                       "' where id_inventario = 200");
        });
}

// For the same count the count closing screen and the synthetic report list the same cases: a
// weighed direct-application product read by its own EAN code is "(003)" (and "(005)") in both.
// (EAN codes of another company are set apart by the report only; the demo's are removed here.)
TEST_F(RelFechamentoContagemTest, ScreenAndReportShowTheSameCases) {
    test_.exec("delete from vorna_ven.produto_ean where codigo_empresa = 2");
    // Turns the product into a weighed one. Sold by unit it is listed under (005) alone; by
    // weight, reading its EAN code brings it under (003) too.
    test_.exec("update vorna_ven.produto set codigo_unidade_medida = 'KG' where sequencial_produto = 9");
    test_.exec("insert into vorna_ven.produto_ean (codigo_empresa, sequencial_produto, codigo_ean) values "
               "(1, 9, '7890000000099')");
    // The reading belongs to count 1, which is why both screens are set to count 1 below.
    test_.exec(
        "insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, "
        "codbar, numero_contagem, peso, quantidade) values (929901, 200, 9, '7890000000099', 1, 25, 1)");
    using Casos = std::set<std::pair<QString, QString>>; // case, product code
    // Builds a set, so neither the order of the rows nor repeated ones matter, just which product
    // falls under which case. Values are compared as text, whatever column types the two queries
    // use.
    const auto casosDe = [](db::Query& q) {
        Casos r;
        for (int i = 0; i < q.recordCount(); ++i)
            r.insert({db::valueText(q.valueAt(i, q.field(QStringLiteral("CASO")).index())),
                      db::valueText(q.valueAt(i, q.field(QStringLiteral("CODIGO_PRODUTO")).index()))});
        return r;
    };
    Casos relatorioCasos;
    relatorio(200, [&](Tela& t) {
        t.SpinEditContagem->setValue(1);
        // Called for its effect, as the preview makes the report's query run. The pages themselves
        // are not used.
        visualiza(t);
        ASSERT_TRUE(t.qryRelFechamentoSint->isActive());
        // The pairs are copied out while the screen still exists; relatorio expects it to be freed
        // on return.
        relatorioCasos = casosDe(*t.qryRelFechamentoSint);
    });
    // The final comparison would also hold if both sides missed this case, so its presence is
    // checked on its own.
    EXPECT_EQ(relatorioCasos.count({QStringLiteral("3"), QStringLiteral("900901")}), 1u);

    Casos telaCasos;
    vaiPara(200);
    dialogs_->onModal(QStringLiteral("F_FechamentoContagemInventario"), [&](QDialog& d) {
        auto& t = static_cast<TF_FechamentoContagemInventario&>(d);
        t.SpinEditContagem->setValue(1);
        telaCasos = casosDe(*t.qryFechamento);
        const Casos falhas = casosDe(*t.qryFechamentoFalhas);
        // The screen spreads its cases over two queries and the report has them in one, so the two
        // are merged before comparing.
        telaCasos.insert(falhas.begin(), falhas.end());
        return int(QDialog::Rejected);
    });
    altera([&](TF_InventarioDetalhe& d) {
        inventario::CicloInventario ciclo = d.ciclo();
        // Opens the closing screen by its function and not by a button. The handler above has
        // filled telaCasos when the call returns.
        P_AbreFechamentoContagemInventario(ciclo, UsoFechamentoContagem::Finalizar);
    });
    EXPECT_EQ(telaCasos, relatorioCasos);
}
