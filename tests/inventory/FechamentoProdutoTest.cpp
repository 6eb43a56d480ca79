#include "InventarioFixture.h"

#include "inventory/AbreFechamento.h"
#include "inventory/FechamentoProdutoConsultas.h"
#include "inventory/U_FechamentoInventarioProduto.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Language.h"
#include "tests/support/ApiDeTeste.h"
#include "tests/support/Screens.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Tela = TF_FechamentoInventarioProduto;

QStringList colunaTexto(db::Query& q, const char* campo) {
    QStringList out;
    for (int i = 0; i < q.recordCount(); ++i) {
        q.moveTo(i);
        out << q.field(QString::fromLatin1(campo)).asString();
    }
    return out;
}

// Clicks the check cell of a data row in a grid, as the user does.
void clicaMarca(ui::Grid& grade, int linhaDataset) {
    const int coluna = grade.columnIndex(QStringLiteral("ATUALIZAR_CONFORME_CONTAGEM"));
    QAbstractItemView* v = grade.view();
    QModelIndex idx;
    if (grade.groupModel() && grade.groupColumn().size())
        idx = grade.groupModel()->indexOfDatasetRow(linhaDataset, coluna);
    else
        idx = v->model()->index(linhaDataset, coluna);
    ASSERT_TRUE(idx.isValid());
    v->scrollTo(idx);
    // The check box sits at the cell's left edge.
    const QRect r = v->visualRect(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
}

// Presses a key where the focus is, the screen being the active window, as the user does.
void tecla(QDialog& tela, Qt::Key k) {
    if (QApplication::activeWindow() != &tela) {
        tela.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &tela; }));
    }
    QTest::keyClick(QApplication::focusWidget(), k);
}

} // namespace

class FechamentoProdutoTest : public InventarioFixture {
public:
    // Opens the detail screen of an inventory and, inside it, the product closing screen; script
    // runs while the closing screen is shown.
    void abre(int id, const std::function<void(Tela&)>& script) {
        vaiPara(id);
        altera([&](TF_InventarioDetalhe& d) {
            dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
                script(static_cast<Tela&>(dlg));
                return int(QDialog::Rejected);
            });
            inventario::CicloInventario ciclo = d.ciclo();
            P_AbreFechamentoInventarioProduto(ciclo, &d);
        });
    }
    int inteiro(const std::string& sql) { return std::stoi(scalar(sql)); }
    // Inventory 150's count 3 released and counted as its count 2.
    void contaTerceiraDe150() {
        test_.exec("insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, "
                   "id_inventario, "
                   "numero_contagem_liberada) values (15003, 150, 3)");
        test_.exec(
            "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
            "numero_contagem, id_lote_entrada, id_endereco_almoxarifado) select id_inventario_contagem + 1, "
            "id_inventario_produto, 3, id_lote_entrada, id_endereco_almoxarifado from "
            "vorna_pcp.inventario_contagem where numero_contagem = 2 and id_inventario_produto between 15001 "
            "and "
            "15004");
    }
    // Inventory 152's count 2 (released) counted as its count 1 for pallet 15208's line.
    void contaSegundaDe152() {
        test_.exec(
            "insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
            "numero_contagem, id_lote_entrada, id_endereco_almoxarifado, id_pallet) select "
            "id_inventario_contagem + 1, id_inventario_produto, 2, id_lote_entrada, "
            "id_endereco_almoxarifado, "
            "id_pallet from vorna_pcp.inventario_contagem where id_inventario_produto = 15208");
    }
};

// ---------------------------------------------------------------- divergence rule

// One working-table row per case (its own inventory): stock at address 3001, chamber 30,
// pallet 910001, 3 boxes of 60 kg; the counted side as the case says.
TEST_F(FechamentoProdutoTest, DivergenceComparesEachPositionWeightAndVolumeApart) {
    struct Caso {
        const char* nome;
        const char* endereco;
        const char* camara;
        const char* pallet;
        const char* peso;
        const char* volume;
        bool divergente1; // count 1: positions and quantities
        bool divergente2; // count 2: only quantities (positions are not compared)
    };
    const Caso casos[] = {
        {"identical", "3001", "30", "910001", "60", "3", false, false},
        {"other address", "3002", "30", "910001", "60", "3", true, false},
        {"other chamber", "3001", "31", "910001", "60", "3", true, false},
        {"other pallet", "3001", "30", "910002", "60", "3", true, false},
        {"heavier", "3001", "30", "910001", "61.5", "3", true, true},
        {"a box short", "3001", "30", "910001", "60", "2", true, true},
        {"2 kg more, 2 boxes fewer", "3001", "30", "910001", "62", "1", true, true},
        {"no counted position", "NULL", "NULL", "NULL", "60", "3", false, false},
    };
    int id = 990000;
    for (const Caso& c : casos) {
        for (int contagem : {1, 2}) {
            ++id;
            test_.exec(
                "insert into vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, "
                "sequencial_produto, codigo_almoxarifado, id_end_almoxarifado_estoque, id_camara_estoque, "
                "id_pallet_estoque, volume_estoque, peso_estoque, id_end_almoxarifado_contagem, "
                "id_camara_contagem, id_pallet_contagem, volume_contagem, peso_contagem, "
                "realizar_contagem_pallet, realizar_contagem_endereco) values (" +
                std::to_string(id) + ", " + std::to_string(contagem) + ", 1, 25, 3001, 30, 910001, 3, 60, " +
                c.endereco + ", " + c.camara + ", " + c.pallet + ", " + c.volume + ", " + c.peso + ", 1, 1)");
            const bool esperado = contagem == 1 ? c.divergente1 : c.divergente2;

            db::Query linhas;
            linhas.setSql(fechamento_produto::sqlContagem());
            linhas.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(id);
            linhas.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsFloat(contagem);
            linhas.paramByName(QStringLiteral("DIVERGENCIA")).setAsFloat(2);
            linhas.paramByName(QStringLiteral("ID_CAMARA")).setAsFloat(0);
            linhas.open();
            ASSERT_EQ(linhas.recordCount(), 1) << c.nome;
            // The product grid of a pallet operation compares positions at every count.
            EXPECT_EQ(linhas.field(QStringLiteral("DIFERENCA")).asString(), c.divergente1 ? "S" : "N")
                << c.nome << " count " << contagem;

            db::Query verifica;
            verifica.setSql(fechamento_produto::sqlVerificaDivergencia());
            verifica.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(id);
            verifica.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsFloat(contagem);
            verifica.open();
            EXPECT_EQ(!verifica.isEmpty(), esperado) << c.nome << " count " << contagem;
        }
    }
}

// A position of several boxes (address 3001, chamber 30, pallet 910001), each box with its stock and
// counted side (volume, kg); the finalization's check sums the whole position, whichever boxes differ.
TEST_F(FechamentoProdutoTest, DivergenceCheckWeighsTheWholePosition) {
    struct Caixa {
        int volumeEstoque;
        const char* pesoEstoque;
        int volumeContagem;
        const char* pesoContagem;
    };
    struct Caso {
        const char* nome;
        std::vector<Caixa> caixas;
        const char* palletContado; // "volume, kg" counted for the pallet at count 1, or "NULL, NULL"
        bool divergente;
    };
    const Caixa igual{1, "20", 1, "20"};
    const Caso casos[] = {
        {"every box as in stock", {igual, igual, igual}, "NULL, NULL", false},
        {"a weightless box not found", {igual, igual, {1, "0", 0, "0"}}, "NULL, NULL", true},
        {"a weightless box not found, nothing weighs",
         {{1, "0", 1, "0"}, {1, "0", 0, "0"}},
         "NULL, NULL",
         false},
        {"a box not found, another of its weight found in its place",
         {igual, {1, "20", 0, "0"}, {0, "0", 1, "20"}},
         "NULL, NULL",
         false},
        {"the pallet counted as in stock", {igual, igual, igual}, "3, 60", false},
        {"the pallet counted a box short", {igual, igual, igual}, "2, 60", true},
        {"negative weights outweigh the difference",
         {{1, "20", 0, "0"}, {1, "-20", 1, "-20"}},
         "NULL, NULL",
         false},
        {"a negative weight elsewhere in the position",
         {{1, "30", 1, "30"}, {1, "-5", 1, "-5"}, {0, "0", 1, "0"}},
         "NULL, NULL",
         true},
    };
    int id = 991000;
    for (const Caso& c : casos) {
        ++id;
        int caixa = 0;
        for (const Caixa& x : c.caixas)
            test_.exec(
                "insert into vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, "
                "id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_end_almoxarifado_estoque, "
                "id_camara_estoque, id_pallet_estoque, volume_estoque, peso_estoque, "
                "id_end_almoxarifado_contagem, id_camara_contagem, id_pallet_contagem, volume_contagem, "
                "peso_contagem, volume_contagem_pallet, peso_contagem_pallet, realizar_contagem_pallet, "
                "realizar_contagem_endereco) values (" +
                std::to_string(id) + ", 1, " + std::to_string(++caixa) + ", 1, 25, 3001, 30, 910001, " +
                std::to_string(x.volumeEstoque) + ", " + x.pesoEstoque + ", 3001, 30, 910001, " +
                std::to_string(x.volumeContagem) + ", " + x.pesoContagem + ", " + c.palletContado +
                ", 1, 1)");
        db::Query verifica;
        verifica.setSql(fechamento_produto::sqlVerificaDivergencia());
        verifica.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(id);
        verifica.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsFloat(1);
        verifica.open();
        EXPECT_EQ(!verifica.isEmpty(), c.divergente) << c.nome;
    }
}

// ---------------------------------------------------------------- the screen

TEST_F(FechamentoProdutoTest, AddressInventoryShowsDivergencesPerChamber) {
    abre(150, [&](Tela& t) {
        EXPECT_EQ(t.windowTitle(), QStringLiteral("Fechamento Contagem por Endereço Almoxarifado"));
        EXPECT_EQ(t.Lbl_Inventario->text(), QStringLiteral("150 - CONTAGEM POR ENDEREÇO"));
        EXPECT_EQ(t.SpinEditContagem->value(), 2);
        EXPECT_EQ(t.SpinEditContagem->maximum(), 2);
        EXPECT_TRUE(t.RdgTipoContagem->isVisible());
        EXPECT_EQ(t.tipoContagem(), 0);
        // Three planned counts, two released: the next one may be released, finalizing may not.
        EXPECT_TRUE(t.SpB_LiberaProximaContagem->isVisible());
        EXPECT_TRUE(t.SpB_LiberaProximaContagem->isEnabled());
        EXPECT_TRUE(t.SpB_Finalizar->isEnabled());
        EXPECT_FALSE(t.Pnl_Right->isVisible()); // L < N: no mark offered

        // Count 2: the address-less box found at 3002 makes a "SEM CÂMARA" tab first.
        ASSERT_EQ(t.TabC_Camara->count(), 3);
        EXPECT_EQ(t.TabC_Camara->tabText(0), QStringLiteral("SEM CÂMARA"));
        EXPECT_EQ(t.TabC_Camara->tabText(1), QStringLiteral("CÂMARA 30 - RESFRIADOS SUL"));

        // Chamber 30, divergent lines: picanha (a box missing, a shipped one found).
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        EXPECT_EQ(t.idCamara(), 30);
        EXPECT_EQ(colunaTexto(*t.Q_Contagem, "CODIGO_PRODUTO"), QStringList{QStringLiteral("100101")});
        // Chamber 31: nothing divergent in count 2; the identical list has both products.
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(2).center());
        EXPECT_TRUE(t.Q_Contagem->isEmpty());
        QTest::mouseClick(t.RdgContagemIdentica, Qt::LeftButton);
        EXPECT_EQ(colunaTexto(*t.Q_Contagem, "CODIGO_PRODUTO"),
                  (QStringList{QStringLiteral("100103"), QStringLiteral("100104")}));
        // Left folds the group row the user is on, though the dataset stays on the other product.
        {
            QTreeView* arvore = t.cxGrid_ContagemProduto->treeView();
            ui::GroupModel& grupos = *t.cxGrid_ContagemProduto->groupModel();
            t.Q_Contagem->first();
            const QModelIndex primeiro = grupos.indexOfDatasetRow(0).parent();
            const QModelIndex segundo = grupos.indexOfDatasetRow(1).parent();
            ASSERT_NE(primeiro, segundo);
            arvore->setFocus();
            arvore->setCurrentIndex(segundo);
            tecla(t, Qt::Key_Left);
            EXPECT_FALSE(arvore->isExpanded(segundo));
            EXPECT_TRUE(arvore->isExpanded(primeiro));
            EXPECT_EQ(t.Q_Contagem->recNo(), 0);
        }
        // Without chamber: the shipped box found, and the box in stock without address found at
        // 3002, which is in the wrong place, so its line is divergent and shows both addresses.
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(0).center());
        EXPECT_EQ(t.idCamara(), -1);
        EXPECT_TRUE(t.Q_Contagem->isEmpty());
        QTest::mouseClick(t.RdgContagemDivergente, Qt::LeftButton);
        EXPECT_EQ(colunaTexto(*t.Q_Contagem, "CODIGO_PRODUTO"),
                  (QStringList{QStringLiteral("100102"), QStringLiteral("100101")}));
        t.Q_Contagem->first();
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("DESCRICAO_ENDERECO_ESTOQUE")).asString(),
                  QStringLiteral("SEM ENDEREÇO INFORMADO"));
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("CODIGO_ENDERECO_CONTAGEM")).asInteger(), 3002);
        EXPECT_TRUE(t.cxGrid_ContagemProduto->isColumnVisible(QStringLiteral("DESCRICAO_ENDERECO_CONTAGEM")));

        // Arrow keys (the screen previews them): Left folds the product's lines, Right unfolds
        // them.
        QTreeView* arvore = t.cxGrid_ContagemProduto->treeView();
        ASSERT_TRUE(arvore->isVisible());
        arvore->setFocus();
        t.Q_Contagem->first();
        const QModelIndex grupo = t.cxGrid_ContagemProduto->groupModel()->indexOfDatasetRow(0).parent();
        ASSERT_TRUE(grupo.isValid());
        EXPECT_TRUE(arvore->isExpanded(grupo));
        tecla(t, Qt::Key_Left);
        EXPECT_FALSE(arvore->isExpanded(grupo));
        tecla(t, Qt::Key_Right);
        EXPECT_TRUE(arvore->isExpanded(grupo));

        // Count 1 through the selector's keys.
        t.SpinEditContagem->setFocus();
        QTest::keyClick(t.SpinEditContagem, Qt::Key_Down);
        EXPECT_EQ(t.numeroContagem(), 1);
        // The tabs are made again and the first, "SEM CÂMARA", shows its own lines only.
        EXPECT_EQ(t.TabC_Camara->currentIndex(), 0);
        EXPECT_EQ(t.idCamara(), -1);
        EXPECT_FALSE(t.SpB_Finalizar->isEnabled()); // a later count is released
        EXPECT_FALSE(t.SpB_LiberaProximaContagem->isEnabled());
        QTest::keyClick(t.SpinEditContagem, Qt::Key_Down); // stays at 1
        EXPECT_EQ(t.SpinEditContagem->value(), 1);
        // Count 1 by chamber: chamber 30 is short of box 910004; the shipped box found has no
        // stock chamber and is listed under "SEM CÂMARA".
        QTest::mouseClick(t.RdgContagemDivergente, Qt::LeftButton);
        ASSERT_EQ(t.TabC_Camara->count(), 3);
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        EXPECT_EQ(colunaTexto(*t.Q_Contagem, "CODIGO_PRODUTO"), QStringList{QStringLiteral("100101")});
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("VOLUME_ESTOQUE")).asInteger(), 4);
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("VOLUME_CONTAGEM")).asInteger(), 3);
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(0).center());
        EXPECT_EQ(colunaTexto(*t.Q_Contagem, "CODIGO_PRODUTO"),
                  (QStringList{QStringLiteral("100102"), QStringLiteral("100101")}));
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("VOLUME_ESTOQUE")).asInteger(), 0);
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("VOLUME_CONTAGEM")).asInteger(), 1);
    });
}

// Maximised on a 1366×768 or a 1600×1000 screen (less a title bar and a panel) every title and value
// of the grids is whole and no caption of the screen is cut: the grids fill the width (an address
// inventory, 150; the pallet grid and its labels, 151 count 2); the nineteen columns of a pallet
// correction (152) ask for more than either width and scroll, each column whole.
TEST_F(FechamentoProdutoTest, FitsCommonScreensWithNothingCut) {
    const QSize tamanhos[] = {{1366, 700}, {1600, 930}};
    const auto confere = [&](Tela& t, std::initializer_list<ui::Grid*> grades, const QString& nome) {
        t.setWindowState(Qt::WindowNoState); // the size of a maximised window on those screens
        for (const QSize& tamanho : tamanhos) {
            t.resize(tamanho);
            QCoreApplication::processEvents();
            for (ui::Grid* g : grades) {
                const std::string onde =
                    g->objectName().toStdString() + " " + std::to_string(tamanho.width());
                QStringList cortados = testing_support::cutTexts(*g);
                const int direita = testing_support::columnsRight(*g);
                const int largura = g->view()->viewport()->width();
                if (direita > largura) {
                    // wider than the grid: it scrolls, and the scroll bar reaches the last column
                    cortados.removeIf(
                        [](const QString& c) { return c.endsWith(QStringLiteral("beyond the view")); });
                    EXPECT_EQ(g->view()->horizontalScrollBar()->maximum(), direita - largura) << onde;
                } else {
                    EXPECT_EQ(direita, largura) << onde;
                }
                EXPECT_EQ(cortados.join(QStringLiteral(" | ")).toStdString(), "") << onde;
            }
            EXPECT_EQ(testing_support::cutCaptions(t).join(QStringLiteral(" | ")).toStdString(), "")
                << tamanho.width();
            testing_support::screenshot(t, nome + QStringLiteral("-%1").arg(tamanho.width()));
        }
    };
    abre(150, [&](Tela& t) {
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        ASSERT_FALSE(t.Q_Contagem->isEmpty());
        confere(t, {t.cxGrid_ContagemProduto}, QStringLiteral("fechamento-endereco"));
        EXPECT_EQ(t.cxGrid_ContagemProduto->view()->horizontalScrollBar()->maximum(), 0);
    });
    abre(151, [&](Tela& t) {
        ASSERT_TRUE(t.cxGrid_ContagemEndereco->isVisible());
        ASSERT_TRUE(t.Q_ProdutoPallet->locate(QStringLiteral("ID_PALLET_ESTOQUE"), 910102));
        confere(t, {t.cxGrid_ContagemEndereco, t.View_ProdutoEtiqueta}, QStringLiteral("fechamento-pallet"));
    });
    abre(152, [&](Tela& t) {
        ASSERT_TRUE(t.cxGrid_ContagemProduto->isVisible());
        ASSERT_TRUE(t.cxGrid_ContagemProduto->isColumnVisible(QStringLiteral("DESCRICAO_ENDERECO_CONTAGEM")));
        ASSERT_TRUE(t.cxGrid_ContagemProduto->isColumnVisible(QStringLiteral("ATUALIZAR_CONFORME_CONTAGEM")));
        confere(t, {t.cxGrid_ContagemProduto}, QStringLiteral("fechamento-produto"));
    });
}

TEST_F(FechamentoProdutoTest, PalletGridFromCountTwoWithLabelsOfThatCount) {
    abre(151, [&](Tela& t) {
        EXPECT_EQ(t.SpinEditContagem->value(), 2);
        EXPECT_FALSE(t.cxGrid_ContagemProduto->isVisible());
        EXPECT_TRUE(t.cxGrid_ContagemEndereco->isVisible());
        EXPECT_FALSE(t.RdgTipoContagem->isVisible());
        EXPECT_TRUE(
            t.cxGrid_ContagemEndereco->isColumnVisible(QStringLiteral("ATUALIZAR_CONFORME_CONTAGEM")));
        EXPECT_TRUE(t.Pnl_Right->isVisible());

        // Chamber 32: pallet 910102 is short of box 910114; its labels are those of count 2.
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(0).center());
        ASSERT_TRUE(t.Q_ProdutoPallet->locate(QStringLiteral("ID_PALLET_ESTOQUE"), 910102));
        EXPECT_EQ(t.Q_ProdutoPallet->field(QStringLiteral("DIFERENCA")).asString(), QStringLiteral("Sim"));
        db::Query& etiquetas = *t.Q_ProdutoEtiqueta;
        ASSERT_EQ(etiquetas.recordCount(), 4);
        int contadas = 0;
        for (int i = 0; i < etiquetas.recordCount(); ++i) {
            etiquetas.moveTo(i);
            contadas += int(etiquetas.field(QStringLiteral("QTDE_DATA_PRODUCAO_CONTAGEM")).asInteger());
        }
        EXPECT_EQ(contadas, 3);
        ASSERT_TRUE(t.Q_ProdutoPallet->locate(QStringLiteral("ID_PALLET_ESTOQUE"), 910101));
        EXPECT_EQ(t.Q_ProdutoPallet->field(QStringLiteral("DIFERENCA")).asString(), QStringLiteral("Não"));

        // Arrow keys on the pallet grid: Left folds the focused pallet (its labels go), Right
        // unfolds it; each pallet keeps its own state, from either view, until the next load.
        ASSERT_GE(t.Q_ProdutoPallet->recordCount(), 2);
        QAbstractItemView* pallets = t.cxGrid_ContagemEndereco->view();
        QAbstractItemView* rotulos = t.View_ProdutoEtiqueta->view();
        t.Q_ProdutoPallet->first();
        pallets->setFocus();
        EXPECT_TRUE(t.View_ProdutoEtiqueta->isVisible());
        struct Passo {
            QAbstractItemView* foco; // where the key is pressed
            Qt::Key tecla;
            int pallet; // row of the pallet focused afterwards
            bool etiquetas;
            QAbstractItemView* focoDepois;
        };
        const Passo passos[] = {
            {pallets, Qt::Key_Left, 0, false, pallets},
            {pallets, Qt::Key_Down, 1, true, pallets}, // the next pallet is still unfolded
            {pallets, Qt::Key_Up, 0, false, pallets},  // the first stays folded
            {pallets, Qt::Key_Right, 0, true, pallets},
            {rotulos, Qt::Key_Right, 0, true, rotulos},
            {rotulos, Qt::Key_Left, 0, false, pallets}, // a label folds its pallet
        };
        for (const Passo& p : passos) {
            const int i = int(&p - passos);
            p.foco->setFocus();
            tecla(t, p.tecla);
            EXPECT_EQ(t.Q_ProdutoPallet->recNo(), p.pallet) << "step " << i;
            EXPECT_EQ(t.View_ProdutoEtiqueta->isVisible(), p.etiquetas) << "step " << i;
            EXPECT_EQ(QApplication::focusWidget(), p.focoDepois) << "step " << i;
        }
        // A new load shows every pallet unfolded.
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(0).center());
        EXPECT_TRUE(t.View_ProdutoEtiqueta->isVisible());

        // Count 1 shows the product grid with the counted positions, pallet by pallet.
        t.SpinEditContagem->setFocus();
        QTest::keyClick(t.SpinEditContagem, Qt::Key_Down);
        EXPECT_TRUE(t.cxGrid_ContagemProduto->isVisible());
        EXPECT_FALSE(t.cxGrid_ContagemEndereco->isVisible());
        EXPECT_TRUE(t.cxGrid_ContagemProduto->isColumnVisible(QStringLiteral("ID_PALLET_ESTOQUE")));
        EXPECT_TRUE(t.cxGrid_ContagemProduto->isColumnVisible(QStringLiteral("DESCRICAO_ENDERECO_CONTAGEM")));
        EXPECT_FALSE(t.Pnl_Right->isVisible());
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        // The pallet weighed 2 kg more than its labels.
        ASSERT_TRUE(t.Q_Contagem->locate(QStringLiteral("ID_PALLET_ESTOQUE;ID_PALLET_CONTAGEM"),
                                         QVariantList{910101, 910101}));
        EXPECT_DOUBLE_EQ(t.Q_Contagem->field(QStringLiteral("PESO_CONTAGEM")).asFloat(),
                         t.Q_Contagem->field(QStringLiteral("PESO_ESTOQUE")).asFloat() + 2.0);
    });
}

// The base form's toolbar speaks the session's language; the screen's own captions exist in
// Portuguese only.
TEST_F(FechamentoProdutoTest, BaseToolbarFollowsTheLanguageOwnCaptionsStayPortuguese) {
    struct Caso {
        int idioma;
        const char* sair;
    };
    const Caso casos[] = {{ui::Spanish, "&Salir"}, {ui::English, "E&xit"}, {ui::Portuguese, "&Sair"}};
    struct VoltaAoPortugues {
        ~VoltaAoPortugues() { ui::mainLanguageDispatcher().setActiveLanguage(ui::Portuguese); }
    } volta;
    int abertas = 0;
    for (const Caso& c : casos) {
        ui::mainLanguageDispatcher().setActiveLanguage(c.idioma);
        abre(150, [&](Tela& t) {
            ++abertas;
            EXPECT_EQ(t.B_Sair->text(), QString::fromUtf8(c.sair)) << c.idioma;
            EXPECT_EQ(t.Sair1->text(), QString::fromUtf8(c.sair)) << c.idioma;
            EXPECT_EQ(t.B_Sair->toolTip(), QStringLiteral("Fechar a tela")) << c.idioma;
            EXPECT_EQ(t.windowTitle(), QStringLiteral("Fechamento Contagem por Endereço Almoxarifado"));
            EXPECT_EQ(t.SpB_LiberaProximaContagem->text(), QStringLiteral("&Liberar Próxima Contagem"));
            EXPECT_EQ(t.SpB_LiberaProximaContagem->toolTip(),
                      QStringLiteral("Liberação para a Próxima Contagem"));
            EXPECT_EQ(t.SpB_Finalizar->text(), QStringLiteral("&Finalizar"));
            EXPECT_EQ(t.b_InverterSelecao->text(), QStringLiteral("Inverter Seleção"));
            EXPECT_EQ(t.RdgContagemIdentica->text(), QStringLiteral("Contagem Idêntica"));
        });
    }
    EXPECT_EQ(abertas, 3);
}

TEST_F(FechamentoProdutoTest, MarksAreWrittenToTheRowsOfTheLineThatChanged) {
    // Pallet rows (count 2 of inventory 151): a click writes the pallet's rows only; a row
    // without address, pallet or chamber writes the rows where those keys are null.
    test_.exec("insert into vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, "
               "numero_contagem, id_lote_entrada, id_endereco_almoxarifado) values (99101312, 15101, 2, "
               "910131, 3301)");
    abre(151, [&](Tela& t) {
        ASSERT_EQ(t.TabC_Camara->tabText(0), QStringLiteral("SEM CÂMARA"));
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(0).center());
        ASSERT_EQ(t.Q_ProdutoPallet->recordCount(), 1);
        EXPECT_EQ(t.Q_ProdutoPallet->field(QStringLiteral("ID_PALLET_ESTOQUE")).asInteger(), 0);
        clicaMarca(*t.cxGrid_ContagemEndereco, 0);

        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        ASSERT_TRUE(t.Q_ProdutoPallet->locate(QStringLiteral("ID_PALLET_ESTOQUE"), 910102));
        clicaMarca(*t.cxGrid_ContagemEndereco, t.Q_ProdutoPallet->recNo());
    });
    // (the marks' statements name no count: count 1's rows, made at its release, take them too)
    EXPECT_EQ(
        scalar("select string_agg(id_lote_entrada::text, ',' order by id_lote_entrada) from "
               "vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 151 and numero_contagem = 2 "
               "and atualizar_conforme_contagem = 1"),
        "910111,910112,910113,910114,910131");

    // Pallet correction (inventory 152, count 1): a product line is its product on its chamber
    // and pallet; "Selecionar Todos" then "Inverter Seleção" leave nothing marked.
    abre(152, [&](Tela& t) {
        EXPECT_FALSE(t.RdgTipoContagem->isVisible());
        EXPECT_TRUE(t.cxGrid_ContagemProduto->isColumnVisible(QStringLiteral("ATUALIZAR_CONFORME_CONTAGEM")));
        ASSERT_TRUE(t.Q_Contagem->locate(QStringLiteral("ID_PALLET_ESTOQUE;ID_PALLET_CONTAGEM"),
                                         QVariantList{910201, 910202}));
        clicaMarca(*t.cxGrid_ContagemProduto, t.Q_Contagem->recNo());
        EXPECT_EQ(scalar("select string_agg(id_lote_entrada::text, ',' order by id_lote_entrada) from "
                         "vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 152 and "
                         "atualizar_conforme_contagem = 1"),
                  "910201,910202,910203,910204");
        QTest::mouseClick(t.b_SelecionarTodos, Qt::LeftButton);
        EXPECT_EQ(
            inteiro("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 152 "
                    "and atualizar_conforme_contagem = 0"),
            0);
        QTest::mouseClick(t.b_InverterSelecao, Qt::LeftButton);
        EXPECT_EQ(
            inteiro("select count(*) from vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 152 "
                    "and atualizar_conforme_contagem = 1"),
            0);
    });

    // A product line of an address count at its last planned count: every row of the product.
    contaTerceiraDe150();
    abre(150, [&](Tela& t) {
        EXPECT_EQ(t.SpinEditContagem->value(), 3);
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        EXPECT_TRUE(t.Pnl_Right->isVisible());
        ASSERT_EQ(t.Q_Contagem->recordCount(), 1);
        clicaMarca(*t.cxGrid_ContagemProduto, 0);
    });
    EXPECT_EQ(scalar("select string_agg(distinct sequencial_produto::text, ',') from "
                     "vorna_pcp.temp_contagem_endereco_pallet where id_inventario = 150 and "
                     "atualizar_conforme_contagem = 1"),
              "1");
}

TEST_F(FechamentoProdutoTest, ReleaseNeedsACountAndAsksAboutReaddressing) {
    abre(154, [&](Tela& t) {
        EXPECT_TRUE(t.SpB_LiberaProximaContagem->isEnabled());
        EXPECT_FALSE(t.SpB_Finalizar->isEnabled()); // nothing counted, three planned counts
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Atenção! Não é possível Liberar Próxima Contagem para esse "
                                 "Inventário pois não foi realizado nenhuma contagem ainda. Por "
                                 "favor verifique!"));
        EXPECT_EQ(dialogs_->messages().back().icon, ui::Icon::Error);
        EXPECT_TRUE(t.isVisible());
    });
    EXPECT_EQ(
        inteiro("select count(*) from vorna_pcp.controle_contagem_inventario where id_inventario = 154"), 1);

    // Pallet correction with a box counted at another address: refusing the re-addressing
    // releases nothing.
    abre(152, [&](Tela& t) {
        dialogs_->answers({ui::Button::Yes, ui::Button::No});
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Os Pallets selecionados serão reendereçados. Confirma?"));
        EXPECT_TRUE(t.isVisible());
    });
    EXPECT_EQ(
        inteiro("select count(*) from vorna_pcp.controle_contagem_inventario where id_inventario = 152"), 1);
}

TEST_F(FechamentoProdutoTest, FinalizingWaitsForThePlannedCountsWhileLinesDiverge) {
    // Three planned counts, readings up to count 2, divergent lines: refused before any question.
    abre(150, [&](Tela& t) {
        ASSERT_TRUE(t.SpB_Finalizar->isEnabled());
        QTest::mouseClick(t.SpB_Finalizar, Qt::LeftButton);
        ASSERT_EQ(dialogs_->messages().size(), 1u);
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Atenção! Não é permitido finalizar o Inventário com Contagens "
                                 "Divergentes! Realize a liberação da Próxima Contagem!"));
        EXPECT_EQ(dialogs_->messages().back().icon, ui::Icon::Warning);
        EXPECT_TRUE(t.isVisible());
    });

    // One planned count: the divergence does not stop it; No leaves everything as it was.
    abre(153, [&](Tela& t) {
        EXPECT_FALSE(t.SpB_LiberaProximaContagem->isVisible());
        dialogs_->clear();
        dialogs_->answer(ui::Button::No);
        QTest::mouseClick(t.SpB_Finalizar, Qt::LeftButton);
        ASSERT_EQ(dialogs_->messages().size(), 1u);
        EXPECT_EQ(dialogs_->messages().back().caption, QStringLiteral(".:: Confirmação ::."));
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Deseja finalizar a contagem de Produtos?\r\rObs: \"O estoque "
                                 "será ajustado de acordo com as etiquetas lidas\".\rEste "
                                 "processo poderá demorar alguns minutos ..."));
        EXPECT_TRUE(t.isVisible());
    });
    EXPECT_EQ(scalar("select situacao from vorna_pcp.inventario where id_inventario = 153"), "1");
}

// With the reference integration API, as the finalization posts the document.
class FechamentoProdutoComApi : public FechamentoProdutoTest {
public:
    void SetUp() override {
        FechamentoProdutoTest::SetUp();
        api_ = std::make_unique<testing_support::ApiDeTeste>("senha-do-teste");
        api_->registra(test_);
        api_->confia();
        module_->Database1->setParams(
            {QStringLiteral("SERVER NAME=") + QString::fromStdString(test_.conninfo())});
    }
    void TearDown() override {
        FechamentoProdutoTest::TearDown();
        api_.reset();
    }
    std::vector<nlohmann::ordered_json> documentos() {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& r : api_->received())
            if (r.answeredStatus == 200)
                out.push_back(nlohmann::ordered_json::parse(r.body, nullptr, false));
        return out;
    }
    // Position of every box of warehouse 27 and the postings of its products.
    std::string estoque() {
        return scalar(
                   "select string_agg(id_lote_entrada || '@' || id_endereco_almoxarifado || '/' || "
                   "id_pallet, ' ' "
                   "order by id_lote_entrada) from vorna_pcp.lote_entrada where codigo_almoxarifado = 27") +
               " | " +
               scalar(
                   "select count(*) || ':' || coalesce(sum(quantidade), 0) || ':' || coalesce(sum(peso), 0) "
                   "from vorna_pcp.lancamento_estoque where codigo_almoxarifado = 27");
    }

    std::unique_ptr<testing_support::ApiDeTeste> api_;
};

// Pallet correction 152: count 2 is released with the re-addressing confirmed, which moves the box
// found on the other pallet there at once; count 2 is counted like count 1 and finalized from the
// detail screen's "Finalizar" (nothing diverges any more); undoing the finalization puts the box
// back where it stood before the inventory.
TEST_F(FechamentoProdutoComApi, FinalizeThenUndoReturnsTheExactStock) {
    const std::string antes = estoque();
    abre(152, [&](Tela& t) {
        dialogs_->answers({ui::Button::Yes, ui::Button::Yes});
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Os Pallets selecionados serão reendereçados. Confirma?"));
        EXPECT_FALSE(t.isVisible());
    });
    EXPECT_EQ(
        scalar("select reenderecar from vorna_pcp.controle_contagem_inventario where id_inventario = 152 and "
               "numero_contagem_liberada = 2"),
        "1");
    EXPECT_EQ(scalar("select id_endereco_almoxarifado || '/' || id_pallet from vorna_pcp.lote_entrada where "
                     "id_lote_entrada = 910204"),
              "3402/910202");
    contaSegundaDe152();

    vaiPara(152);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
            Tela& t = static_cast<Tela&>(dlg);
            EXPECT_EQ(t.SpinEditContagem->value(), 2);
            EXPECT_TRUE(t.cxGrid_ContagemEndereco->isVisible());
            // 910204 now stands on pallet 910202, where count 2 found it: no pallet diverges.
            EXPECT_FALSE(t.Q_ProdutoPallet->locate(QStringLiteral("DIFERENCA"), QStringLiteral("Sim")));
            // Count 2 lists pallets, not product lines: finalizing stays possible.
            EXPECT_TRUE(t.SpB_Finalizar->isEnabled());
            dialogs_->answer(ui::Button::Yes);
            QTest::mouseClick(t.SpB_Finalizar, Qt::LeftButton);
            EXPECT_FALSE(t.isVisible()) << ultimaMensagem().toStdString();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(d.b_finaliza, Qt::LeftButton);
        EXPECT_EQ(d.MainTable->field(QStringLiteral("SITUACAO")).asInteger(), 2);
        EXPECT_EQ(
            scalar("select id_endereco_almoxarifado || '/' || id_pallet from vorna_pcp.lote_entrada where "
                   "id_lote_entrada = 910204"),
            "3402/910202");
        EXPECT_EQ(scalar("select string_agg(origem || ':' || id_lote_entrada, ' ') from "
                         "vorna_pcp.inventario_movimento_lote where id_inventario = 152"),
                  "L:910204");
        ASSERT_TRUE(d.b_desfaz_finaliza->isEnabled());
        dialogs_->answer(ui::Button::Yes);
        QTest::mouseClick(d.b_desfaz_finaliza, Qt::LeftButton);
        EXPECT_EQ(d.MainTable->field(QStringLiteral("SITUACAO")).asInteger(), 1);
    });
    EXPECT_EQ(estoque(), antes);
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_movimento_lote where id_inventario = 152"),
              "0");
    const auto docs = documentos();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].at("operacao"), "insert");
    EXPECT_EQ(docs[0].at("dados").at("documento"), 152);
    EXPECT_EQ(docs[1].at("operacao"), "delete");
}

// The header's unsaved edit goes with a finalization from the product closing screen.
TEST_F(FechamentoProdutoComApi, FinalizingFromTheClosingScreenSavesTheHeadersEdits) {
    abre(152, [&](Tela& t) {
        dialogs_->answers({ui::Button::Yes, ui::Button::Yes});
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
    });
    contaSegundaDe152();
    vaiPara(152);
    altera([&](TF_InventarioDetalhe& d) {
        ASSERT_EQ(d.dbcbCustoMedio->currentIndex(), 0);
        d.dbcbCustoMedio->setFocus();
        QTest::keyClick(d.dbcbCustoMedio, Qt::Key_Down);
        ASSERT_EQ(d.dbcbCustoMedio->currentIndex(), 1);
        dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
            Tela& t = static_cast<Tela&>(dlg);
            dialogs_->answer(ui::Button::Yes);
            QTest::mouseClick(t.SpB_Finalizar, Qt::LeftButton);
            EXPECT_FALSE(t.isVisible()) << ultimaMensagem().toStdString();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(d.b_finaliza, Qt::LeftButton);
        EXPECT_EQ(d.MainTable->field(QStringLiteral("SITUACAO")).asInteger(), 2);
        EXPECT_EQ(d.dbcbCustoMedio->currentIndex(), 1);
    });
    EXPECT_EQ(
        scalar("select situacao || ':' || custo_medio from vorna_pcp.inventario where id_inventario = 152"),
        "2:1");
}

// A header the rules refuse stops the closing screen's finalization with the reason.
TEST_F(FechamentoProdutoComApi, ARefusedHeaderStopsTheClosingScreensFinalization) {
    abre(152, [&](Tela& t) {
        dialogs_->answers({ui::Button::Yes, ui::Button::Yes});
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
    });
    contaSegundaDe152();
    vaiPara(152);
    altera([&](TF_InventarioDetalhe& d) {
        // Another workstation deactivated the operation meanwhile.
        test_.exec("update vorna_pcp.operacao_inventario set ativo = 0 where codigo_operacao = 16");
        QTest::keyClick(d.dbcbCustoMedio, Qt::Key_Down);
        dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
            Tela& t = static_cast<Tela&>(dlg);
            dialogs_->answer(ui::Button::Yes);
            QTest::mouseClick(t.SpB_Finalizar, Qt::LeftButton);
            EXPECT_EQ(ultimaMensagem(), QStringLiteral("Operação não cadastrada no Sistema!"));
            EXPECT_TRUE(t.isVisible());
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(d.b_finaliza, Qt::LeftButton);
    });
    EXPECT_EQ(
        scalar("select situacao || ':' || custo_medio from vorna_pcp.inventario where id_inventario = 152"),
        "1:0");
}

// As a new user: inventory 154 (by address, two planned counts) is counted with vorna-coleta,
// its divergences are looked at per chamber, count 2 is released and counted, the divergent
// lines are marked and finalized; the stock posting is what the screen showed, the balance is the
// boxes standing in the chambers, and the document is posted. Picanha 910431, stocked at 3603
// (not an address of the inventory), is found at 3601: a box in the wrong place, shown divergent,
// and moved there with 910422 by the re-addressing confirmed at the release.
TEST_F(FechamentoProdutoComApi, AddressInventoryCountedWithTheReaderThenClosed) {
    auto conta = [&](int contagem, const char* caixa, const char* endereco) {
        QProcess coleta;
        coleta.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../../tools/coleta/vorna-coleta"),
            {QStringLiteral("--db"), QString::fromStdString(test_.conninfo()), QStringLiteral("conta"),
             QStringLiteral("154"), QString::number(contagem), QString::fromLatin1(caixa),
             QStringLiteral("--endereco"), QString::fromLatin1(endereco)});
        ASSERT_TRUE(coleta.waitForFinished(30000));
        ASSERT_EQ(coleta.exitCode(), 0) << coleta.readAllStandardError().toStdString();
    };
    // 910403 is not found; 910422 (chamber 37) and 910431 (3603) are found at 3601 in chamber 36.
    auto contaTudo = [&](int contagem) {
        for (auto [caixa, endereco] : {std::pair{"910401", "3601"},
                                       {"910402", "3601"},
                                       {"910411", "3602"},
                                       {"910412", "3602"},
                                       {"910421", "3701"},
                                       {"910422", "3601"},
                                       {"910431", "3601"}})
            conta(contagem, caixa, endereco);
    };
    // The line of the box from outside: stock at 3603, counted at 3601, divergent, with both
    // addresses on the grid.
    auto foraDoLugar = [&](Tela& t) {
        ASSERT_TRUE(t.Q_Contagem->locate(QStringLiteral("CODIGO_ENDERECO_ESTOQUE"), 3603));
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("CODIGO_ENDERECO_CONTAGEM")).asInteger(), 3601);
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("DIFERENCA")).asString(), QStringLiteral("S"));
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("VOLUME_ESTOQUE")).asInteger(), 1);
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("VOLUME_CONTAGEM")).asInteger(), 1);
        for (const char* campo : {"CODIGO_ENDERECO_ESTOQUE", "DESCRICAO_ENDERECO_ESTOQUE",
                                  "CODIGO_ENDERECO_CONTAGEM", "DESCRICAO_ENDERECO_CONTAGEM"})
            EXPECT_TRUE(t.cxGrid_ContagemProduto->isColumnVisible(QString::fromLatin1(campo))) << campo;
    };
    const std::string saldo = "select quantidade::float8 || ' ' || peso::float8 from "
                              "vorna_pcp_pkg_inventario.saldo_estoque(29, 1)";
    const std::string fisico = "select count(*) || ' ' || sum(peso)::float8 from vorna_pcp.lote_entrada "
                               "where id_lote_entrada in (910401, 910402, 910431)";
    contaTudo(1);

    abre(154, [&](Tela& t) {
        ASSERT_EQ(t.TabC_Camara->count(), 2);
        EXPECT_EQ(t.TabC_Camara->tabText(0), QStringLiteral("CÂMARA 36 - RESFRIADOS CENTRAL"));
        EXPECT_EQ(colunaTexto(*t.Q_Contagem, "CODIGO_PRODUTO"),
                  (QStringList{QStringLiteral("100101"), QStringLiteral("100101")}));
        foraDoLugar(t);
        // The chamber's picanha line shows where its boxes stand and were counted, not "no address".
        ASSERT_TRUE(t.Q_Contagem->locate(QStringLiteral("VOLUME_ESTOQUE"), 3));
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("CODIGO_ENDERECO_ESTOQUE")).asInteger(), 3601);
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("CODIGO_ENDERECO_CONTAGEM")).asInteger(), 3601);
        const QString endereco = QString::fromStdString(
            scalar("select descricao from vorna_mat.endereco_almoxarifado where busca = 3601"));
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("DESCRICAO_ENDERECO_ESTOQUE")).asString(), endereco);
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("DESCRICAO_ENDERECO_CONTAGEM")).asString(), endereco);
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        EXPECT_TRUE(t.Q_Contagem->isEmpty());
        EXPECT_FALSE(t.Pnl_Right->isVisible());                // count 2 still to come
        dialogs_->answers({ui::Button::Yes, ui::Button::Yes}); // release; re-address 910422, 910431
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
        EXPECT_FALSE(t.isVisible());
    });
    EXPECT_EQ(
        scalar("select string_agg(origem || ':' || id_lote_entrada || ':' || id_endereco_anterior || '>' "
               "|| id_endereco_novo, ' ' order by id_lote_entrada) from "
               "vorna_pcp.inventario_movimento_lote where id_inventario = 154"),
        "L:910422:3701>3601 L:910431:3603>3601");
    contaTudo(2);

    double quantidade = 0, peso = 0;
    vaiPara(154);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
            Tela& t = static_cast<Tela&>(dlg);
            EXPECT_EQ(t.SpinEditContagem->value(), 2);
            EXPECT_TRUE(t.Pnl_Right->isVisible());
            EXPECT_EQ(t.Q_Contagem->recordCount(), 1); // the boxes stand where they were found
            for (int i = 0; i < t.Q_Contagem->recordCount(); ++i) {
                t.Q_Contagem->moveTo(i);
                quantidade += t.Q_Contagem->field(QStringLiteral("VOLUME_CONTAGEM")).asFloat() -
                              t.Q_Contagem->field(QStringLiteral("VOLUME_ESTOQUE")).asFloat();
                peso += t.Q_Contagem->field(QStringLiteral("PESO_CONTAGEM")).asFloat() -
                        t.Q_Contagem->field(QStringLiteral("PESO_ESTOQUE")).asFloat();
            }
            clicaMarca(*t.cxGrid_ContagemProduto, 0);
            dialogs_->answer(ui::Button::Yes);
            QTest::mouseClick(t.SpB_Finalizar, Qt::LeftButton);
            EXPECT_FALSE(t.isVisible()) << ultimaMensagem().toStdString();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(d.b_finaliza, Qt::LeftButton);
    });
    EXPECT_EQ(scalar("select situacao from vorna_pcp.inventario where id_inventario = 154"), "2");
    EXPECT_EQ(
        QString::fromStdString(scalar("select string_agg(sequencial_produto || ':' || quantidade::float8 || "
                                      "':' || round(peso, 3)::float8, ' ') from vorna_pcp.lancamento_estoque "
                                      "where id_inventario = 154")),
        QStringLiteral("1:%1:%2").arg(quantidade).arg(std::round(peso * 1000) / 1000));
    EXPECT_EQ(scalar(saldo), scalar(fisico));
    EXPECT_EQ(scalar("select id_endereco_almoxarifado from vorna_pcp.lote_entrada where id_lote_entrada = "
                     "910431"),
              "3601");
    const auto docs = documentos();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].at("dados").at("documento"), 154);
    bool achou = false;
    for (const auto& item : docs[0].at("dados").at("itens"))
        achou = achou || item.at("codigo_produto") == "100101";
    EXPECT_TRUE(achou) << docs[0].dump();
}

// A product closing line shows marked only when every box of it is; marking it marks them all.
TEST_F(FechamentoProdutoTest, ALineIsMarkedWhenEveryBoxOfItIs) {
    // Inventory 150 at its last planned count (3), counted like count 2: chamber 30 misses 910004.
    contaTerceiraDe150();
    test_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(150, 3)");
    // Every box of the product marked but one, counted after the line was marked.
    test_.exec("update vorna_pcp.temp_contagem_endereco_pallet set atualizar_conforme_contagem = "
               "case when id_lote_entrada = 910002 then 0 else 1 end where id_inventario = 150 and "
               "sequencial_produto = 1");
    const std::string desmarcadas = "select count(*) from vorna_pcp.temp_contagem_endereco_pallet where "
                                    "id_inventario = 150 and sequencial_produto = 1 and "
                                    "coalesce(atualizar_conforme_contagem, 0) = 0";
    abre(150, [&](Tela& t) {
        QTest::mouseClick(t.TabC_Camara, Qt::LeftButton, {}, t.TabC_Camara->tabRect(1).center());
        ASSERT_EQ(t.Q_Contagem->recordCount(), 1);
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("ATUALIZAR_CONFORME_CONTAGEM")).asInteger(), 0);
        clicaMarca(*t.cxGrid_ContagemProduto, 0);
        EXPECT_EQ(inteiro(desmarcadas), 0);
        t.Q_Contagem->close();
        t.Q_Contagem->open();
        EXPECT_EQ(t.Q_Contagem->field(QStringLiteral("ATUALIZAR_CONFORME_CONTAGEM")).asInteger(), 1);
    });
}

// The list shows its default filter (finalized inventories hidden). While the product closing
// screen of 152 is open, another workstation finalizes it: Finalizar is refused each time it is
// pressed (the routine ran once, no document), the screen closes, and the detail screen stays
// open on the stored situation.
TEST_F(FechamentoProdutoComApi, StaleScreenNeverFinalizesAgain) {
    abre(152, [&](Tela& t) {
        dialogs_->answers({ui::Button::Yes, ui::Button::Yes});
        QTest::mouseClick(t.SpB_LiberaProximaContagem, Qt::LeftButton);
    });
    contaSegundaDe152();
    vaiPara(152);
    lista().CkB_Finalizado->setChecked(false);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& dlg) {
            Tela& t = static_cast<Tela&>(dlg);
            test_.exec("begin; update vorna_pcp.inventario set situacao = 2, data_fim_contagem = "
                       "localtimestamp(0) where id_inventario = 152; call "
                       "vorna_pcp_pkg_inventario.finalizar_inventario(152, 2); commit");
            const std::string depoisDaOutra = estoque();
            for (int vez = 0; vez < 2; ++vez) {
                dialogs_->answer(ui::Button::Yes);
                age([&] { t.SpB_FinalizarClick(); });
                EXPECT_TRUE(ultimaMensagem().startsWith(QStringLiteral(
                    "A situação deste inventário foi alterada em outra estação de trabalho (agora: "
                    "Finalizado).")))
                    << ultimaMensagem().toStdString();
                EXPECT_EQ(estoque(), depoisDaOutra);
            }
            EXPECT_FALSE(t.isVisible());
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(d.b_finaliza, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.MainTable->field(QStringLiteral("ID_INVENTARIO")).asInteger(), 152);
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Finalizado"));
        EXPECT_TRUE(d.b_desfaz_finaliza->isEnabled());
    });
    EXPECT_TRUE(documentos().empty());
}

// The product lines the closing adds for the finalization go with it: when another workstation
// finalized the inventory first, the refused finalization leaves none behind.
TEST_F(FechamentoProdutoTest, ARefusedFinalizationAddsNoProductLines) {
    // Inventory 154 has no product lines yet; in one planned count its divergence does not stop it.
    test_.exec("update vorna_pcp.operacao_inventario set numero_contagem = 1 where codigo_operacao = 151");
    const std::string linhas = "select count(*) from vorna_pcp.inventario_produto where id_inventario = 154";
    const std::string antes = scalar(linhas);
    abre(154, [&](Tela& t) {
        test_.exec("update vorna_pcp.inventario set situacao = 2 where id_inventario = 154");
        dialogs_->answer(ui::Button::Yes);
        QTest::mouseClick(t.SpB_Finalizar, Qt::LeftButton);
        EXPECT_TRUE(ultimaMensagem().startsWith(
            QStringLiteral("A situação deste inventário foi alterada em outra estação de trabalho")))
            << ultimaMensagem().toStdString();
    });
    EXPECT_EQ(scalar(linhas), antes);
    // What the finalization would have added.
    test_.exec("call vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(154)");
    EXPECT_GT(inteiro(linhas), std::stoi(antes));
}

// The chamber tabs, found by one probe per chamber, are the distinct stock chambers of the
// count's rows (the boxes without one last but first in order, as "SEM CÂMARA"), for every
// inventory of the working table and every count, "all counts" (0) included.
TEST_F(FechamentoProdutoTest, ChamberListIsTheDistinctChambersOfTheCount) {
    // A box of count 2 alone in a chamber of its own, a box without chamber in count 1, and a box of
    // an operation counting neither by pallet nor by address.
    test_.exec("insert into vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, "
               "id_lote_entrada, id_camara_estoque, realizar_contagem_pallet, realizar_contagem_endereco) "
               "values (150, 2, 99999001, (select max(id_camara) from vorna_mat.camara), 1, 1)");
    test_.exec("insert into vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, "
               "id_lote_entrada, id_camara_estoque, realizar_contagem_pallet, realizar_contagem_endereco) "
               "values (150, 1, 99999002, null, 1, 0), (150, 1, 99999003, 30, 0, 0)");
    const QString referencia = QStringLiteral(
        "select string_agg(coalesce(t.id_camara_estoque::text, '-'), ',' order by coalesce(c.codigo_camara, "
        "-1))\n"
        "  from (select distinct cep.id_camara_estoque\n"
        "          from vorna_pcp.temp_contagem_endereco_pallet cep\n"
        "         where cep.id_inventario = cast(:ID_INVENTARIO as numeric)\n"
        "           and (cep.realizar_contagem_pallet > 0 or cep.realizar_contagem_endereco > 0)\n"
        "           and (coalesce(cep.numero_contagem, 1) = cast(:NUMERO_CONTAGEM as integer)\n"
        "                or cast(:NUMERO_CONTAGEM as integer) = 0)) t\n"
        "  left join vorna_mat.camara c on c.id_camara = t.id_camara_estoque");
    db::Query esperado(QStringLiteral("Data_Base")), camaras(QStringLiteral("Data_Base"));
    esperado.setSql(referencia);
    camaras.setSql(fechamento_produto::sqlCamaras());
    const QStringList inventarios =
        QString::fromStdString(scalar("select string_agg(distinct id_inventario::text, ',') from "
                                      "vorna_pcp.temp_contagem_endereco_pallet"))
            .split(',');
    ASSERT_GE(inventarios.size(), 3);
    int comCamaras = 0;
    for (const QString& id : inventarios)
        for (int contagem : {0, 1, 2, 3}) {
            for (db::Query* q : {&esperado, &camaras}) {
                q->close();
                q->paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(id.toLongLong());
                q->paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(contagem);
                q->open();
            }
            QStringList achadas;
            for (camaras.first(); !camaras.eof(); camaras.next()) {
                achadas << (camaras.field(QStringLiteral("ID_CAMARA")).isNull()
                                ? QStringLiteral("-")
                                : camaras.field(QStringLiteral("ID_CAMARA")).asString());
                EXPECT_EQ(camaras.field(QStringLiteral("TABINDEX")).asInteger(), achadas.size() - 1);
            }
            EXPECT_EQ(achadas.join(','), esperado.fieldAt(0).asString())
                << "inventory " << id.toStdString() << ", count " << contagem;
            comCamaras += !achadas.isEmpty();
        }
    EXPECT_GE(comCamaras, 3);
    // The cases added above are among them.
    camaras.close();
    camaras.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(150);
    camaras.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(2);
    camaras.open();
    EXPECT_TRUE(camaras.locate(
        QStringLiteral("ID_CAMARA"),
        QString::fromStdString(scalar("select max(id_camara) from vorna_mat.camara")).toInt()));
}
