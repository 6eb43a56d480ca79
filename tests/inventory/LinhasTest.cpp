// The lines' rules against the lines class alone, without a screen.
#include "host/U_Datamodule_Library.h"
#include "inventory/Catalogo.h"
#include "inventory/LinhasInventario.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using inventario::LinhaEndereco;
using inventario::LinhasInventario;
using inventario::RecusaLinha;

// A fresh host database behind the module's connection; company 1 current.
class LinhasFixture : public ::testing::Test {
public:
    // The fixture opens the connection itself and lends it to the module, so it also has to close
    // it, in TearDown.
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        module_ = std::make_unique<TDataModule_Library>();
        module_->Database1->adoptHandle(conn_);
        PQclear(PQexec(conn_, "call vorna_pkg_vorna.set_empresa(1)"));
    }
    // The module goes first, so that nothing in it is left holding a connection that has been
    // closed.
    void TearDown() override {
        module_.reset();
        PQfinish(conn_);
    }

    // The reason a rule refuses with ("" when accepted).
    static QString recusa(const std::function<void()>& regra) {
        try {
            regra();
        } catch (const RecusaLinha& e) {
            return e.message();
        }
        return {};
    }
    std::string scalar(const std::string& sql) { return test_.scalar(sql); }
    // The rules take the code a user types, while the tests know products by their sequential
    // number, so the code is read from the database.
    QString codigoProduto(int sequencial) {
        return QString::fromStdString(
            scalar("select codigo_produto from vorna_ven.produto where sequencial_produto = " +
                   std::to_string(sequencial)));
    }

    // Declared first and so destroyed last, after the module that works on this database.
    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<TDataModule_Library> module_;
};

const char* const kContada =
    "Atenção! Não é possível excluir o item pois ja existe contagem realizada do mesmo.";

// ---------------------------------------------------------------- saving a line

TEST_F(LinhasFixture, ProductLineRules) {
    // Inventory 2 has product 3 on line 9.
    const LinhasInventario linhas(2, 3);
    const QString codigo3 = codigoProduto(3);
    // linha 0 stands for a line not saved yet. An empty recusa means the rule must accept, and
    // aviso is then not compared.
    struct Caso {
        const char* nome;
        qint64 linha;
        QString codigo;
        bool cadastrado;
        QString recusa;
        RecusaLinha::Aviso aviso;
    };
    const Caso casos[] = {
        {"SemCodigo",
         0,
         {},
         false,
         QStringLiteral("Informe o produto para poder gravar o item !"),
         RecusaLinha::Aviso::Advertencia},
        {"NaoCadastrado", 0, QStringLiteral("999999"), false,
         QStringLiteral("Produto 999999 não cadastrado no Sistema!"), RecusaLinha::Aviso::Advertencia},
        {"Repetido", 0, codigo3, true,
         QStringLiteral("O produto %1 já foi incluído no inventário!!!").arg(codigo3),
         RecusaLinha::Aviso::Erro},
        {"AProprialinha", 9, codigo3, true, {}, RecusaLinha::Aviso::Erro},
        // The code travels bound: a quoted condition matches nothing.
        {"CodigoComAspas", 0, QStringLiteral("x' or '1'='1"), true, {}, RecusaLinha::Aviso::Erro},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        // Both outcomes are checked: returning normally is right only where no refusal is
        // expected, and a refusal must match in text and in kind of warning.
        try {
            linhas.validaProduto(k.linha, k.codigo, k.cadastrado);
            EXPECT_EQ(QString(), k.recusa);
        } catch (const RecusaLinha& e) {
            EXPECT_EQ(e.message(), k.recusa);
            EXPECT_EQ(int(e.aviso), int(k.aviso));
        }
    }
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(LinhasInventario::produto(codigo3));
    EXPECT_EQ(LinhasInventario::produto(codigo3)->sequencial, 3);
    EXPECT_FALSE(LinhasInventario::produto(QStringLiteral("999999")));
}

TEST_F(LinhasFixture, AddressLineRulesAndLookUp) {
    // Inventory 2 (warehouse 3) has address 501 on line 1; inventory 10 (warehouse 1) is pending by
    // address, its operation's own address is 199.
    const LinhasInventario dois(2, 3);
    EXPECT_EQ(recusa([&] {
                  dois.validaEndereco({0, 503, 3}, QStringLiteral("503"), QStringLiteral("X"));
              }),
              QStringLiteral("O Endereço 503 - X já foi incluído no inventário!!!"));
    EXPECT_EQ(recusa([&] {
                  dois.validaEndereco({3, 503, 3}, QStringLiteral("503"), QStringLiteral("X"));
              }),
              QString());
    // The same address as a new line would also be a duplicate, yet the blank code is what gets
    // reported: the missing code takes precedence, and spaces count as missing.
    EXPECT_EQ(recusa([&] {
                  dois.validaEndereco({0, 503, 3}, QStringLiteral("  "), QString());
              }),
              QStringLiteral("Informe o código do endereço para poder gravar !"));

    const LinhasInventario dez(10, 1);
    EXPECT_EQ(dez.endereco(101, 1).value(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).toLongLong(), 101);
    // 199 is the operation's own address and gets the same refusal as 99999.
    for (double codigo : {199.0, 99999.0}) {
        SCOPED_TRACE(codigo);
        EXPECT_EQ(recusa([&] { dez.endereco(codigo, 1); }),
                  QStringLiteral("Endereço inválido ou não cadastrado."));
    }
}

// ---------------------------------------------------------------- removing a line

// How a removal ends: done, refused by the rule, or refused by the database (the counts still
// reference the line).
enum class Fim { Removida, Recusada, Falhou };

// endereco chooses the table and the rule, and linha is the key in that table. situacao is handed
// to the rule as an argument and not written to the database, so a pending situation can be tried
// on the counts of a started inventory.
struct Remocao {
    const char* nome;
    bool endereco;
    qint64 linha;
    int situacao;
    Fim fim;
};

// googletest finds this overload by the argument's type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const Remocao& r, std::ostream* os) {
    *os << r.nome;
}

class RemocaoDeLinha : public LinhasFixture, public ::testing::WithParamInterface<Remocao> {};

// Inventory 2 (started, by address): product line 9 was counted, 11 not; address line 1 (501) had
// boxes and a pallet counted, line 3 (503) nothing.
TEST_P(RemocaoDeLinha, CountedLinesOfAStartedInventoryStay) {
    const Remocao& k = GetParam();
    const LinhasInventario linhas(2, 3);
    // The key column is named after its table, so one string yields both: inventario_produto and
    // id_inventario_produto.
    const std::string tabela = k.endereco ? "inventario_endereco" : "inventario_produto";
    const std::string where = " where id_" + tabela + " = " + std::to_string(k.linha);
    const std::string produtos =
        scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 2");
    // Confirms the starting data before the removal: of the lines tried, 1 and 9 have counts, 3
    // and 11 have none.
    if (k.endereco)
        EXPECT_EQ(linhas.contagensEndereco(k.linha) > 0, k.linha == 1);
    else
        EXPECT_EQ(linhas.produtoContado(k.linha), k.linha == 9);
    QString motivo;
    Fim fim = Fim::Removida;
    try {
        // The rule and the delete run inside one call to remove, so that what the rule changes
        // beforehand stands or falls with the delete.
        LinhasInventario::remove([&] {
            if (k.endereco) {
                const std::string endereco =
                    scalar("select id_endereco_almoxarifado from vorna_pcp.inventario_endereco" + where);
                linhas.antesDeRemoverEndereco({k.linha, std::stoll(endereco), 3}, k.situacao);
            } else {
                linhas.antesDeRemoverProduto(
                    k.linha,
                    std::stoll(scalar("select sequencial_produto from vorna_pcp.inventario_produto" + where)),
                    k.situacao);
            }
            db::exec(QStringLiteral("Data_Base"),
                     QString::fromStdString("delete from vorna_pcp." + tabela + where));
        });
    } catch (const RecusaLinha& e) {
        // The refusal is caught ahead of the general handler, to tell the rule's answer from an
        // error raised by the database.
        motivo = e.message();
        fim = Fim::Recusada;
    } catch (const std::exception&) {
        fim = Fim::Falhou;
    }
    EXPECT_EQ(int(fim), int(k.fim));
    EXPECT_EQ(motivo, k.fim == Fim::Recusada ? QString::fromUtf8(kContada) : QString());
    EXPECT_EQ(scalar("select count(*) from vorna_pcp." + tabela + where), k.fim == Fim::Removida ? "0" : "1");
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 2"),
              k.fim != Fim::Removida ? produtos : std::to_string(std::stoll(produtos) - 1));
    // Holds for all three endings: a transaction left open would swallow the work that follows on
    // this connection.
    EXPECT_FALSE(db::Database::find(QStringLiteral("Data_Base"))->inTransaction());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RemocaoDeLinha,
    ::testing::Values(Remocao{"ProdutoContadoIniciado", false, 9, catalogo::Iniciado, Fim::Recusada},
                      Remocao{"ProdutoContadoPendente", false, 9, catalogo::Pendente, Fim::Falhou},
                      Remocao{"ProdutoSemContagem", false, 11, catalogo::Iniciado, Fim::Removida},
                      Remocao{"EnderecoContadoIniciado", true, 1, catalogo::Iniciado, Fim::Recusada},
                      Remocao{"EnderecoContadoPendente", true, 1, catalogo::Pendente, Fim::Falhou},
                      Remocao{"EnderecoSemContagem", true, 3, catalogo::Iniciado, Fim::Removida}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(LinhasFixture, AFailedRemovalLeavesEverythingAsItWas) {
    // Address 503 of started inventory 2: its product line (product 7) goes and its boxes are
    // unblocked before the line's own delete, which the server refuses here.
    const std::string produtos =
        scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 2");
    // Taken before the attempt, as the figure the blocked boxes must return to.
    const std::string bloqueadas = scalar(
        "select count(*) from vorna_pcp.lote_entrada where id_endereco_almoxarifado = 503 and bloqueado = 1");
    const LinhasInventario linhas(2, 3);
    EXPECT_THROW(LinhasInventario::remove([&] {
                     linhas.antesDeRemoverEndereco({3, 503, 3}, catalogo::Iniciado);
                     // The division by zero makes the server raise an error after the rule has
                     // already made its changes, which therefore have to be rolled back.
                     db::exec(QStringLiteral("Data_Base"), QStringLiteral("select 1/0"));
                 }),
                 std::exception);
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario_produto where id_inventario = 2"), produtos);
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.lote_entrada where id_endereco_almoxarifado = 503 and "
                     "bloqueado = 1"),
              bloqueadas);
    EXPECT_FALSE(db::Database::find(QStringLiteral("Data_Base"))->inTransaction());
}

// ---------------------------------------------------------------- bulk inclusion

TEST_F(LinhasFixture, AChambersAddressesAreIncludedOnceInOneUnit) {
    // Inventory 10: pending by address in warehouse 1.
    const LinhasInventario linhas(10, 1);
    // camara looks a chamber up by its code, while the filter wants its id, so the code of the
    // chamber holding address 101 is fetched first.
    const QVariantMap camara = linhas.camara(std::stoll(
        scalar("select c.codigo_camara from vorna_mat.camara c join vorna_mat.endereco_almoxarifado e "
               "on e.id_camara = c.id_camara where e.id_endereco_almoxarifado = 101")));
    ASSERT_FALSE(camara.isEmpty());
    inventario::FiltroEnderecos filtro;
    filtro.idCamara = camara.value(QStringLiteral("ID_CAMARA")).toLongLong();
    EXPECT_TRUE(linhas.incluiEnderecos(filtro));
    const long long incluidos = linhas.enderecos();
    EXPECT_GT(incluidos, 0);
    // The second run finds the chamber's addresses already in the inventory: it returns false and
    // the total stays the same.
    EXPECT_FALSE(linhas.incluiEnderecos(filtro));
    EXPECT_EQ(linhas.enderecos(), incluidos);
    EXPECT_TRUE(linhas.camara(987654).isEmpty());
    EXPECT_FALSE(db::Database::find(QStringLiteral("Data_Base"))->inTransaction());
}

} // namespace
