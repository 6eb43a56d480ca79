/*
 * Checks that the breakdown of a product by date agrees with the product line it was opened from,
 * on both the product closing and the count closing screens. The first test compares the two SQL
 * results directly; the other two open the real dialogs and work their controls from a script. A
 * script has to be registered before its dialog opens, because it runs while the dialog is on
 * display. The queries are cursors shared with the screens and the helpers here move them, so a
 * step that depends on a certain row has to position the query again. Expected dates are offsets
 * from today.
 */
#include "InventarioFixture.h"

#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "inventory/AbreFechamento.h"
#include "inventory/DiferencasPorData.h"
#include "inventory/FechamentoProdutoConsultas.h"
#include "inventory/U_FechamentoContagemInventario.h"
#include "inventory/U_FechamentoInventarioProduto.h"
#include "platform/ui/Grid.h"
#include "tests/support/Workbook.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

#include <map>

namespace {

// Boxes and weight on the stock side, then on the count side. One test fills this by position in
// braces, so reordering the members would silently swap its values. The zero defaults make an
// empty result add up to zero.
struct Totais {
    double volumeEstoque = 0, pesoEstoque = 0, volumeContagem = 0, pesoContagem = 0;
};

// Adds up the four named fields over the whole result. It walks the query's own cursor and leaves
// it on the last row.
Totais soma(db::Query& q, const char* volumeEstoque, const char* pesoEstoque, const char* volumeContagem,
            const char* pesoContagem) {
    Totais t;
    for (int i = 0; i < q.recordCount(); ++i) {
        q.moveTo(i);
        t.volumeEstoque += q.field(QString::fromLatin1(volumeEstoque)).asFloat();
        t.pesoEstoque += q.field(QString::fromLatin1(pesoEstoque)).asFloat();
        t.volumeContagem += q.field(QString::fromLatin1(volumeContagem)).asFloat();
        t.pesoContagem += q.field(QString::fromLatin1(pesoContagem)).asFloat();
    }
    return t;
}

// The checks are EXPECTs, so one mismatch does not hide the other three. The tolerance absorbs
// rounding, since the same weights are added in a different grouping on each side.
void comparaTotais(const Totais& datas, const Totais& linha, const std::string& onde) {
    EXPECT_NEAR(datas.volumeEstoque, linha.volumeEstoque, 1e-6) << onde;
    EXPECT_NEAR(datas.pesoEstoque, linha.pesoEstoque, 1e-6) << onde;
    EXPECT_NEAR(datas.volumeContagem, linha.volumeContagem, 1e-6) << onde;
    EXPECT_NEAR(datas.pesoContagem, linha.pesoContagem, 1e-6) << onde;
}

// The date rows as "date|stock boxes|counted boxes|difference".
QStringList datas(db::Query& q) {
    QStringList out;
    for (int i = 0; i < q.recordCount(); ++i) {
        q.moveTo(i);
        // A row with no DATA is identified by its OBSERVACAO text instead. Whole numbers print
        // without decimals, so 4 boxes in stock and 3 counted end as "|4|3|1". The difference is
        // the query's own column, not computed here, so comparing these texts also checks its
        // sign.
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(q.field(QStringLiteral("DATA")).isNull()
                            ? q.field(QStringLiteral("OBSERVACAO")).asString()
                            : q.field(QStringLiteral("DATA")).asDateTime().date().toString(Qt::ISODate))
                   .arg(q.field(QStringLiteral("VOLUME_ESTOQUE")).asFloat())
                   .arg(q.field(QStringLiteral("VOLUME_CONTAGEM")).asFloat())
                   .arg(q.field(QStringLiteral("VOLUME_DIFERENCA")).asFloat());
    }
    return out;
}

// Uses the same ISO format as datas(), so the two can be compared as text.
QString dias(int n) {
    return QDate::currentDate().addDays(n).toString(Qt::ISODate);
}

} // namespace

class DiferencasPorDataTest : public InventarioFixture {
public:
    // Runs script on the product closing dialog, opened from the detail screen of inventory id.
    // The dialog then ends as Rejected. A failed ASSERT in a script returns from that script
    // alone, so the dialog still ends and the test goes on after this call.
    void abreProduto(int id, const std::function<void(TF_FechamentoInventarioProduto&)>& script) {
        vaiPara(id);
        altera([&](TF_InventarioDetalhe& d) {
            // The cast below is unchecked: it relies on this object name belonging to that dialog
            // class.
            dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
                script(static_cast<TF_FechamentoInventarioProduto&>(dlg));
                return int(QDialog::Rejected);
            });
            inventario::CicloInventario ciclo = d.ciclo();
            P_AbreFechamentoInventarioProduto(ciclo, &d);
        });
    }
    // Same pattern as abreProduto, for the count closing screen opened for finalizing. The
    // integration address is cleared first, before the screen exists.
    void abreContagem(int id, const std::function<void(TF_FechamentoContagemInventario&)>& script) {
        test_.exec("update vorna_mat.integracao_api set url = null where nome = 'MorvelinWebhooks'");
        vaiPara(id);
        dialogs_->onModal(QStringLiteral("F_FechamentoContagemInventario"), [&](QDialog& d) {
            script(static_cast<TF_FechamentoContagemInventario&>(d));
            return int(QDialog::Rejected);
        });
        altera([&](TF_InventarioDetalhe& d) {
            inventario::CicloInventario ciclo = d.ciclo();
            P_AbreFechamentoContagemInventario(ciclo, UsoFechamentoContagem::Finalizar);
        });
    }
};

// Every product of the demo product closings, every count with boxes, every chamber: the date rows
// add up to the product's lines of the closing grid (all lines, whatever their divergence),
// pallets counted by their totals (inventory 151) included.
TEST_F(DiferencasPorDataTest, ProductClosingTotalsEqualTheProductLines) {
    // Pairs of inventory and count number.
    const std::pair<int, int> contagens[] = {{150, 1}, {150, 2}, {151, 1}, {151, 2},
                                             {152, 1}, {153, 1}, {155, 1}};
    // Counts comparisons by product and chamber, not distinct products.
    int produtos = 0;
    for (const auto& [inventario, contagem] : contagens) {
        // Has to run first for each pair, because the keys below are read from the temporary rows
        // of that inventory and count.
        test_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(" + std::to_string(inventario) +
                   ", " + std::to_string(contagem) + ")");
        db::Query chaves;
        // Rows with no stock chamber are given chamber -1, so they form a key of their own instead
        // of a null that could not be passed on as a number.
        chaves.setSql(
            QStringLiteral("select distinct t.sequencial_produto, coalesce(t.id_camara_estoque, -1) camara\n"
                           "  from vorna_pcp.temp_contagem_endereco_pallet t\n"
                           " where t.id_inventario = :i and t.numero_contagem = :c\n"
                           " order by 1, 2"));
        chaves.paramByName(QStringLiteral("i")).setAsInteger(inventario);
        chaves.paramByName(QStringLiteral("c")).setAsInteger(contagem);
        chaves.open();
        for (int k = 0; k < chaves.recordCount(); ++k) {
            chaves.moveTo(k);
            const qint64 produto = chaves.field(QStringLiteral("SEQUENCIAL_PRODUTO")).asInteger();
            // Each key is checked with chamber 0 and with its own chamber. A product found in two
            // chambers therefore goes through four runs, two of them with chamber 0.
            for (qint64 camara : {qint64(0), chaves.field(QStringLiteral("CAMARA")).asInteger()}) {
                db::Query linhas;
                // Wrapping the grid's own SQL narrows it to one product without copying it. It
                // also gives this query the SEQUENCIAL_PRODUTO parameter, so the loop below can
                // fill both queries alike.
                linhas.setSql(QStringLiteral("select * from (") + fechamento_produto::sqlContagem() +
                              QStringLiteral(") g where g.sequencial_produto = :SEQUENCIAL_PRODUTO"));
                db::Query porData;
                porData.setSql(diferencas_por_data::sqlDatasProduto());
                for (db::Query* q : {&linhas, &porData}) {
                    q->paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(inventario);
                    q->paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(contagem);
                    q->paramByName(QStringLiteral("ID_CAMARA")).setAsInteger(camara);
                    q->paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsInteger(produto);
                }
                // Set on the grid's query alone: 2 keeps the lines with and without divergence,
                // which the date rows also cover.
                linhas.paramByName(QStringLiteral("DIVERGENCIA")).setAsInteger(2);
                linhas.open();
                // Grouping by production or by expiry date only moves boxes between rows, so both
                // passes must match the same product lines, which are opened once.
                for (int validade : {0, 1}) {
                    // The query is closed before its parameter changes, so that the next open
                    // reads with the new grouping.
                    porData.close();
                    porData.paramByName(QStringLiteral("POR_VALIDADE")).setAsInteger(validade);
                    porData.open();
                    comparaTotais(
                        soma(porData, "VOLUME_ESTOQUE", "PESO_ESTOQUE", "VOLUME_CONTAGEM", "PESO_CONTAGEM"),
                        soma(linhas, "VOLUME_ESTOQUE", "PESO_ESTOQUE", "VOLUME_CONTAGEM", "PESO_CONTAGEM"),
                        "inventory " + std::to_string(inventario) + " count " + std::to_string(contagem) +
                            " product " + std::to_string(produto) + " chamber " + std::to_string(camara));
                }
                ++produtos;
            }
        }
    }
    // Guards against passing on empty data. Every key adds two, so at least eleven keys are needed
    // to get past 20.
    EXPECT_GT(produtos, 20);
}

// Inventory 155 as the user meets it: the picanha's missing box and the box of another production
// date on their dates at once, the boxes of a date on a double-click, expiry dates on the other
// choice, and the export's date cells.
TEST_F(DiferencasPorDataTest, AddressInventoryShowsTheMissingBoxAndTheOtherDate) {
    // Declared outside the script because the workbook is read after the dialog has ended; the
    // folder is deleted when the test returns.
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("datas.xlsx"));
    abreProduto(155, [&](TF_FechamentoInventarioProduto& t) {
        db::Query& linhas = *t.Q_Contagem;
        // The date view shows the grid's current product, so the row is chosen before the click.
        ASSERT_TRUE(linhas.locate(QStringLiteral("SEQUENCIAL_PRODUTO"), 1));
        QTest::mouseClick(t.SpB_DiferencasPorData, Qt::LeftButton);
        TF_DiferencasPorData& v = *t.View_DiferencasPorData;
        ASSERT_TRUE(v.isVisible());
        EXPECT_FALSE(t.cxGrid_ContagemProduto->isVisible());
        EXPECT_TRUE(v.Lbl_Produto->text().startsWith(QStringLiteral("100101 - ")));
        // In total the product has 4 boxes in stock and 4 counted, so the two differences, 1 and
        // -1, cancel out. They become visible only when split by date.
        EXPECT_EQ(datas(*v.Q_Datas),
                  (QStringList{dias(-21) + QStringLiteral("|4|3|1"), dias(-9) + QStringLiteral("|0|1|-1")}));

        // The boxes of the first date.
        v.Q_Datas->moveTo(0);
        // datas() left the query on its last row, hence the move back to the first one. The cell's
        // rectangle is in viewport coordinates, so the clicks go to the viewport and not to the
        // view itself.
        QAbstractItemView* grade = v.cxGrid_Datas->view();
        const QRect celula = grade->visualRect(grade->model()->index(0, 0));
        // A double-click: press, release, then the second press as a double-click.
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, celula.center());
        QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, celula.center());
        ASSERT_TRUE(v.cxGrid_Caixas->isVisible());
        QStringList caixas;
        for (int i = 0; i < v.Q_Caixas->recordCount(); ++i) {
            v.Q_Caixas->moveTo(i);
            caixas << v.Q_Caixas->field(QStringLiteral("ETIQUETA")).asString() + QStringLiteral(" ") +
                          v.Q_Caixas->field(QStringLiteral("SITUACAO")).asString();
        }
        // The four labels explain the row "4|3|1": three boxes agree and one was not counted.
        EXPECT_EQ(caixas,
                  (QStringList{"910501 CONFERE", "910502 CONFERE", "910503 CONFERE", "910504 NÃO CONTADA"}));

        // The same two rows come back 180 days later: -21 becomes 159 and -9 becomes 171, with
        // unchanged quantities.
        QTest::mouseClick(v.findChild<QRadioButton*>(QStringLiteral("RdgDataValidade")), Qt::LeftButton);
        EXPECT_EQ(datas(*v.Q_Datas),
                  (QStringList{dias(159) + QStringLiteral("|4|3|1"), dias(171) + QStringLiteral("|0|1|-1")}));
        // The open box list belonged to a row of the previous grouping, so it must go away with
        // it.
        EXPECT_FALSE(v.cxGrid_Caixas->isVisible());

        // Printed and exported from the preview.
        dialogs_->onModal(QStringLiteral("F_Preview"), [&](QDialog& d) {
            auto& preview = static_cast<TF_Preview&>(d);
            // Waits up to five seconds for the page to be ready before its content is read.
            EXPECT_TRUE(QTest::qWaitFor([&] { return preview.document().pageCount() == 1; }, 5000));
            const QString pagina = preview.document().page(0).dump();
            EXPECT_TRUE(pagina.contains(QStringLiteral("Diferenças por Data de Validade")))
                << pagina.toStdString();
            EXPECT_TRUE(pagina.contains(QStringLiteral("CÂMARA 38 - CONTAGEM POR DATAS")))
                << pagina.toStdString();
            EXPECT_TRUE(
                pagina.contains(QDate::currentDate().addDays(171).toString(QStringLiteral("dd/MM/yyyy"))));
            // Nested handler: the export dialog opens from inside the preview, so it is registered
            // before the export button is clicked.
            dialogs_->onModal(QStringLiteral("F_RelatorioExportar"), [&](QDialog& e) {
                auto& exporta = static_cast<TF_RelatorioExportar&>(e);
                exporta.caminho->setText(arquivo);
                exporta.cxComboFormaExportar->setCurrentText(QStringLiteral("Excel"));
                QTest::mouseClick(exporta.B_Localiza, Qt::LeftButton);
                return int(QDialog::Accepted);
            });
            QTest::mouseClick(preview.B_Exportar, Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(v.SpB_Imprimir, Qt::LeftButton);

        // The button is a toggle: this second click hides the date view and brings the product
        // grid back.
        QTest::mouseClick(t.SpB_DiferencasPorData, Qt::LeftButton);
        EXPECT_TRUE(t.cxGrid_ContagemProduto->isVisible());
        EXPECT_FALSE(v.isVisible());
    });
    ASSERT_TRUE(QFile::exists(arquivo));
    const auto c = testing_support::sheetCells(arquivo, 1);
    // Row 1 holds the titles; the dates are numbers (serial days) under a date format.
    const QDate base(1899, 12, 30);
    ASSERT_TRUE(c.count(QStringLiteral("A2")));
    // In the sheet's XML a number cell needs no type attribute, while a text cell carries one. An
    // empty type therefore shows that the date was not written as text.
    EXPECT_EQ(c.at(QStringLiteral("A2")).type, QString());
    // Spreadsheet serial days count from 30 December 1899, which makes 1 March 1900 day 61.
    EXPECT_EQ(c.at(QStringLiteral("A2")).value.toDouble(), base.daysTo(QDate::currentDate().addDays(159)));
    EXPECT_EQ(c.at(QStringLiteral("A3")).value.toDouble(), base.daysTo(QDate::currentDate().addDays(171)));
    // The grid's eight columns under their titles; the group key and an empty sheet stay out.
    EXPECT_EQ(c.at(QStringLiteral("H1")).value, QStringLiteral("Peso Diferença"));
    EXPECT_EQ(c.count(QStringLiteral("I1")), 0u);
    EXPECT_TRUE(testing_support::unzipEntry(arquivo, QStringLiteral("xl/worksheets/sheet2.xml")).isEmpty());
}

// Count closing of inventory 200, both counts: for every product of the upper grid the date rows
// add up to its line (balance and readings); readings that are no box's label keep their group.
TEST_F(DiferencasPorDataTest, CountClosingTotalsEqualTheProductLines) {
    abreContagem(200, [&](TF_FechamentoContagemInventario& t) {
        int produtos = 0;
        bool etiquetaDesconhecida = false;
        // The spin box reloads the upper grid for the chosen count.
        for (int contagem : {2, 1}) {
            t.SpinEditContagem->setValue(contagem);
            db::Query& q = *t.qryFechamento;
            for (int i = 0; i < q.recordCount(); ++i) {
                q.moveTo(i);
                // Filled in the order of the members of Totais: stock boxes, stock weight, counted
                // boxes, counted weight.
                const Totais linha{q.field(QStringLiteral("SALDO_QUANTIDADE")).asFloat(),
                                   q.field(QStringLiteral("SALDO_PESO")).asFloat(),
                                   q.field(QStringLiteral("QUANTIDADE_CONTAGEM")).asFloat(),
                                   q.field(QStringLiteral("PESO_CONTAGEM")).asFloat()};
                // Opens the view for the current row. The click at the end of the loop closes it
                // again; without that one, the next product's click would hide the view instead of
                // showing it.
                QTest::mouseClick(t.SpB_DiferencasPorData, Qt::LeftButton);
                TF_DiferencasPorData& v = *t.View_DiferencasPorData;
                ASSERT_TRUE(v.isVisible());
                comparaTotais(
                    soma(*v.Q_Datas, "VOLUME_ESTOQUE", "PESO_ESTOQUE", "VOLUME_CONTAGEM", "PESO_CONTAGEM"),
                    linha, "count " + std::to_string(contagem) + " " + v.Lbl_Produto->text().toStdString());
                // Once a row of group 2 has been found, the short circuit skips further searches.
                // The search may move the date query, so it comes after the totals are taken.
                etiquetaDesconhecida = etiquetaDesconhecida || v.Q_Datas->locate(QStringLiteral("GRUPO"), 2);
                QTest::mouseClick(t.SpB_DiferencasPorData, Qt::LeftButton);
                ++produtos;
            }
        }
        EXPECT_GE(produtos, 6);
        EXPECT_TRUE(etiquetaDesconhecida) << "the EAN readings of a unit product have no box";

        // Liver, count 2: the box not read again stands on its date beside the ones read.
        t.SpinEditContagem->setValue(2);
        ASSERT_TRUE(t.qryFechamento->locate(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("300301")));
        QTest::mouseClick(t.SpB_DiferencasPorData, Qt::LeftButton);
        TF_DiferencasPorData& v = *t.View_DiferencasPorData;
        // An ASSERT, because the box list below is that of the current date row; with a single
        // row, datas() leaves the query on the right one.
        ASSERT_EQ(datas(*v.Q_Datas), QStringList{dias(-21) + QStringLiteral("|3|2|1")});
        v.mostraCaixas();
        QStringList caixas;
        for (int i = 0; i < v.Q_Caixas->recordCount(); ++i) {
            v.Q_Caixas->moveTo(i);
            caixas << v.Q_Caixas->field(QStringLiteral("ETIQUETA")).asString() + QStringLiteral(" ") +
                          v.Q_Caixas->field(QStringLiteral("SITUACAO")).asString();
        }
        // Two labels read and one missing make up "3|2|1". The missing box is NÃO LIDA here, where
        // the address inventory says NÃO CONTADA.
        EXPECT_EQ(caixas,
                  (QStringList{"2000000920011 CONFERE", "2000000920012 CONFERE", "2000000920013 NÃO LIDA"}));
    });
}
