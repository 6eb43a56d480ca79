/*
 * Checks the rules of the inventory list and its header record by calling form handlers and
 * setting dataset fields directly, without mouse or keyboard. Data goes through mt() or the detail
 * screen that novo opens, and the outcome is read from the fields, the recorded messages or the
 * database through scalar. Posts that may be refused run inside age, which tells whether they were
 * accepted, and ultimaMensagem then gives the reason. A record left open by a refused post has to
 * be cancelled before the test moves on. Dates are counted from the database's day.
 */
#include "InventarioFixture.h"

#include "platform/ui/Grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <ostream>

namespace {

// The base-date limits are tested against the database's day, so a test machine in another time
// zone must not supply it.
QDate hojeServidor(InventarioFixture& f) {
    return QDate::fromString(QString::fromStdString(f.scalar("select current_date")), Qt::ISODate);
}

} // namespace

TEST_F(InventarioFixture, ListOpensOnCurrentCompanyWithPendingAndStarted) {
    EXPECT_DOUBLE_EQ(lista().empresaSelecionada(), 1.0);
    EXPECT_TRUE(lista().utiliza_data_base);
    EXPECT_TRUE(lista().cxGrdInventario->isColumnVisible(QStringLiteral("DATA_BASE_ESTOQUE")));
    QStringList ids;
    for (mt().first(); !mt().eof(); mt().next())
        ids << mt().field(QStringLiteral("ID_INVENTARIO")).asString();
    // Company 1, situations 0 and 1: 10 and 4 pending, 2 and 6 started (other demo files add more).
    for (const char* id : {"2", "4", "6", "10"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id;

    // Selecting the company in code does not reload the list, so the combo's close-up handler is
    // called as well. Company 0 stands for all of them: the rows of company 2 join the list, and
    // the base-date column goes away.
    lista().selecionaEmpresa(0);
    lista().ComboEmpresaCloseUp();
    EXPECT_FALSE(lista().utiliza_data_base);
    EXPECT_FALSE(lista().cxGrdInventario->isColumnVisible(QStringLiteral("DATA_BASE_ESTOQUE")));
    // Plus 7 and 8 of company 2 (located by key: other demo files add inventories).
    for (const int id : {2, 4, 6, 10, 7, 8})
        EXPECT_TRUE(mt().locate(QStringLiteral("ID_INVENTARIO"), id)) << id;
    // The finalized box was never checked, so widening the companies must not bring in situation
    // 2.
    for (mt().first(); !mt().eof(); mt().next())
        EXPECT_NE(mt().field(QStringLiteral("SITUACAO")).asInteger(), 2);

    for (QCheckBox* c : {lista().CkB_Pendente, lista().CkB_Iniciado})
        c->setChecked(false);
    // setChecked emits no clicked signal, so the handler is called by hand. With the finalized box
    // off too, no situation is left and the list must be empty.
    lista().CkB_IniciadoClick();
    EXPECT_TRUE(mt().isEmpty());
}

TEST_F(InventarioFixture, NewInventoryIsNumberedDatedAndDefaulted) {
    // Read before the insert, which takes the number from the sequence. With last_value at 40, the
    // new inventory must be 41.
    const std::string proximo = scalar("select last_value + 1 from vorna_pcp.sq_inventario");
    mt().insert();
    const QDate hoje = hojeServidor(*this);
    EXPECT_EQ(mt().field(QStringLiteral("ID_INVENTARIO")).asString().toStdString(), proximo);
    EXPECT_EQ(mt().field(QStringLiteral("DATA")).asDateTime(), QDateTime(hoje, QTime(0, 0)));
    EXPECT_EQ(mt().field(QStringLiteral("DATA_BASE_ESTOQUE")).asDateTime().date(), hoje.addDays(-1));
    EXPECT_EQ(mt().field(QStringLiteral("SITUACAO")).asInteger(), 0);
    EXPECT_EQ(mt().field(QStringLiteral("CUSTO_MEDIO")).asInteger(), 0);
    EXPECT_EQ(mt().field(QStringLiteral("DESCRICAO_SITUACAO")).asString(), QStringLiteral("Pendente"));
    EXPECT_EQ(mt().field(QStringLiteral("TIPO_OPERACAO")).asString(), QStringLiteral("I"));
    // The record was never posted; cancelling discards it.
    mt().cancel();
}

// A user of company 1 only cannot type a warehouse of company 2.
class InventarioRestrito : public InventarioFixture {
    std::string usuario() const override { return "restrito"; }
};

TEST_F(InventarioRestrito, TypedWarehouseOfAnotherCompanyIsRefused) {
    novo([&](TF_InventarioDetalhe& d) {
        // setText does not move the focus, so the exit handler has to be called for the code to be
        // looked up. Warehouse 11 gives the same message as an unknown one, and warehouse 2, typed
        // next in the same screen, must still be accepted.
        d.dbCodAlmoxarifado->setText(QStringLiteral("11"));
        ui::dispatch([&] { d.dbCodAlmoxarifadoExit(); });
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("Almoxarifado não cadastrado ou inativo no Sistema!"));
        d.dbCodAlmoxarifado->setText(QStringLiteral("2"));
        ui::dispatch([&] { d.dbCodAlmoxarifadoExit(); });
        EXPECT_EQ(d.dblAlmoxarifado->text(), QStringLiteral("EXPEDIÇÃO - MATRIZ"));
    });
}

TEST_F(InventarioFixture, NewInventoryThroughTheDetailScreenIsSaved) {
    novo([&](TF_InventarioDetalhe& d) {
        EXPECT_TRUE(d.dbCodAlmoxarifado->isEnabled());
        EXPECT_TRUE(d.DBEditOperacao->isEnabled());
        EXPECT_TRUE(d.pnlDataBase->isVisibleTo(&d));
        EXPECT_EQ(d.Panel1->height(), 202);
        d.dbCodAlmoxarifado->setText(QStringLiteral("2"));
        ui::dispatch([&] { d.dbCodAlmoxarifadoExit(); });
        EXPECT_EQ(d.dblAlmoxarifado->text(), QStringLiteral("EXPEDIÇÃO - MATRIZ"));
        d.DBEditOperacao->setText(QStringLiteral("1"));
        ui::dispatch([&] { d.DBEditOperacaoExit(); });
        EXPECT_EQ(d.DBText6->text(), QStringLiteral("CONTAGEM"));
        // Index 1 of the combo is stored as custo_medio 1, as the query below checks.
        d.dbcbCustoMedio->setCurrentIndex(1);
        ui::dispatch([&] { d.B_GravaClick(); });
    });
    // The count of 1 holds only while the demo data has no other row with these values. The type
    // 'I' was never typed: it comes from the defaults of the new record.
    EXPECT_EQ(
        scalar("select count(*) from vorna_pcp.inventario where codigo_almoxarifado = 2 and situacao = 0 "
               "and custo_medio = 1 and codigo_operacao = 1 and tipo_operacao = 'I'"),
        "1");
}

struct CasoCabecalho {
    const char* nome;
    int almoxarifado;
    // A QVariant, so that a case can leave the field empty, which 0 would not express.
    QVariant operacao;
    const char* tipo;
    QVariant motivo;
    int diasBase;         // base date = server date + diasBase
    const char* mensagem; // nullptr: accepted
};

void PrintTo(const CasoCabecalho& c, std::ostream* os) {
    *os << c.nome;
}

class RegrasCabecalho : public InventarioFixture, public ::testing::WithParamInterface<CasoCabecalho> {};

TEST_P(RegrasCabecalho, NewHeaderIsValidated) {
    const CasoCabecalho& c = GetParam();
    // The insert fills in the defaults, so it has to come before the case's own values, or it
    // would overwrite them.
    mt().insert();
    mt().field(QStringLiteral("CODIGO_ALMOXARIFADO")).setAsInteger(c.almoxarifado);
    mt().field(QStringLiteral("CODIGO_OPERACAO")).setValue(c.operacao);
    mt().field(QStringLiteral("TIPO_OPERACAO")).setAsString(QString::fromLatin1(c.tipo));
    mt().field(QStringLiteral("ID_MOTIVO_INVENTARIO")).setValue(c.motivo);
    mt().field(QStringLiteral("DATA_BASE_ESTOQUE"))
        .setAsDateTime(QDateTime(hojeServidor(*this).addDays(c.diasBase), QTime(0, 0)));
    const bool aceito = age([&] { mt().post(); });
    // Three kinds of case: nullptr expects acceptance, a text must match exactly, trailing blank
    // included, and an empty text checks only how the message begins.
    if (c.mensagem) {
        EXPECT_FALSE(aceito);
        if (*c.mensagem)
            EXPECT_EQ(ultimaMensagem(), QString::fromUtf8(c.mensagem));
        else
            EXPECT_TRUE(ultimaMensagem().startsWith(QStringLiteral("Atenção! A Data Base do Estoque")))
                << ultimaMensagem().toStdString();
        // The refused record is still being inserted, so it is dropped here.
        mt().cancel();
    } else {
        EXPECT_TRUE(aceito) << ultimaMensagem().toStdString();
        EXPECT_TRUE(dialogs_->messages().empty());
    }
}

// %1 takes the earliest date allowed, which changes with the day of the run.
const QString kAntes4 =
    QStringLiteral("Atenção! A Data Base do Estoque não pode ser menor que %1. Por favor, verifique.");

INSTANTIATE_TEST_SUITE_P(
    Casos, RegrasCabecalho,
    ::testing::Values(
        CasoCabecalho{"Aceito", 2, 1, "I", QVariant(), -1, nullptr},
        CasoCabecalho{"AlmoxarifadoComIniciado", 4, 1, "I", QVariant(), -1,
                      "Não é possível incluir um novo registro. Existem inventários pendentes"},
        CasoCabecalho{"AlmoxarifadoComPendente", 5, 1, "I", QVariant(), -1,
                      "Não é possível incluir um novo registro. Existem inventários pendentes"},
        CasoCabecalho{"SemOperacao", 2, QVariant(), "I", QVariant(), -1,
                      "Atenção! É Necessário informar a Operação para inventário! "},
        CasoCabecalho{"OperacaoDesconhecida", 2, 999, "I", QVariant(), -1,
                      "Operação não cadastrada no Sistema!"},
        CasoCabecalho{"OperacaoInativa", 2, 18, "I", QVariant(), -1, "Operação não cadastrada no Sistema!"},
        CasoCabecalho{
            "EnderecoSemSetor", 2, 17, "I", QVariant(), -1,
            "Atenção! É necessário parametrizar o Setor e Motivo Bloqueio nesta Operação de Inventário!"},
        CasoCabecalho{"RetornoSemMotivo", 2, 5, "R", QVariant(), -1,
                      "Atenção! É Necessário informar o motivo de inventário! "},
        CasoCabecalho{"BaixaSemMotivo", 2, 9, "B", QVariant(), -1,
                      "Atenção! É Necessário informar o motivo de inventário! "},
        CasoCabecalho{"RetornoComMotivo", 2, 5, "R", 3, -1, nullptr},
        CasoCabecalho{"CorrecaoSemMotivo", 2, 13, "P", QVariant(), -1, nullptr},
        CasoCabecalho{
            "MotivoDeOutroTipo", 2, 5, "R", 1, -1,
            "Atenção! Motivo do Inventário não cadastrado para essa Operação ou não ativo no Sistema! "},
        CasoCabecalho{
            "MotivoInativo", 2, 1, "I", 7, -1,
            "Atenção! Motivo do Inventário não cadastrado para essa Operação ou não ativo no Sistema! "},
        CasoCabecalho{"BaseTresDiasAntes", 2, 1, "I", QVariant(), -3, nullptr},
        CasoCabecalho{"BaseTresDiasDepois", 2, 1, "I", QVariant(), 3, nullptr},
        CasoCabecalho{"BaseQuatroDiasAntes", 2, 1, "I", QVariant(), -4, ""},
        CasoCabecalho{"BaseQuatroDiasDepois", 2, 1, "I", QVariant(), 4, ""}),
    [](const auto& info) { return std::string(info.param.nome); });

// The base-date cases carry an empty expected text: the message names a date, checked here.
TEST_F(InventarioFixture, BaseDateOutsideWindowNamesTheEarliestDate) {
    mt().insert();
    mt().field(QStringLiteral("CODIGO_ALMOXARIFADO")).setAsInteger(2);
    mt().field(QStringLiteral("CODIGO_OPERACAO")).setAsInteger(1);
    mt().field(QStringLiteral("DATA_BASE_ESTOQUE"))
        .setAsDateTime(QDateTime(hojeServidor(*this).addDays(-4), QTime()));
    EXPECT_FALSE(age([&] { mt().post(); }));
    // With the database on 10 March, the base date is the 6th and the message must name the 7th,
    // the first day still accepted.
    EXPECT_EQ(ultimaMensagem(),
              kAntes4.arg(hojeServidor(*this).addDays(-3).toString(QStringLiteral("dd/MM/yyyy"))));
    mt().cancel();
}

TEST_F(InventarioFixture, EditedHeaderRules) {
    // A started inventory passes the base-date window; an unchanged reason is not checked again.
    vaiPara(2);
    mt().edit();
    // A QDateTime made from a valid date and an empty QTime means midnight of that day.
    mt().field(QStringLiteral("DATA_BASE_ESTOQUE"))
        .setAsDateTime(QDateTime(hojeServidor(*this).addDays(-30), QTime()));
    EXPECT_TRUE(age([&] { mt().post(); })) << ultimaMensagem().toStdString();
    // Drops the change just posted, so that the next steps start from the stored data.
    mt().cancelUpdates();

    // Both reasons become inactive. Inventory 4 can still be posted with its reason untouched, but
    // choosing reason 5 must be refused.
    test_.exec("update vorna_pcp.motivo_inventario set ativo = 0 where id_motivo_inventario in (4, 5)");
    vaiPara(4);
    mt().edit();
    mt().field(QStringLiteral("DATA_BASE_ESTOQUE")).setAsDateTime(QDateTime(hojeServidor(*this), QTime()));
    EXPECT_TRUE(age([&] { mt().post(); })) << ultimaMensagem().toStdString();
    mt().edit();
    mt().field(QStringLiteral("ID_MOTIVO_INVENTARIO")).setAsInteger(5);
    EXPECT_FALSE(age([&] { mt().post(); }));
    EXPECT_EQ(ultimaMensagem(),
              QStringLiteral("Atenção! Motivo do Inventário não cadastrado para essa Operação ou "
                             "não ativo no Sistema! "));
    mt().cancel();
    // cancel ends only the open edit; the base date posted before it is undone by cancelUpdates.
    mt().cancelUpdates();

    // Moving a pending inventory to a warehouse with a started one is refused.
    mt().edit();
    // Warehouse 3 holds inventory 2, which is started.
    mt().field(QStringLiteral("CODIGO_ALMOXARIFADO")).setAsInteger(3);
    EXPECT_FALSE(age([&] { mt().post(); }));
    EXPECT_EQ(ultimaMensagem(),
              QStringLiteral("Não é possível incluir um novo registro. Existem inventários pendentes"));
    mt().cancel();
}

TEST_F(InventarioFixture, DeleteButtonFollowsSituationAndRight) {
    // Inventory 4 is pending and may be deleted; 2 is started and 1 is not pending either, so the
    // button goes off for both.
    vaiPara(4);
    EXPECT_TRUE(lista().B_Exclui->isEnabled());
    vaiPara(2);
    EXPECT_FALSE(lista().B_Exclui->isEnabled());
    // The menu item gets its state when the menu opens, so that handler is called before looking
    // at it.
    lista().PopupMenu1Popup();
    EXPECT_FALSE(lista().Exclui1->isEnabled());
    vaiPara(1);
    EXPECT_FALSE(lista().B_Exclui->isEnabled());

    test_.exec("insert into vorna.usuario_direito (usuario, inserir, alterar, excluir) values ('postgres', "
               "1, 1, 0)");
    // The right was taken away after the form opened, so FormShow runs again to read it. Inventory
    // 4 is still pending; only the missing right can now keep the button off.
    lista().FormShow();
    vaiPara(4);
    EXPECT_FALSE(lista().B_Exclui->isEnabled());
}

TEST_F(InventarioFixture, PendingInventoryIsDeletedWithItsUncountedReleases) {
    test_.exec(
        "insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, "
        "numero_contagem_liberada) values (900, 4, 1)");
    vaiPara(4);
    // The answer is set before the click because the question is asked while the handler runs.
    dialogs_->answer(ui::Button::Yes);
    ui::dispatch([&] { lista().B_ExcluiClick(); });
    EXPECT_EQ(dialogs_->messages().front().text, QStringLiteral("Deseja excluir registro?"));
    // The release added above and the products must go together with the inventory, so all three
    // tables are counted.
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario where id_inventario = 4"), "0");
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.controle_contagem_inventario where id_inventario = 4"),
              "0");
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 4"), "0");
}
