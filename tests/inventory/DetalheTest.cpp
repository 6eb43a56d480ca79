/*
 * Drives the inventory detail screen as a user would and checks both what it shows and what it
 * leaves in the PostgreSQL tables. A test picks an inventory by id with vaiPara, then altera or
 * novo hands the open form to a lambda, and scalar reads the tables once that lambda has returned.
 * Inside the lambda, ui::dispatch and age run a handler and report as a bool whether it went
 * through. The fixture's shared state stands in for the user: respostas_ supplies search results,
 * pesquisas_ keeps the search statements, and dialogs_ records messages and takes answers. Results
 * and answers have to be queued before the step that consumes them. The first tests call handlers
 * directly; the later ones send keys and clicks, so they depend on window activation and focus.
 */
#include "InventarioFixture.h"

#include "inventory/U_InventarioDetalheIncluirEndereco.h"
#include "platform/ui/Grid.h"
#include "platform/ui/GroupModel.h"
#include "tests/support/Screens.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// The operation code decides which line grid is shown, so one open form is taken through
// operations 1, 4 and 999 and the visible panel is checked after each exit from the field.
TEST_F(InventarioFixture, GridFollowsTheOperation) {
    vaiPara(10); // pending, counted by address, no lines
    altera([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(d.Pnl_InventarioEndereco->isVisible());
        EXPECT_FALSE(d.Pnl_InventarioProduto->isVisible());
        EXPECT_EQ(d.b_IncluiProdutosAlmoxarifado->toolTip(), QStringLiteral("Incluir vários Endereços"));
        EXPECT_TRUE(d.DBEditOperacao->isEnabled());

        d.DBEditOperacao->setText(QStringLiteral("1"));
        // setText changes the text without moving the focus, so the exit handler that looks the
        // operation up has to be called by hand.
        ui::dispatch([&] { d.DBEditOperacaoExit(); });
        EXPECT_TRUE(d.Pnl_InventarioProduto->isVisible());
        EXPECT_EQ(d.b_IncluiProdutosAlmoxarifado->toolTip(),
                  QStringLiteral("Incluir todos os produtos do Almoxarifado neste inventário"));

        d.DBEditOperacao->setText(QStringLiteral("4"));
        ui::dispatch([&] { d.DBEditOperacaoExit(); });
        EXPECT_TRUE(d.Pnl_InventarioEndereco->isVisible());
        // Both flags of the operation are copied into the header.
        EXPECT_EQ(d.MainTable->field(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).asInteger(), 1);

        // An operation that does not exist leaves no trace of the previous one: after 4 had shown
        // the address grid, 999 brings back the product grid and nulls the description.
        d.DBEditOperacao->setText(QStringLiteral("999"));
        ui::dispatch([&] { d.DBEditOperacaoExit(); });
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Operação não cadastrada no Sistema!"));
        EXPECT_TRUE(d.Pnl_InventarioProduto->isVisible());
        EXPECT_TRUE(d.MainTable->field(QStringLiteral("DESCRICAO_OPERACAO")).isNull());
        // Nothing in the lambda follows this answer, so it can only serve a question asked after
        // the lambda returns. The other tests end the same way.
        dialogs_->answer(ui::Button::No);
    });
}

// With the inventory finalized, the header panel and the start, finalize and add buttons are
// disabled, and undoing the finalization stays possible. The closing view is offered, while
// printing is hidden.
TEST_F(InventarioFixture, FinalizedInventoryShowsOnlyUndo) {
    vaiPara(3); // finalized, by pallet, no readings
    altera([&](TF_InventarioDetalhe& d) {
        EXPECT_FALSE(d.Panel1->isEnabled());
        EXPECT_FALSE(d.b_inicia->isEnabled());
        EXPECT_FALSE(d.b_finaliza->isEnabled());
        EXPECT_TRUE(d.b_desfaz_finaliza->isEnabled());
        EXPECT_FALSE(d.b_adiciona->isEnabled());
        // isVisibleTo(&d) asks whether the button would show if the form were shown, so the check
        // looks at the button's own state and that of its parents inside the form.
        EXPECT_TRUE(d.SpB_VisualizarFechamento->isVisibleTo(&d));
        EXPECT_FALSE(d.btnImprimir->isVisibleTo(&d));
        EXPECT_FALSE(d.DBEditOperacao->isEnabled()); // it has lines
    });
}

// Maximised on a 1366×768 or a 1600×1000 screen the detail screen shows every
// caption of its header and every title and value of its line grid whole: a product inventory (100)
// and an address inventory grouped by chamber (150).
TEST_F(InventarioFixture, FitsCommonScreensWithNothingCut) {
    // The heights are 68 and 70 pixels less than those of the two screens, so the form is measured
    // in less than the full screen height.
    const QSize tamanhos[] = {{1366, 700}, {1600, 930}};
    for (const int id : {100, 150}) {
        vaiPara(id);
        altera([&](TF_InventarioDetalhe& d) {
            // The grid to measure depends on the kind of inventory: 100 shows product lines and
            // 150 address lines. The assertion that follows stops the measuring if the other grid
            // is showing.
            ui::Grid* grade = id == 100 ? d.cxGrdInventarioProduto : d.cxGrid_InventarioEndereco;
            ASSERT_TRUE(grade->isVisible());
            // The window state is reset first so that the sizes set below apply to a normal
            // window, not to a maximised one.
            d.setWindowState(Qt::WindowNoState);
            for (const QSize& tamanho : tamanhos) {
                d.resize(tamanho);
                // A resize only takes full effect once the pending layout events have run, so they
                // are processed before any text is measured.
                QCoreApplication::processEvents();
                const std::string onde = std::to_string(id) + " " + std::to_string(tamanho.width());
                // The cut texts are joined and compared with an empty string instead of being
                // counted, so a failure prints which texts were cut, with the inventory and the
                // width added by onde, such as "150 1366".
                EXPECT_EQ(testing_support::cutTexts(*grade).join(QStringLiteral(" | ")).toStdString(), "")
                    << onde;
                EXPECT_EQ(testing_support::cutCaptions(d).join(QStringLiteral(" | ")).toStdString(), "")
                    << onde;
                EXPECT_GE(testing_support::rowsShown(*grade), 5) << onde;
                testing_support::screenshot(d, QStringLiteral("detalhe-%1-%2").arg(id).arg(tamanho.width()));
            }
        });
    }
}

// Opening a started inventory that has readings offers printing and finalizing. It must also leave
// stock balances that can be queried for warehouse 4, which is checked after the form has been
// left.
TEST_F(InventarioFixture, ReadingsShowPrintAndPrepareBalances) {
    vaiPara(6); // started, bar-code readings, company 1
    altera([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(d.btnImprimir->isVisibleTo(&d));
        EXPECT_TRUE(d.b_finaliza->isEnabled());
    });
    PGresult* r =
        PQexec(conn_, "select count(*) from vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque() "
                      "where codigo_almoxarifado = 4");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    // count(*) yields one row, so row 0, column 0 exists once the status is PGRES_TUPLES_OK. The
    // text returned by PQgetvalue belongs to r, so it is converted before PQclear.
    EXPECT_GT(atoi(PQgetvalue(r, 0, 0)), 0);
    PQclear(r);
}

// Follows product lines through the two ways of filling them, a typed code and a search, then
// through the refusals. Inventory 8 starts empty and must end with exactly the two products
// accepted here.
TEST_F(InventarioFixture, ProductLinesByTypingAndSearch) {
    vaiPara(8); // pending pallet correction in warehouse 12, no lines
    altera([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(d.dbCodAlmoxarifado->isEnabled());
        ui::dispatch([&] { d.b_adicionaClick(); });
        ASSERT_EQ(d.Q_InventarioProduto->state(), db::DatasetState::Insert);
        // Typing the code: the cell hands the value to the dataset, which looks the product up.
        d.Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setValue(QStringLiteral("400401"));
        EXPECT_EQ(d.Q_InventarioProduto->field(QStringLiteral("DESCRICAO_PRODUTO")).asString(),
                  QStringLiteral("PERNIL SUÍNO CONGELADO"));
        EXPECT_TRUE(ui::dispatch([&] { d.Q_InventarioProduto->post(); }));
        // Right after the first post this asks only that the warehouse and the operation are not
        // both still editable. Once P_HabilitaBotoes(0) has run, each of them must be locked on
        // its own.
        EXPECT_FALSE(d.dbCodAlmoxarifado->isEnabled() && d.DBEditOperacao->isEnabled());
        ui::dispatch([&] { d.P_HabilitaBotoes(0); });
        EXPECT_FALSE(d.dbCodAlmoxarifado->isEnabled());
        EXPECT_FALSE(d.DBEditOperacao->isEnabled());

        // By search: the statement leaves out the products already in it.
        respostas_.push_back(QStringLiteral("100101"));
        ui::dispatch([&] { d.b_adicionaClick(); });
        // The search takes its result from respostas_, so the code 100101 had to be queued before
        // this click. pesquisas_ then holds the statement, where the exclusion of lines already in
        // inventory 8 can be checked.
        ui::dispatch([&] { d.DBTVInventarioProdutoCODIGO_PRODUTOPropertiesButtonClick(); });
        EXPECT_TRUE(pesquisas_.last().contains(QStringLiteral("I.id_inventario      = 8 )")));
        // The search brings back a product code, and the dataset resolves it to the product's key:
        // 100101 becomes 1.
        EXPECT_EQ(d.Q_InventarioProduto->field(QStringLiteral("SEQUENCIAL_PRODUTO")).asInteger(), 1);
        EXPECT_TRUE(ui::dispatch([&] { d.P_GravaItemPendente(); }));

        // A duplicate is refused; an unknown code fills nothing and says nothing.
        ui::dispatch([&] { d.b_adicionaClick(); });
        // At dataset level an unknown code is accepted as text, but the key and the description
        // stay null. The grid, when typed into, names the unknown code in a message instead.
        d.Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setValue(QStringLiteral("999999"));
        EXPECT_TRUE(d.Q_InventarioProduto->field(QStringLiteral("SEQUENCIAL_PRODUTO")).isNull());
        EXPECT_TRUE(d.Q_InventarioProduto->field(QStringLiteral("DESCRICAO_PRODUTO")).isNull());
        // The message count is taken before the duplicate code is set, to show that the lookup
        // itself stays silent and that the refusal comes only with post.
        const size_t antes = dialogs_->messages().size();
        d.Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setValue(QStringLiteral("400401"));
        EXPECT_EQ(dialogs_->messages().size(), antes);
        EXPECT_FALSE(age([&] { d.Q_InventarioProduto->post(); }));
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("O produto 400401 já foi incluído no inventário!!!"));
        // Drops the refused line so that the change tested next works on a stored line, and so
        // that the duplicate does not reach the final list.
        d.Q_InventarioProduto->cancel();

        // Re-posting an existing line unchanged is accepted.
        ui::dispatch([&] { d.b_modificaClick(); });
        // The duplicate check must leave the line being edited out of its comparison; otherwise
        // this line would be refused because of its own product code.
        EXPECT_TRUE(age([&] { d.Q_InventarioProduto->post(); }));
    });
    // The keys of the two accepted products: 1 is 100101, from the search, and 8 is 400401, which
    // was typed. The unknown code and the duplicate left no row.
    EXPECT_EQ(scalar("select string_agg(sequencial_produto::text, ',' order by sequencial_produto) "
                     "from vorna_pcp.inventario_produto where id_inventario = 8"),
              "1,8");
}

// Inventory 4 starts with two product lines, so two removals empty it. The screen must then go
// back to the pending state and open the operation for change, since no line depends on it any
// more.
TEST_F(InventarioFixture, RemovingTheLastProductLineMakesTheInventoryPending) {
    vaiPara(4);
    altera([&](TF_InventarioDetalhe& d) {
        // A false description is planted first, so "Pendente" can appear later only if removing
        // the last line really rewrites it.
        d.MainTable->field(QStringLiteral("DESCRICAO_SITUACAO")).setAsString(QStringLiteral("x"));
        ui::dispatch([&] { d.b_excluiClick(); });
        ui::dispatch([&] { d.b_excluiClick(); });
        EXPECT_TRUE(d.Q_InventarioProduto->isEmpty());
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Pendente"));
        EXPECT_TRUE(d.DBEditOperacao->isEnabled());
        // With the grid empty, the same button has to report that there is nothing to remove.
        ui::dispatch([&] { d.b_excluiClick(); });
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Não existe nenhum registro para ser excluído!"));
        dialogs_->answer(ui::Button::No);
    });
    // The rows are gone although the last answer given was No: a removed line is deleted from the
    // table without waiting for the form to be saved.
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 4"), "0");
}

// A line that already has a count must survive in a started inventory. The protection is checked
// at two levels, the disabled button and the dataset's own refusal, first for address lines and
// then for product lines.
TEST_F(InventarioFixture, CountedLinesOfAStartedInventoryAreProtected) {
    vaiPara(2); // started by address: product line 9 (product 3) has counts, 11 (product 7) none
    altera([&](TF_InventarioDetalhe& d) {
        ASSERT_TRUE(
            d.Q_InventarioEndereco->locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), 1)); // 501, counted
        d.Q_InventarioEnderecoAfterScroll();
        EXPECT_FALSE(d.b_exclui->isEnabled());
        // remove is called on the dataset itself, past the disabled button, so the rule holds for
        // other ways of deleting too, such as a key.
        EXPECT_FALSE(age([&] { d.Q_InventarioEndereco->remove(); }));
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Atenção! Não é possível excluir o item pois ja existe contagem "
                                 "realizada do mesmo."));
        EXPECT_EQ(d.Q_InventarioEndereco->recordCount(), 4);

        // Product lines of the same inventory: a counted one is refused too.
        d.P_AbreProdutos(2);
        ASSERT_TRUE(d.Q_InventarioProduto->locate(QStringLiteral("ID_INVENTARIO_PRODUTO"), 9));
        d.Q_InventarioProdutoAfterScroll();
        EXPECT_FALSE(d.b_exclui->isEnabled());
        EXPECT_FALSE(age([&] { d.Q_InventarioProduto->remove(); }));
        EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario_produto = 9"),
                  "1");
        dialogs_->answer(ui::Button::No);
    });
}

// Whether a product line counts as read depends on the inventory as well as on the product.
// Inventory 4 is set to situation 1 for this, and its line must still be removable.
TEST_F(InventarioFixture, ReadingsOfOtherInventoriesDoNotProtectAProductLine) {
    // Product 7 was read in inventory 6; inventory 2's line of product 7 has no count of its own.
    test_.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 4");
    // The reading carries product 4 but belongs to inventory 6. Inventory 4 shares only the
    // product with it, so a check by product alone would wrongly refuse the removal below.
    test_.exec(
        "insert into vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, "
        "codbar, numero_contagem, peso, quantidade) values (9001, 6, 4, 'X', 1, 1, 1)");
    vaiPara(4);
    altera([&](TF_InventarioDetalhe& d) {
        ASSERT_TRUE(d.Q_InventarioProduto->locate(QStringLiteral("SEQUENCIAL_PRODUTO"), 4));
        EXPECT_TRUE(age([&] { d.Q_InventarioProduto->remove(); })) << ultimaMensagem().toStdString();
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 4 and "
                     "sequencial_produto = 4"),
              "0");
}

// Removing an address that has no count reaches beyond its own line: the product stored there
// leaves the inventory, its boxes are unblocked and the unblocking is recorded in the history,
// while boxes at other addresses keep their state.
TEST_F(InventarioFixture, RemovingAnAddressOfAStartedInventoryUnblocksItsBoxes) {
    vaiPara(2);
    altera([&](TF_InventarioDetalhe& d) {
        ASSERT_TRUE(d.Q_InventarioEndereco->locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), 3)); // 503
        d.Q_InventarioEnderecoAfterScroll();
        EXPECT_TRUE(d.b_exclui->isEnabled());
        // Address 503 holds three boxes, 3021 to 3023, so one removal must give three zeros in
        // lote_entrada and three history rows with bloqueado = 0 and reason 2.
        EXPECT_TRUE(ui::dispatch([&] { d.b_excluiClick(); }));
        EXPECT_EQ(d.Q_InventarioEndereco->recordCount(), 3);
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_endereco where id_inventario_endereco = 3"),
              "0");
    // The product stored there leaves the inventory; its boxes are unblocked with the unblock reason.
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 2 and "
                     "sequencial_produto = 7"),
              "0");
    EXPECT_EQ(scalar("select string_agg(bloqueado::text, ',') from vorna_pcp.lote_entrada where "
                     "id_endereco_almoxarifado = 503"),
              "0,0,0");
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.hist_bloqueio_lote_entrada where bloqueado = 0 and "
                     "id_motivo_bloqueio = 2 and id_lote_entrada between 3021 and 3023"),
              "3");
    // Boxes elsewhere stay blocked.
    EXPECT_EQ(
        scalar("select count(*) from vorna_pcp.lote_entrada where codigo_almoxarifado = 3 and bloqueado = 1"),
        "7");
}

// The second argument is the state to set, 0 for unblocked and 1 for blocked. The first half
// unblocks the three boxes of address 503, and the second half needs that result: only boxes at 0
// can show that the later call to block them did nothing.
TEST_F(InventarioFixture, BoxBlockingDoesNothingWithoutSectorAndCommitsEachBox) {
    vaiPara(2);
    altera([&](TF_InventarioDetalhe& d) {
        ui::dispatch([&] { d.P_BloqueiaEtiquetasEndereco(503, 0, 2); });
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.lote_entrada where id_endereco_almoxarifado = 503 and "
                     "bloqueado = 0"),
              "3");
    test_.exec(
        "update vorna_pcp.operacao_inventario set id_setor_industria = null where codigo_operacao = 3");
    // The operation loses its sector while the form is closed, and the inventory is selected again
    // before the form is opened, so the blocking call below runs without a sector.
    vaiPara(2);
    altera([&](TF_InventarioDetalhe& d) {
        ui::dispatch([&] { d.P_BloqueiaEtiquetasEndereco(503, 1, 2); });
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.lote_entrada where id_endereco_almoxarifado = 503 and "
                     "bloqueado = 1"),
              "0");
}

// Address lines go through the same steps as product lines, with two differences: an invalid
// address is refused as soon as the code is set, and a search result is stored without a separate
// post.
TEST_F(InventarioFixture, AddressLinesOneByOne) {
    vaiPara(10); // pending by address, warehouse 1, operation 3 (its own address is 199)
    altera([&](TF_InventarioDetalhe& d) {
        ui::dispatch([&] { d.b_adicionaClick(); });
        ASSERT_EQ(d.Q_InventarioEndereco->state(), db::DatasetState::Insert);
        // Setting the code triggers the lookup that fills the address key, which is the value
        // stored in the line.
        d.Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(101);
        EXPECT_EQ(d.Q_InventarioEndereco->field(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).asInteger(), 101);
        // Stores the line still being inserted. From then on the inventory has a line, so the
        // operation can no longer be changed.
        EXPECT_TRUE(ui::dispatch([&] { d.P_AtualizaEnderecos(); }));
        EXPECT_EQ(d.Q_InventarioEndereco->recordCount(), 1);
        EXPECT_FALSE(d.DBEditOperacao->isEnabled());

        // The operation's own address and an unknown code are refused.
        ui::dispatch([&] { d.b_adicionaClick(); });
        // Here the refusal comes from setValue itself, not from post: 199 belongs to operation 3,
        // which this inventory uses, so it cannot be counted as one of its lines.
        EXPECT_FALSE(
            age([&] { d.Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(199); }));
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Endereço inválido ou não cadastrado."));
        d.Q_InventarioEndereco->cancel();

        // By search: posted at once.
        respostas_.push_back(102);
        ui::dispatch([&] { d.b_adicionaClick(); });
        // The queued 102 is picked in the search and the dataset is back in Browse with two lines.
        // A product picked in a search stays in Insert until something posts it.
        ui::dispatch([&] { d.View_InventarioEnderecoCODIGO_ENDERECOPropertiesButtonClick(); });
        EXPECT_EQ(d.Q_InventarioEndereco->state(), db::DatasetState::Browse);
        EXPECT_EQ(d.Q_InventarioEndereco->recordCount(), 2);

        // A duplicate is refused.
        ui::dispatch([&] { d.b_adicionaClick(); });
        d.Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(101);
        EXPECT_FALSE(age([&] { d.Q_InventarioEndereco->post(); }));
        // Only the start and the end of the message are compared, because the description of the
        // address stands between them.
        EXPECT_TRUE(ultimaMensagem().startsWith(QStringLiteral("O Endereço 101 - ")));
        EXPECT_TRUE(ultimaMensagem().endsWith(QStringLiteral(" já foi incluído no inventário!!!")));
        d.Q_InventarioEndereco->cancel();
    });
    EXPECT_EQ(scalar("select string_agg(id_endereco_almoxarifado::text, ',' order by 1) from "
                     "vorna_pcp.inventario_endereco where id_inventario = 10"),
              "101,102");
}

// Checks that confirming uses the chamber code now in the box and not the last one validated, and
// that the part boxes follow it.
TEST_F(InventarioFixture, InclusionDialogAddsTheChamberShownEvenWithoutLeavingTheCode) {
    vaiPara(10);
    altera([&](TF_InventarioDetalhe& d) {
        // The dialog is modal, so what happens inside it must be registered before the click that
        // opens it. The value returned by the lambda is the dialog's result.
        dialogs_->onModal(QStringLiteral("F_InventarioDetalheIncluirEndereco"), [&](QDialog& dlg) {
            auto& inc = static_cast<TF_InventarioDetalheIncluirEndereco&>(dlg);
            // Empty code: refused, the dialog stays.
            EXPECT_FALSE(age([&] { inc.B_GravaClick(); }));
            EXPECT_EQ(ultimaMensagem(),
                      QStringLiteral("\"Atenção! Para confirmar a operação é necessário pelo "
                                     "menos a Câmara ser informada!\""));
            EXPECT_TRUE(inc.isVisible());
            // Chamber 1 validated, then 2 typed and confirmed at once: chamber 2 is the one added.
            inc.Edt_Camara->setText(QStringLiteral("1"));
            // Validating chamber 1 enables the Apto box. That box is disabled again for chamber 2,
            // so it later shows whether the boxes were refreshed.
            inc.Edt_CamaraExit();
            EXPECT_TRUE(inc.Edt_CamaraApto->isEnabled());
            inc.Edt_Camara->setText(QStringLiteral("2"));
            // No exit handler runs between typing 2 and confirming, so B_GravaClick has to
            // validate the code itself. Without that, the addresses of chamber 1 would be added.
            EXPECT_TRUE(ui::dispatch([&] { inc.B_GravaClick(); }));
            EXPECT_TRUE(inc.Edt_CamaraRua->isEnabled());
            EXPECT_FALSE(inc.Edt_CamaraColuna->isEnabled());
            EXPECT_TRUE(inc.Edt_CamaraNivel->isEnabled());
            EXPECT_FALSE(inc.Edt_CamaraApto->isEnabled());
            return int(QDialog::Accepted);
        });
        ui::dispatch([&] { d.b_IncluiProdutosAlmoxarifadoClick(); });
        EXPECT_GT(d.Q_InventarioEndereco->recordCount(), 0);
        // The inclusion must have closed its transaction by the time the dialog is gone; one left
        // open would hold back the new lines and take in later work on the form.
        EXPECT_FALSE(d.MainTable->database().inTransaction());
        dialogs_->answer(ui::Button::No);
    });
    // Two counts are needed: zero addresses outside chamber 2 would also be true of an empty
    // inventory, so the second count requires that some of chamber 2 were added.
    EXPECT_EQ(
        scalar("select count(*) from vorna_pcp.inventario_endereco ie join vorna_mat.endereco_almoxarifado e "
               "using (id_endereco_almoxarifado) where ie.id_inventario = 10 and e.id_camara <> 2"),
        "0");
    EXPECT_EQ(
        scalar("select count(*) from vorna_pcp.inventario_endereco ie join vorna_mat.endereco_almoxarifado e "
               "using (id_endereco_almoxarifado) where ie.id_inventario = 10 and e.id_camara = 2") != "0",
        true);
}

TEST_F(InventarioFixture, InclusionDialogRefusesAnUnknownChamberAndFiltersKeys) {
    // The filter is called without a dialog, since it depends only on the character. It lets
    // digits and the minus sign through and stops letters.
    EXPECT_TRUE(TF_InventarioDetalheIncluirEndereco::Edt_CamaraKeyPress(QLatin1Char('7')));
    EXPECT_TRUE(TF_InventarioDetalheIncluirEndereco::Edt_CamaraKeyPress(QLatin1Char('-')));
    EXPECT_FALSE(TF_InventarioDetalheIncluirEndereco::Edt_CamaraKeyPress(QLatin1Char('a')));
    vaiPara(10);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->onModal(QStringLiteral("F_InventarioDetalheIncluirEndereco"), [&](QDialog& dlg) {
            auto& inc = static_cast<TF_InventarioDetalheIncluirEndereco&>(dlg);
            // An inactive chamber gets the same refusal as one that is not registered. The dialog
            // stays open for a correction, and leaving it with Rejected must add no address and
            // leave no transaction open.
            inc.Edt_Camara->setText(QStringLiteral("9")); // inactive chamber
            EXPECT_FALSE(age([&] { inc.B_GravaClick(); }));
            EXPECT_EQ(ultimaMensagem(), QStringLiteral("Câmara inválida ou não cadastrada."));
            EXPECT_TRUE(inc.isVisible());
            return int(QDialog::Rejected);
        });
        ui::dispatch([&] { d.b_IncluiProdutosAlmoxarifadoClick(); });
        EXPECT_FALSE(d.MainTable->database().inTransaction());
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_endereco where id_inventario = 10"), "0");
}

// The button that opens the address dialog for inventory 10 works without one for a product
// inventory such as 8: it adds the products directly, and the operation is then locked as with a
// line typed by hand.
TEST_F(InventarioFixture, BulkInclusionOfProducts) {
    vaiPara(8);
    altera([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(ui::dispatch([&] { d.b_IncluiProdutosAlmoxarifadoClick(); }));
        EXPECT_GT(d.Q_InventarioProduto->recordCount(), 0);
        EXPECT_FALSE(d.DBEditOperacao->isEnabled());
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_NE(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 8"), "0");
}

// ---------------------------------------------------------------- the screen driven by keys and clicks

namespace {

// QApplication::focusWidget() returns null while none of the application's windows is active, so a
// test must call this before it uses tecla or digita. The result of the wait is dropped because
// those helpers fail by themselves when nothing has the focus.
void ativa(QWidget& w) {
    w.activateWindow();
    (void)QTest::qWaitForWindowActive(&w, 1000);
}

// Keys go where a user's would: to the focused control.
void tecla(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* f = QApplication::focusWidget();
    // In GoogleTest a failed ASSERT returns only from the function it stands in, so the test that
    // called this helper goes on after the failure. It also requires the helper to return void.
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f, Qt::Key(key), mods);
}

// Typing into a grid cell opens its editor on the first key: each key goes to the focus of the moment.
void digita(const char* texto) {
    for (const QChar c : QString::fromUtf8(texto)) {
        // For "100103" the first 1 reaches the grid view, which opens the editor, and the
        // remaining five characters reach that editor. Sending the whole text to the first widget
        // would leave the editor out.
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClicks(f, QString(c));
    }
}

// QLineEdit selects its text when reached by Tab but not with the mouse reason used here, which is
// why callers use selectAll before typing over a value. Processing the events lets work queued by
// the focus change finish first.
void foca(QWidget* w) {
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Reads the named field of the current row as text. It serves the description as well as the code,
// so the result depends on the row on which q stands.
QString codigoAtual(db::Query& q, const char* campo) {
    return q.field(QString::fromLatin1(campo)).asString();
}

} // namespace

// Runs one product line through its whole life by keyboard. The line count goes from 2 to 3 with
// Ins, stays at 3 through the cancelled change and the cancelled insertion, and returns to 2 with
// Ctrl+Del.
TEST_F(InventarioFixture, ProductGridKeysAddChangeCancelAndRemoveLines) {
    vaiPara(4); // pending write-off, products 100101 and 100104
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        db::Query& q = *d.Q_InventarioProduto;
        foca(d.cxGrdInventarioProduto->view());

        // Ins adds a line (never the screen's save-and-new); typing and Enter post it.
        tecla(Qt::Key_Insert);
        ASSERT_EQ(q.state(), db::DatasetState::Insert);
        // The header still being on inventory 4 shows that Ins reached the grid and did not start
        // a new inventory.
        EXPECT_EQ(d.MainTable->field(QStringLiteral("ID_INVENTARIO")).asInteger(), 4);
        digita("100103");
        tecla(Qt::Key_Return);
        EXPECT_EQ(q.state(), db::DatasetState::Browse);
        EXPECT_EQ(codigoAtual(q, "DESCRICAO_PRODUTO"), QStringLiteral("ALCATRA BOVINA CONGELADA"));
        EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 4"), "3");

        // Enter changes the line; an unknown code is named as such; Esc gives the line back.
        tecla(Qt::Key_Return);
        ASSERT_EQ(q.state(), db::DatasetState::Edit);
        digita("999999");
        tecla(Qt::Key_Return);
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Produto 999999 não cadastrado no Sistema!"));
        tecla(Qt::Key_Escape);
        // Esc must be used up by the grid. If it reached the form as well, it could close the
        // screen instead of only restoring 100103.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(q.state(), db::DatasetState::Browse);
        EXPECT_EQ(codigoAtual(q, "CODIGO_PRODUTO"), QStringLiteral("100103"));

        // Esc while the code is still being typed drops the new line.
        tecla(Qt::Key_Insert);
        digita("100105");
        tecla(Qt::Key_Escape);
        EXPECT_EQ(q.state(), db::DatasetState::Browse);
        EXPECT_EQ(q.recordCount(), 3);

        // Ctrl+Del removes the current line.
        ASSERT_TRUE(q.locate(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("100103")));
        tecla(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(q.recordCount(), 2);
        dialogs_->answer(ui::Button::No);
    });
    // Counts inventories with an id above 11 in warehouse 5, where one created by mistake through
    // Ins would show up.
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario where id_inventario > 11 and "
                     "codigo_almoxarifado = 5"),
              "0");
    EXPECT_EQ(scalar("select string_agg(sequencial_produto::text, ',' order by 1) from "
                     "vorna_pcp.inventario_produto where id_inventario = 4"),
              "1,4");
}

TEST_F(InventarioFixture, AddressGridKeysAndTypedLinesJoinTheirChamber) {
    vaiPara(10); // pending by address, warehouse 1, no lines
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        db::Query& q = *d.Q_InventarioEndereco;
        foca(d.cxGrid_InventarioEndereco->view());
        tecla(Qt::Key_Insert);
        ASSERT_EQ(q.state(), db::DatasetState::Insert);
        digita("101");
        tecla(Qt::Key_Return);
        EXPECT_EQ(q.state(), db::DatasetState::Browse);
        // The groups are read only after the pending events have run, so that the grid has had the
        // chance to regroup the line just posted.
        QApplication::processEvents();
        ui::GroupModel* grupos = d.cxGrid_InventarioEndereco->groupModel();
        // The typed line must land in a chamber group of its own: one group holding one row, not a
        // row left outside the groups.
        ASSERT_EQ(grupos->groupCount(), 1);
        EXPECT_EQ(grupos->groupRows(0).size(), 1u);

        // A code beyond any number is refused with a plain message; Esc leaves the line.
        d.cxGrid_InventarioEndereco->view()->setFocus();
        tecla(Qt::Key_Insert);
        // These 26 digits exceed even a 64-bit integer, which ends at 19 digits. The code must be
        // refused as out of range with the number quoted back, not cut or wrapped to another
        // address.
        digita("12345678901234567890123456");
        tecla(Qt::Key_Return);
        EXPECT_TRUE(
            ultimaMensagem().startsWith(QStringLiteral("O número 12345678901234567890123456 está fora "
                                                       "do intervalo permitido")))
            << ultimaMensagem().toStdString();
        tecla(Qt::Key_Escape);
        EXPECT_EQ(q.state(), db::DatasetState::Browse);
        // Only the line of address 101 remains: the refused number was dropped by Esc and did not
        // disturb it.
        EXPECT_EQ(q.recordCount(), 1);

        tecla(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(q.recordCount(), 0);
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_endereco where id_inventario = 10"), "0");
}

// Clicking New, Save or Exit while a code is still in the cell editor must first store that line.
// The three buttons go through the same steps, so only the fate of the form differs.
TEST_F(InventarioFixture, ToolbarButtonWhileACodeIsTypedPostsTheLineFirst) {
    struct Caso {
        // The object name by which the button is found in the form, and whether clicking it closes
        // the form.
        const char* botao;
        bool fecha;
    };
    for (const Caso& caso : {Caso{"B_Novo", false}, Caso{"B_Grava", true}, Caso{"B_Sair", true}}) {
        SCOPED_TRACE(caso.botao);
        // The rounds share the database, and each stores product 3 in inventory 4. Deleting it
        // first keeps a line from the previous round from being refused as a duplicate or from
        // passing the final check.
        test_.exec(
            "delete from vorna_pcp.inventario_produto where id_inventario = 4 and sequencial_produto = 3");
        dialogs_->clear();
        vaiPara(4);
        altera([&](TF_InventarioDetalhe& d) {
            ativa(d);
            QTest::mouseClick(d.b_adiciona, Qt::LeftButton);
            digita("100103");
            // By default a QToolButton does not take the focus on a click, so the cell editor may
            // get no focus loss to post its text. The button's action has to see to it.
            QTest::mouseClick(d.findChild<QToolButton*>(QString::fromLatin1(caso.botao)), Qt::LeftButton);
            EXPECT_EQ(d.isVisible(), !caso.fecha);
            if (!caso.fecha)
                dialogs_->answer(ui::Button::No); // the new, empty inventory
        });
        // This message would mean that the line was posted before the typed code had reached the
        // dataset, so it must not appear even if the row is stored in the end.
        for (const auto& m : dialogs_->messages())
            EXPECT_NE(m.text, QStringLiteral("Informe o produto para poder gravar o item !"));
        EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 4 and "
                         "sequencial_produto = 3"),
                  "1");
    }
}

// Moving the focus out of the grid has to store a pending line. F3 is used to get one, since a
// product chosen in the search stays in Insert.
TEST_F(InventarioFixture, LeavingALineGridPostsItsLine) {
    vaiPara(4);
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        QTest::mouseClick(d.b_adiciona, Qt::LeftButton);
        respostas_.push_back(QStringLiteral("100103"));
        tecla(Qt::Key_F3); // chosen in the search: the line is not posted yet
        EXPECT_EQ(d.Q_InventarioProduto->state(), db::DatasetState::Insert);
        // Any control outside the grid would do as a target; what matters is that the focus leaves
        // the grid, which turns Insert into Browse.
        foca(d.dbcbCustoMedio);
        EXPECT_EQ(d.Q_InventarioProduto->state(), db::DatasetState::Browse);
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 4 and "
                     "sequencial_produto = 3"),
              "1");
}

// A side button clicked while the cursor is still in a header field must not overtake that field's
// check. The new operation has to be looked up first, because it decides whether a reason is
// required.
TEST_F(InventarioFixture, SideButtonRunsTheFocusedFieldsCheckBeforeSaving) {
    test_.exec("update vorna_pcp.inventario set id_motivo_inventario = null where id_inventario = 10");
    vaiPara(10); // a count (no reason needed), no lines
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        foca(d.DBEditOperacao);
        d.DBEditOperacao->selectAll();
        digita("9"); // a write-off: it needs a reason
        QTest::mouseClick(d.b_adiciona, Qt::LeftButton);
        // Type B shows that operation 9 was looked up by the click alone, since no Tab was sent.
        // Only with that type known can the missing reason be noticed and the new line held back.
        EXPECT_EQ(d.MainTable->field(QStringLiteral("TIPO_OPERACAO")).asString(), QStringLiteral("B"));
        EXPECT_EQ(ultimaMensagem(),
                  QStringLiteral("Atenção! É Necessário informar o motivo de inventário! "));
        EXPECT_NE(d.Q_InventarioProduto->state(), db::DatasetState::Insert);
        dialogs_->answer(ui::Button::No);
    });
    // The refusal must also keep the header from being saved: the table still has operation 3
    // although the screen already showed 9.
    EXPECT_EQ(scalar("select codigo_operacao from vorna_pcp.inventario where id_inventario = 10"), "3");
}

// Three header fields share one rule: an unknown code gives a single message and the cursor stays
// in the field, so that the code can be corrected.
TEST_F(InventarioFixture, LookUpRefusalsAreShownOnceAndKeepTheFocus) {
    struct Caso {
        // A pointer to member lets the table name a field before any form exists. It is joined to
        // the open form later, with d.*caso.campo.
        QLineEdit* TF_InventarioDetalhe::*campo;
        const char* codigo;
        const char* mensagem;
    };
    const Caso casos[] = {
        {&TF_InventarioDetalhe::dbCodAlmoxarifado, "77",
         "Almoxarifado não cadastrado ou inativo no Sistema!"},
        {&TF_InventarioDetalhe::DBEditOperacao, "999", "Operação não cadastrada no Sistema!"},
        {&TF_InventarioDetalhe::edtMotivo, "6", "Motivo Inventário não cadastrado no Sistema!"},
    };
    vaiPara(10);
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.codigo);
            dialogs_->clear();
            QLineEdit* campo = d.*caso.campo;
            foca(campo);
            campo->selectAll();
            digita(caso.codigo);
            tecla(Qt::Key_Tab);
            // Exactly one message is required, because showing a message itself moves the focus,
            // and a second exit check could then report the same code twice.
            ASSERT_EQ(dialogs_->messages().size(), 1u);
            EXPECT_EQ(ultimaMensagem(), QString::fromUtf8(caso.mensagem));
            EXPECT_EQ(QApplication::focusWidget(), campo);
            // The refused code would keep holding the focus, so the field is emptied and left
            // before the next case. Messages raised by leaving it empty do not count, since the
            // list is cleared at the top of the loop.
            campo->clear();
            tecla(Qt::Key_Tab);
        }
        dialogs_->answer(ui::Button::No);
    });
}

// The same fixture under the user name "restrito", for whom the test below expects the warehouses
// of company 2 to be out of reach.
class InventarioRestritoFixture : public InventarioFixture {
public:
    std::string usuario() const override { return "restrito"; }
};

TEST_F(InventarioRestritoFixture, WarehouseOfAnotherCompanyIsRefused) {
    vaiPara(10);
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        foca(d.dbCodAlmoxarifado);
        d.dbCodAlmoxarifado->selectAll();
        digita("11"); // company 2
        tecla(Qt::Key_Tab);
        // The text is the one used for a warehouse that does not exist, so the user does not learn
        // that 11 belongs to another company.
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Almoxarifado não cadastrado ou inativo no Sistema!"));
        EXPECT_TRUE(d.MainTable->field(QStringLiteral("CODIGO_ALMOXARIFADO")).isNull());
        respostas_.push_back(1);
        QTest::mouseClick(d.bPsqAlmoxarifado, Qt::LeftButton);
        // The search must apply the same company limit as the typed code; otherwise a warehouse
        // refused by typing could still be picked from the list.
        EXPECT_TRUE(
            pesquisas_.last().contains(QStringLiteral("vorna.permissao_empresa(A.Codigo_Empresa) = 1")));
        EXPECT_EQ(d.dblAlmoxarifado->text(), QStringLiteral("CÂMARAS FRIAS - MATRIZ"));
        dialogs_->answer(ui::Button::No);
    });
}

// A date is checked when the field is left. A refused one gives one message and keeps the focus,
// and an accepted one reaches the dataset without any message.
TEST_F(InventarioFixture, MistypedDatesAreRefusedAtOnce) {
    struct Caso {
        const char* digitado;
        // An accepted entry gives the expected ISO date, or "<null>" when the field was left empty
        // and the stored date must be cleared.
        const char* aceita; // empty: refused
    };
    // The digits are day, month and year: 31022026 is 31 February and 31112025 is 31 November,
    // neither of which exists, and 1203 has no year. 15032026 becomes 2026-03-15. The empty case
    // comes last on purpose of its check: it has to clear the date that the previous case stored.
    const Caso casos[] = {
        {"31022026", ""}, {"31112025", ""}, {"1203", ""}, {"15032026", "2026-03-15"}, {"", "<null>"}};
    vaiPara(10);
    // Set before the form is opened, because the visibility of the base date field, asserted
    // below, depends on it.
    lista().utiliza_data_base = true; // as for company 1
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        ASSERT_TRUE(d.dbDTdatabase->isVisible());
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.digitado);
            dialogs_->clear();
            foca(d.dbDTdatabase);
            d.dbDTdatabase->selectAll();
            tecla(Qt::Key_Backspace);
            // The cursor goes back to the start after the field is emptied, so that the first
            // digit typed is the first digit of the day.
            d.dbDTdatabase->home(false);
            digita(caso.digitado);
            tecla(Qt::Key_Tab);
            const db::Field& f = d.MainTable->field(QStringLiteral("DATA_BASE_ESTOQUE"));
            if (*caso.aceita == 0) {
                ASSERT_EQ(dialogs_->messages().size(), 1u);
                EXPECT_TRUE(ultimaMensagem().contains(QStringLiteral("não é uma data válida")));
                EXPECT_EQ(QApplication::focusWidget(), d.dbDTdatabase);
            } else {
                EXPECT_TRUE(dialogs_->messages().empty());
                EXPECT_EQ(f.isNull() ? "<null>" : f.asDateTime().date().toString(Qt::ISODate).toStdString(),
                          caso.aceita);
            }
        }
        dialogs_->answer(ui::Button::No);
    });
}

// Takes the address dialog through its whole course by keys and clicks, from an empty code to a
// stored selection. Focus is checked along the way, because it shows which box accepted its value.
TEST_F(InventarioFixture, InclusionDialogByKeyboard) {
    vaiPara(10);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->onModal(QStringLiteral("F_InventarioDetalheIncluirEndereco"), [&](QDialog& dlg) {
            auto& inc = static_cast<TF_InventarioDetalheIncluirEndereco&>(dlg);
            ativa(inc);
            // Messages from opening the screen are dropped, so that the count below covers only
            // what happens in the dialog.
            dialogs_->clear();
            EXPECT_EQ(QApplication::focusWidget(), inc.Edt_Camara);
            // The part boxes take nothing before a chamber is known.
            EXPECT_FALSE(inc.Edt_CamaraRua->isEnabled());
            // Left empty, then an inactive chamber: refused once each, the focus stays.
            tecla(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), inc.Edt_Camara);
            digita("9");
            tecla(Qt::Key_Return);
            // One message in total for both keys: the empty box and the inactive chamber 9
            // together must not produce two.
            EXPECT_EQ(dialogs_->messages().size(), 1u);
            EXPECT_EQ(ultimaMensagem(), QStringLiteral("Câmara inválida ou não cadastrada."));
            EXPECT_EQ(QApplication::focusWidget(), inc.Edt_Camara);
            // A valid code by Tab opens the chamber's parts (2: aisle and level).
            tecla(Qt::Key_Backspace);
            digita("2");
            tecla(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), inc.Edt_CamaraRua);
            EXPECT_TRUE(inc.Edt_CamaraNivel->isEnabled());
            EXPECT_FALSE(inc.Edt_CamaraColuna->isEnabled());
            // An aisle with no address: said so, the dialog stays.
            digita("99");
            // Aisle 99 matches no address. Confirming must not count as success with nothing
            // added, so the dialog stays open and the aisle can be typed again.
            QTest::mouseClick(inc.B_Grava, Qt::LeftButton);
            EXPECT_TRUE(ultimaMensagem().startsWith(QStringLiteral("Nenhum endereço foi incluído")));
            EXPECT_TRUE(inc.isVisible());
            inc.Edt_CamaraRua->selectAll();
            digita("03");
            QTest::mouseClick(inc.B_Grava, Qt::LeftButton);
            // The dialog closes itself after a successful inclusion, so by the time the lambda
            // returns its result there is nothing left to close.
            EXPECT_FALSE(inc.isVisible());
            return int(QDialog::Accepted);
        });
        ui::dispatch([&] { QTest::mouseClick(d.b_IncluiProdutosAlmoxarifado, Qt::LeftButton); });
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_NE(scalar("select count(*) from vorna_pcp.inventario_endereco where id_inventario = 10"), "0");
    // Counts addresses that miss either part of the selection. Zero means that chamber and aisle
    // were applied together, and the check before it excludes an empty result.
    EXPECT_EQ(
        scalar("select count(*) from vorna_pcp.inventario_endereco ie join "
               "vorna_mat.endereco_almoxarifado e using (id_endereco_almoxarifado) where ie.id_inventario = "
               "10 and (e.id_camara <> 2 or e.descricao not like '%RUA 03%')"),
        "0");
}

// A user may insert but not change. The form opened twice without saving rights must not carry its
// disabled buttons over to a new inventory, where saving is allowed.
TEST_F(InventarioFixture, ReadOnlyViewTwiceThenNewKeepsSaving) {
    // The upsert sets the rights whether or not the session's user already has a row, so the test
    // does not depend on earlier data.
    test_.exec(
        "insert into vorna.usuario_direito (usuario, inserir, alterar, excluir) values (session_user, 1, 0, "
        "1) on conflict (usuario) do update set inserir = 1, alterar = 0, excluir = 1");
    vaiPara(4);
    altera([&](TF_InventarioDetalhe& d) { EXPECT_FALSE(d.B_Grava->isEnabled()); });
    altera([&](TF_InventarioDetalhe& d) { EXPECT_FALSE(d.B_Grava->isEnabled()); });
    novo([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(d.B_Grava->isEnabled());
        EXPECT_TRUE(d.B_Novo->isEnabled());
        EXPECT_TRUE(d.Grava1->isEnabled());
        dialogs_->answer(ui::Button::No);
    });
}

TEST_F(InventarioFixture, RemovingAnAddressNeverStopsHalfway) {
    // Address 503 (line 3) gets a pallet count with no box counted yet; line 4 (504) cannot be
    // deleted by the server at all.
    test_.exec("insert into vorna_pcp.inventario_contagem_pallet (id_inventario_contagem_pallet, "
               "id_inventario_endereco, numero_contagem, id_pallet) values (9001, 3, 1, null)");
    test_.exec("create function public.recusa_teste() returns trigger language plpgsql as $$ begin raise "
               "exception 'recusado'; end $$");
    test_.exec("create trigger recusa_teste before delete on vorna_pcp.inventario_endereco for each row when "
               "(old.id_inventario_endereco = 4) execute function public.recusa_teste()");
    // Both counts are taken before the form is opened and compared at the end, so the check needs
    // no fixed numbers.
    const std::string antes =
        scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 2");
    const std::string bloqueadas =
        scalar("select count(*) from vorna_pcp.lote_entrada where codigo_almoxarifado = 3 and bloqueado = 1");
    vaiPara(2);
    altera([&](TF_InventarioDetalhe& d) {
        ativa(d);
        db::Query& q = *d.Q_InventarioEndereco;
        foca(d.cxGrid_InventarioEndereco->view());
        for (int linha : {3, 4}) {
            SCOPED_TRACE(linha);
            ASSERT_TRUE(q.locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), linha));
            ui::dispatch([&] { d.b_excluiClick(); });
            // The line must still be in the grid as well as in the table. A dataset that had
            // already dropped it would show three lines while the server kept four.
            EXPECT_EQ(q.recordCount(), 4);
            EXPECT_TRUE(q.locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), linha));
        }
        // The failed deletion must have ended its transaction. Left open after an error,
        // PostgreSQL would reject the statements that follow until a rollback.
        EXPECT_FALSE(d.MainTable->database().inTransaction());
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_endereco where id_inventario = 2"), "4");
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 2"), antes);
    EXPECT_EQ(
        scalar("select count(*) from vorna_pcp.lote_entrada where codigo_almoxarifado = 3 and bloqueado = 1"),
        bloqueadas);
}
