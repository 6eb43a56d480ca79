// The header's rules against the header class alone, without a screen.
#include "host/U_Datamodule_Library.h"
#include "inventory/CabecalhoInventario.h"
#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using inventario::Cabecalho;
using inventario::CabecalhoInventario;
using inventario::RecusaCabecalho;

// A fresh host database behind the module's connection; company 1 current.
class CabecalhoFixture : public ::testing::Test {
public:
    // Runs before each test, so every row of the table below starts from its own database and
    // connection. A fatal assertion here makes GoogleTest skip the test body but still call
    // TearDown, which therefore has to cope with module_ being null.
    void SetUp() override {
        conn_ = PQconnectdb(test_.conninfo().c_str());
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        module_ = std::make_unique<TDataModule_Library>();
        // The module works on the fixture's connection, but the fixture stays its owner: TearDown
        // closes it with PQfinish.
        module_->Database1->adoptHandle(conn_);
        PQclear(PQexec(conn_, "call vorna_pkg_vorna.set_empresa(1)"));
        // The server's date, not the workstation's, is the reference for the base dates, so a
        // different client clock or time zone cannot shift the expected results.
        hoje_ = QDate::fromString(QString::fromStdString(test_.scalar("select current_date")), Qt::ISODate);
    }
    void TearDown() override {
        // The module goes first because it holds the handle that the next line closes. PQfinish is
        // also needed after a failed connection attempt, since libpq allocates the object anyway.
        module_.reset();
        PQfinish(conn_);
    }

    // The reason a header is refused with ("" when accepted).
    static QString recusa(const Cabecalho& c, bool utilizaDataBase = true) {
        // Only the header's own refusal becomes text. Another exception, such as a database error,
        // leaves this function and fails the test instead of passing for a reason.
        try {
            CabecalhoInventario::valida(c, utilizaDataBase);
        } catch (const RecusaCabecalho& e) {
            return e.message();
        }
        return {};
    }

    // Declared first so that it is destroyed last, after the members that use the database.
    testing_support::TestDatabase test_;
    PGconn* conn_ = nullptr;
    std::unique_ptr<TDataModule_Library> module_;
    QDate hoje_;
};

// One row of the table. Rows are filled by position, so a field added or moved here changes the
// meaning of every row.
struct Caso {
    const char* nome;
    qint64 id; // 0: a new inventory
    int almoxarifado;
    // An empty QVariant stands for an operation left blank, while text such as "x" tests one that
    // is not a number.
    QVariant operacao;
    const char* tipo;
    QVariant motivo;
    // Reason 7 is refused when newly chosen, but accepted when it is also the stored one: compare
    // MotivoInativo with MotivoInativoNaoAlterado.
    QVariant motivoArmazenado;
    int diasBase;       // base date = server date + diasBase
    int armazenada;     // stored situation
    int destino;        // the situation the save leads to
    const char* recusa; // nullptr: accepted; "": the base-date window
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Caso;
// without it a failure would print the row as raw bytes.
void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.nome;
}

class RegrasDoCabecalho : public CabecalhoFixture, public ::testing::WithParamInterface<Caso> {};

// Compared whole with the refusal's message, so punctuation and the trailing spaces of some of
// these texts count.
const char* const kPendentes = "Não é possível incluir um novo registro. Existem inventários pendentes";
const char* const kSemOperacao = "Atenção! É Necessário informar a Operação para inventário! ";
const char* const kOperacaoDesconhecida = "Operação não cadastrada no Sistema!";
const char* const kMotivoInvalido =
    "Atenção! Motivo do Inventário não cadastrado para essa Operação ou não ativo no Sistema! ";
const char* const kSemMotivo = "Atenção! É Necessário informar o motivo de inventário! ";

TEST_P(RegrasDoCabecalho, FirstFailingRuleIsTheReason) {
    const Caso& k = GetParam();
    Cabecalho c;
    // A new inventory still carries an id, 99999; what marks it as new is inclusao.
    c.id = k.id != 0 ? k.id : 99999;
    c.inclusao = k.id == 0;
    c.almoxarifado = k.almoxarifado;
    c.codigoOperacao = k.operacao.isNull() ? QString() : k.operacao.toString();
    c.tipoOperacao = QString::fromLatin1(k.tipo);
    c.motivo = k.motivo;
    c.motivoArmazenado = k.motivoArmazenado;
    c.dataBase = hoje_.addDays(k.diasBase);
    c.situacaoArmazenada = k.armazenada;
    c.situacaoDestino = k.destino;
    const QString motivo = recusa(c);
    // The null test must come before the pointer is read. In the last branch the message names the
    // lower limit even when the date is too late: if today is the 10th, both the 6th and the 14th
    // are expected to be refused with the 7th in the text.
    if (!k.recusa)
        EXPECT_EQ(motivo, QString());
    else if (*k.recusa)
        EXPECT_EQ(motivo, QString::fromUtf8(k.recusa));
    else
        EXPECT_EQ(motivo, QStringLiteral("Atenção! A Data Base do Estoque não pode ser menor que %1. Por "
                                         "favor, verifique.")
                              .arg(hoje_.addDays(-3).toString(QStringLiteral("dd/MM/yyyy"))));
}

constexpr int P = 0; // pending
constexpr int I = 1; // started

INSTANTIATE_TEST_SUITE_P(
    Casos, RegrasDoCabecalho,
    ::testing::Values(
        Caso{"Aceito", 0, 2, 1, "I", {}, {}, -1, P, P, nullptr},
        Caso{"AlmoxarifadoComIniciado", 0, 4, 1, "I", {}, {}, -1, P, P, kPendentes},
        Caso{"AlmoxarifadoComPendente", 0, 5, 1, "I", {}, {}, -1, P, P, kPendentes},
        Caso{"OProprioNaoConta", 4, 5, 1, "I", {}, {}, -1, P, P, nullptr},
        Caso{"SemOperacao", 0, 2, {}, "I", {}, {}, -1, P, P, kSemOperacao},
        Caso{"OperacaoNaoNumerica", 0, 2, "x", "I", {}, {}, -1, P, P, kSemOperacao},
        Caso{"OperacaoDesconhecida", 0, 2, 999, "I", {}, {}, -1, P, P, kOperacaoDesconhecida},
        Caso{"OperacaoInativa", 0, 2, 18, "I", {}, {}, -1, P, P, kOperacaoDesconhecida},
        Caso{"EnderecoSemSetor",
             0,
             2,
             17,
             "I",
             {},
             {},
             -1,
             P,
             P,
             "Atenção! É necessário parametrizar o Setor e Motivo Bloqueio nesta Operação de Inventário!"},
        Caso{"RetornoSemMotivo", 0, 2, 5, "R", {}, {}, -1, P, P, kSemMotivo},
        Caso{"BaixaSemMotivo", 0, 2, 9, "B", {}, {}, -1, P, P, kSemMotivo},
        Caso{"RetornoComMotivo", 0, 2, 5, "R", 3, {}, -1, P, P, nullptr},
        Caso{"CorrecaoSemMotivo", 0, 2, 13, "P", {}, {}, -1, P, P, nullptr},
        Caso{"MotivoDeOutroTipo", 0, 2, 5, "R", 1, {}, -1, P, P, kMotivoInvalido},
        Caso{"MotivoInativo", 0, 2, 1, "I", 7, {}, -1, P, P, kMotivoInvalido},
        // A hand-quoted type would have matched every reason here: it travels bound.
        Caso{"TipoComAspas", 0, 2, 1, "I' or '1'='1", 3, {}, -1, P, P, kMotivoInvalido},
        Caso{"MotivoInativoNaoAlterado", 4, 5, 1, "I", 7, 7, -1, P, P, nullptr},
        Caso{"BaseTresDiasAntes", 0, 2, 1, "I", {}, {}, -3, P, P, nullptr},
        Caso{"BaseTresDiasDepois", 0, 2, 1, "I", {}, {}, 3, P, P, nullptr},
        Caso{"BaseQuatroDiasAntes", 0, 2, 1, "I", {}, {}, -4, P, P, ""},
        Caso{"BaseQuatroDiasDepois", 0, 2, 1, "I", {}, {}, 4, P, P, ""},
        Caso{"PendenteAntigoEditado", 4, 5, 1, "I", {}, {}, -10, P, P, ""},
        Caso{"PendenteAntigoIniciado", 4, 5, 1, "I", {}, {}, -10, P, I, nullptr},
        Caso{"InicioAntigoDesfeito", 4, 5, 1, "I", {}, {}, -10, I, P, nullptr},
        Caso{"IniciadoAntigoEditado", 4, 5, 1, "I", {}, {}, -10, I, I, nullptr}),
    [](const auto& info) { return std::string(info.param.nome); });

// The same header, with dataBase never set, is judged twice; only the flag differs, so the flag
// alone explains the two results.
TEST_F(CabecalhoFixture, WithoutBaseDateTheWindowIsNotJudged) {
    Cabecalho c;
    c.id = 99999;
    c.inclusao = true;
    c.almoxarifado = 2;
    c.codigoOperacao = QStringLiteral("1");
    c.tipoOperacao = QStringLiteral("I");
    EXPECT_EQ(recusa(c, false), QString());
    EXPECT_FALSE(recusa(c, true).isEmpty()); // no base date at all is outside the window
}

// Calls valida directly because recusa keeps only the message, and here the exception's other
// members matter.
TEST_F(CabecalhoFixture, UnknownOperationNamesTheFieldAndClearsWhatCameWithIt) {
    Cabecalho c;
    c.almoxarifado = 2;
    c.codigoOperacao = QStringLiteral("999");
    c.tipoOperacao = QStringLiteral("I");
    c.inclusao = true;
    try {
        CabecalhoInventario::valida(c, false);
        // Without this an accepted header would pass the test, since the expectations in the
        // handler would not run.
        FAIL() << "accepted";
    } catch (const RecusaCabecalho& e) {
        EXPECT_EQ(e.aviso, RecusaCabecalho::Aviso::Informacao);
        EXPECT_EQ(e.campo, QStringLiteral("CODIGO_OPERACAO"));
        EXPECT_TRUE(e.operacaoDesconhecida);
    }
}

} // namespace
