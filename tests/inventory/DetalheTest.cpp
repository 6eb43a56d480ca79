#include "InventarioFixture.h"

#include "inventory/U_InventarioDetalheIncluirEndereco.h"
#include "platform/ui/Grid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TEST_F(InventarioFixture, GridFollowsTheOperation) {
    vaiPara(10); // pending, counted by address, no lines
    altera([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(d.Pnl_InventarioEndereco->isVisible());
        EXPECT_FALSE(d.Pnl_InventarioProduto->isVisible());
        EXPECT_EQ(d.b_IncluiProdutosAlmoxarifado->toolTip(), QStringLiteral("Incluir vários Endereços"));
        EXPECT_TRUE(d.DBEditOperacao->isEnabled());

        d.DBEditOperacao->setText(QStringLiteral("1"));
        ui::dispatch([&] { d.DBEditOperacaoExit(); });
        EXPECT_TRUE(d.Pnl_InventarioProduto->isVisible());
        EXPECT_EQ(d.b_IncluiProdutosAlmoxarifado->toolTip(),
                  QStringLiteral("Incluir todos os produtos do Almoxarifado neste inventário"));

        d.DBEditOperacao->setText(QStringLiteral("4"));
        ui::dispatch([&] { d.DBEditOperacaoExit(); });
        EXPECT_TRUE(d.Pnl_InventarioEndereco->isVisible());
        // Both flags of the operation are copied into the header.
        EXPECT_EQ(d.MainTable->field(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).asInteger(), 1);

        d.DBEditOperacao->setText(QStringLiteral("999"));
        ui::dispatch([&] { d.DBEditOperacaoExit(); });
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Operação não cadastrada no Sistema!"));
        EXPECT_TRUE(d.Pnl_InventarioProduto->isVisible());
        EXPECT_TRUE(d.MainTable->field(QStringLiteral("DESCRICAO_OPERACAO")).isNull());
        dialogs_->answer(ui::Button::No);
    });
}

TEST_F(InventarioFixture, FinalizedInventoryShowsOnlyUndo) {
    vaiPara(3); // finalized, by pallet, no readings
    altera([&](TF_InventarioDetalhe& d) {
        EXPECT_FALSE(d.Panel1->isEnabled());
        EXPECT_FALSE(d.b_inicia->isEnabled());
        EXPECT_FALSE(d.b_finaliza->isEnabled());
        EXPECT_TRUE(d.b_desfaz_finaliza->isEnabled());
        EXPECT_FALSE(d.b_adiciona->isEnabled());
        EXPECT_TRUE(d.SpB_VisualizarFechamento->isVisibleTo(&d));
        EXPECT_FALSE(d.btnImprimir->isVisibleTo(&d));
        EXPECT_FALSE(d.DBEditOperacao->isEnabled()); // it has lines
    });
}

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
    EXPECT_GT(atoi(PQgetvalue(r, 0, 0)), 0);
    PQclear(r);
}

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
        EXPECT_FALSE(d.dbCodAlmoxarifado->isEnabled() && d.DBEditOperacao->isEnabled());
        ui::dispatch([&] { d.P_HabilitaBotoes(0); });
        EXPECT_FALSE(d.dbCodAlmoxarifado->isEnabled());
        EXPECT_FALSE(d.DBEditOperacao->isEnabled());

        // By search: the statement leaves out the products already in it.
        respostas_.push_back(QStringLiteral("100101"));
        ui::dispatch([&] { d.b_adicionaClick(); });
        ui::dispatch([&] { d.DBTVInventarioProdutoCODIGO_PRODUTOPropertiesButtonClick(); });
        EXPECT_TRUE(pesquisas_.last().contains(QStringLiteral("I.id_inventario      = 8 )")));
        EXPECT_EQ(d.Q_InventarioProduto->field(QStringLiteral("SEQUENCIAL_PRODUTO")).asInteger(), 1);
        EXPECT_TRUE(ui::dispatch([&] { d.P_GravaItemPendente(); }));

        // A duplicate is refused; an unknown code fills nothing and says nothing.
        ui::dispatch([&] { d.b_adicionaClick(); });
        d.Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setValue(QStringLiteral("999999"));
        EXPECT_TRUE(d.Q_InventarioProduto->field(QStringLiteral("SEQUENCIAL_PRODUTO")).isNull());
        EXPECT_TRUE(d.Q_InventarioProduto->field(QStringLiteral("DESCRICAO_PRODUTO")).isNull());
        const size_t antes = dialogs_->messages().size();
        d.Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setValue(QStringLiteral("400401"));
        EXPECT_EQ(dialogs_->messages().size(), antes);
        EXPECT_FALSE(age([&] { d.Q_InventarioProduto->post(); }));
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("O produto 400401 já foi incluído no inventário!!!"));
        d.Q_InventarioProduto->cancel();

        // Re-posting an existing line unchanged is accepted.
        ui::dispatch([&] { d.b_modificaClick(); });
        EXPECT_TRUE(age([&] { d.Q_InventarioProduto->post(); }));
    });
    EXPECT_EQ(scalar("select string_agg(sequencial_produto::text, ',' order by sequencial_produto) "
                     "from vorna_pcp.inventario_produto where id_inventario = 8"),
              "1,8");
}

TEST_F(InventarioFixture, RemovingTheLastProductLineMakesTheInventoryPending) {
    vaiPara(4);
    altera([&](TF_InventarioDetalhe& d) {
        d.MainTable->field(QStringLiteral("DESCRICAO_SITUACAO")).setAsString(QStringLiteral("x"));
        ui::dispatch([&] { d.b_excluiClick(); });
        ui::dispatch([&] { d.b_excluiClick(); });
        EXPECT_TRUE(d.Q_InventarioProduto->isEmpty());
        EXPECT_EQ(d.DBText2->text(), QStringLiteral("Pendente"));
        EXPECT_TRUE(d.DBEditOperacao->isEnabled());
        ui::dispatch([&] { d.b_excluiClick(); });
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Não existe nenhum registro para ser excluído!"));
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 4"), "0");
}

TEST_F(InventarioFixture, CountedLinesOfAStartedInventoryAreProtected) {
    vaiPara(2); // started by address: product line 9 (product 3) has counts, 11 (product 7) none
    altera([&](TF_InventarioDetalhe& d) {
        ASSERT_TRUE(
            d.Q_InventarioEndereco->locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), 1)); // 501, counted
        d.Q_InventarioEnderecoAfterScroll();
        EXPECT_FALSE(d.b_exclui->isEnabled());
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

TEST_F(InventarioFixture, ReadingsOfOtherInventoriesDoNotProtectAProductLine) {
    // Product 7 was read in inventory 6; inventory 2's line of product 7 has no count of its own.
    test_.exec("update vorna_pcp.inventario set situacao = 1 where id_inventario = 4");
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

TEST_F(InventarioFixture, RemovingAnAddressOfAStartedInventoryUnblocksItsBoxes) {
    vaiPara(2);
    altera([&](TF_InventarioDetalhe& d) {
        ASSERT_TRUE(d.Q_InventarioEndereco->locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), 3)); // 503
        d.Q_InventarioEnderecoAfterScroll();
        EXPECT_TRUE(d.b_exclui->isEnabled());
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
    vaiPara(2);
    altera([&](TF_InventarioDetalhe& d) {
        ui::dispatch([&] { d.P_BloqueiaEtiquetasEndereco(503, 1, 2); });
        dialogs_->answer(ui::Button::No);
    });
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.lote_entrada where id_endereco_almoxarifado = 503 and "
                     "bloqueado = 1"),
              "0");
}

TEST_F(InventarioFixture, AddressLinesOneByOne) {
    vaiPara(10); // pending by address, warehouse 1, operation 3 (its own address is 199)
    altera([&](TF_InventarioDetalhe& d) {
        ui::dispatch([&] { d.b_adicionaClick(); });
        ASSERT_EQ(d.Q_InventarioEndereco->state(), db::DatasetState::Insert);
        d.Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(101);
        EXPECT_EQ(d.Q_InventarioEndereco->field(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).asInteger(), 101);
        EXPECT_TRUE(ui::dispatch([&] { d.P_AtualizaEnderecos(); }));
        EXPECT_EQ(d.Q_InventarioEndereco->recordCount(), 1);
        EXPECT_FALSE(d.DBEditOperacao->isEnabled());

        // The operation's own address and an unknown code are refused.
        ui::dispatch([&] { d.b_adicionaClick(); });
        EXPECT_FALSE(
            age([&] { d.Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(199); }));
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Endereço inválido ou não cadastrado."));
        d.Q_InventarioEndereco->cancel();

        // By search: posted at once.
        respostas_.push_back(102);
        ui::dispatch([&] { d.b_adicionaClick(); });
        ui::dispatch([&] { d.View_InventarioEnderecoCODIGO_ENDERECOPropertiesButtonClick(); });
        EXPECT_EQ(d.Q_InventarioEndereco->state(), db::DatasetState::Browse);
        EXPECT_EQ(d.Q_InventarioEndereco->recordCount(), 2);

        // A duplicate is refused.
        ui::dispatch([&] { d.b_adicionaClick(); });
        d.Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(101);
        EXPECT_FALSE(age([&] { d.Q_InventarioEndereco->post(); }));
        EXPECT_TRUE(ultimaMensagem().startsWith(QStringLiteral("O Endereço 101 - ")));
        EXPECT_TRUE(ultimaMensagem().endsWith(QStringLiteral(" já foi incluído no inventário!!!")));
        d.Q_InventarioEndereco->cancel();
    });
    EXPECT_EQ(scalar("select string_agg(id_endereco_almoxarifado::text, ',' order by 1) from "
                     "vorna_pcp.inventario_endereco where id_inventario = 10"),
              "101,102");
}

TEST_F(InventarioFixture, InclusionDialogAddsTheChamberShownEvenWithoutLeavingTheCode) {
    vaiPara(10);
    altera([&](TF_InventarioDetalhe& d) {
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
            inc.Edt_CamaraExit();
            EXPECT_TRUE(inc.Edt_CamaraApto->isEnabled());
            inc.Edt_Camara->setText(QStringLiteral("2"));
            EXPECT_TRUE(ui::dispatch([&] { inc.B_GravaClick(); }));
            EXPECT_TRUE(inc.Edt_CamaraRua->isEnabled());
            EXPECT_FALSE(inc.Edt_CamaraColuna->isEnabled());
            EXPECT_TRUE(inc.Edt_CamaraNivel->isEnabled());
            EXPECT_FALSE(inc.Edt_CamaraApto->isEnabled());
            return int(QDialog::Accepted);
        });
        ui::dispatch([&] { d.b_IncluiProdutosAlmoxarifadoClick(); });
        EXPECT_GT(d.Q_InventarioEndereco->recordCount(), 0);
        EXPECT_FALSE(d.MainTable->database().inTransaction());
        dialogs_->answer(ui::Button::No);
    });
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
    EXPECT_TRUE(TF_InventarioDetalheIncluirEndereco::Edt_CamaraKeyPress(QLatin1Char('7')));
    EXPECT_TRUE(TF_InventarioDetalheIncluirEndereco::Edt_CamaraKeyPress(QLatin1Char('-')));
    EXPECT_FALSE(TF_InventarioDetalheIncluirEndereco::Edt_CamaraKeyPress(QLatin1Char('a')));
    vaiPara(10);
    altera([&](TF_InventarioDetalhe& d) {
        dialogs_->onModal(QStringLiteral("F_InventarioDetalheIncluirEndereco"), [&](QDialog& dlg) {
            auto& inc = static_cast<TF_InventarioDetalheIncluirEndereco&>(dlg);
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
