/*
 * Tests the host's shared functions for company and user data, lookups, sequences, change
 * detection, value lists, integrations and session parameters. Each test prepares rows through sql
 * or sessionExec, calls the function and checks the result, the scripted messages or the table
 * afterwards. Failures surface either as a core::Error or as false with a message, depending on
 * the function.
 */
#include "host/U_VORNA.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "tests/host/HostFixture.h"

using Shared = HostFixture;

TEST_F(Shared, CompanyNameUserAndServerClock) {
    sql("insert into vorna_fis.empresa (codigo_empresa, razao_social) values (901, 'Frigorífico Teste Ltda')"
        " on conflict do nothing");
    // Zero and negative codes stand for all companies, while an unknown positive code gives an
    // empty name. A found name comes back in upper case, accented letters included.
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
    EXPECT_EQ(NomeEmpresa(987654), "");
    EXPECT_EQ(NomeEmpresa(901), QString::fromUtf8("FRIGORÍFICO TESTE LTDA"));

    EXPECT_EQ(UsuarioBanco().toStdString(), sessionScalar("select session_user"));
    const QDateTime server = DataHoraServidor();
    EXPECT_EQ(server.time().msec(), 0);
    // The wide limit tolerates a time zone difference between the server and the test machine.
    EXPECT_LT(qAbs(server.secsTo(QDateTime::currentDateTime())), 24 * 3600);

    module_->SetEmpresa(901);
    EXPECT_EQ(EmpresaAtual().toInt(), 901);
    EXPECT_FALSE(LogotipoEmpresa().has_value());
}

TEST_F(Shared, BuscaValorReturnsTheFirstRowOrNull) {
    sql("create table public.t (k integer, v text, ativo integer)");
    // Key 1 occurs twice, so the extra condition is what selects 'b' instead of the first row. Key
    // 2 is looked up with a text value against an integer column.
    sql("insert into public.t values (1, 'a', 1), (1, 'b', 0), (2, 'it''s', 1)");
    EXPECT_TRUE(BuscaValor("public.t", "v", "k", 3).isNull());
    EXPECT_EQ(BuscaValor("public.t", "v", "k", 1).toString(), "a");
    EXPECT_EQ(BuscaValor("public.t", "v", "k", 1, "ativo = 0").toString(), "b");
    EXPECT_EQ(BuscaValor("public.t", "v", "k", "2").toString(), "it's");
}

TEST_F(Shared, ProximoSequencialTrimsAndReportsAMissingSequence) {
    const double first = ProximoSequencial("  vorna_pcp.sq_inventario ");
    EXPECT_EQ(ProximoSequencial("vorna_pcp.sq_inventario"), first + 1);
    try {
        ProximoSequencial(" vorna_pcp.nao_existe ");
        FAIL();
    } catch (const core::Error& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Sequence vorna_pcp.nao_existe não existe!"));
    }
    // Inside a transaction the failure leaves the transaction usable.
    db::Transaction tx(*module_->Database1);
    // PostgreSQL rejects further statements in a transaction after an error. The next call
    // succeeds only if the failed lookup left no such state behind, and it must then return more
    // than the last value handed out.
    EXPECT_THROW(ProximoSequencial("x; drop table vorna_pcp.inventario"), core::Error);
    EXPECT_GT(ProximoSequencial("vorna_pcp.sq_inventario"), first + 1);
    tx.commit();
}

TEST_F(Shared, RegistroAlteradoComparesTextForms) {
    sql("create table public.t (id integer, nome text, foto bytea)");
    sql("insert into public.t values (1, null, null)");
    db::Query q;
    q.setSql("select * from public.t");
    // A null pointer and a query that is not open both count as unchanged.
    EXPECT_FALSE(RegistroAlterado(nullptr));
    EXPECT_FALSE(RegistroAlterado(&q));
    q.open();
    q.edit();
    q.field("nome").setValue(QString());
    EXPECT_FALSE(RegistroAlterado(&q)) << "Null to empty text is no change";
    q.field("nome").setValue("x");
    EXPECT_TRUE(RegistroAlterado(&q));
    // Cancelling puts the record back, so the BLOB check that follows is not influenced by the
    // earlier name change.
    q.cancel();
    q.edit();
    q.field("foto").setValue(QByteArray("\x01", 1));
    EXPECT_TRUE(RegistroAlterado(&q)) << "a modified BLOB alone is a change";
    q.cancel();
    q.append();
    EXPECT_FALSE(RegistroAlterado(&q)) << "a new record with only nulls";
    q.field("id").setValue(2);
    EXPECT_TRUE(RegistroAlterado(&q));
}

TEST_F(Shared, ValueListsTakeValuesByType) {
    LimpaClausulaIn(99);
    InsereClausulaIn(99, 7);
    InsereClausulaIn(99, 2.5);
    InsereClausulaIn(99, QString("abc'd"));
    InsereClausulaIn(99, QDateTime(QDate(2026, 1, 31), QTime(0, 0)));
    // These types are refused even where they hold a number: a bool, a 64-bit integer, an invalid
    // variant and a null unsigned short. The accepted ones above are int, double, text and
    // date-time.
    for (const QVariant& bad :
         {QVariant(true), QVariant(qlonglong(1)), QVariant(), QVariant(QMetaType(QMetaType::UShort))}) {
        try {
            InsereClausulaIn(99, bad);
            FAIL() << bad.typeName();
        } catch (const core::Error& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Tipo de dado inválido!"));
        }
    }
    // Each row becomes number|text|date, and each value fills just the column of its type.
    // PostgreSQL sorts nulls last, so 2.5 and 7 come first, then the text row, then the date row,
    // which has neither number nor text.
    EXPECT_EQ(sessionScalar(
                  "select string_agg(coalesce(numero::text, '') || '|' || coalesce(caracter, '') || '|' ||"
                  " coalesce(to_char(data, 'dd/mm/yyyy'), ''), ';' order by numero, caracter)"
                  " from vorna.clausula_in where chave = 99"),
              "2.5||;7||;|abc'd|;||31/01/2026");
    LimpaClausulaIn(99);
    EXPECT_EQ(sessionScalar("select count(*) from vorna.clausula_in where chave = 99"), "0");
}

TEST_F(Shared, IntegrationChecksAndProtheusResources) {
    // Log and resource rows are removed before the integrations they belong to, so the test begins
    // with none configured.
    sql("delete from vorna_mat.integracao_log; delete from vorna_mat.integracao_recurso; delete from "
        "vorna_mat.integracao_api");
    sql("insert into vorna_mat.integracao_api (id_integracao_api, nome, url) values (71, 'PROTHEUS ERP', "
        "null)");
    EXPECT_FALSE(IntegracaoProtheusAtiva());
    // With no resource row the call returns false and shows a message instead of throwing.
    EXPECT_FALSE(ExecutaRecursoProtheus(riINVENTARIO, "10", 0));
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_EQ(dialogs_->messages()[0].text,
              QString::fromUtf8(
                  "Recurso (INVENTARIO) não lozalizado no Console de Integração. Por favor verifique."));

    sql("update vorna_mat.integracao_api set url = 'http://protheus.local/' where id_integracao_api = 71");
    sql("create table public.chamadas (chave text, operacao text)");
    sql("create procedure public.inventario_protheus(p_chave text, p_operacao text) language plpgsql as $$"
        " begin if p_chave = 'falha' then raise exception 'Protheus fora do ar'; end if;"
        " insert into public.chamadas values (p_chave, p_operacao); end $$");
    sql("insert into vorna_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, "
        "stored_procedure)"
        " values (171, 71, 'INVENTARIO', 'public.inventario_protheus')");
    EXPECT_TRUE(IntegracaoProtheusAtiva());
    dialogs_->clear();
    EXPECT_TRUE(ExecutaRecursoProtheus(riINVENTARIO, "10", 2));
    // Operation 2 reaches the procedure as the letter D, so key 10 is recorded as "10D".
    EXPECT_EQ(sessionScalar("select chave || operacao from public.chamadas"), "10D");
    EXPECT_FALSE(ExecutaRecursoProtheus(riINVENTARIO, "falha", 0));
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_EQ(dialogs_->messages()[0].text, "Protheus fora do ar");

    EXPECT_FALSE(RecursoIntegracaoConfigurado("MorvelinWebhooks", "Inventario"));
    sql("insert into vorna_mat.integracao_api (id_integracao_api, nome, url) values (72, 'MorvelinWebhooks', "
        "'https://x/')");
    sql("insert into vorna_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, "
        "stored_procedure)"
        " values (172, 72, 'Inventario', 'inventario')");
    // The integration and the resource are found regardless of letter case.
    EXPECT_TRUE(RecursoIntegracaoConfigurado("morvelinwebhooks", "INVENTARIO"));
}

TEST_F(Shared, SessionParametersAreReadInOrderAndConsumed) {
    // Rows are inserted out of order on purpose: n_value decides the sequence, giving company,
    // then LANGUAGE=3, then LANGUAGE=2. The row without the prefix must survive the read.
    sessionExec("insert into vorna.vorna_session (name, c_value, n_value) values"
                " ('*BDE*LANGUAGE', '3', 2), ('*BDE*DEFAULT COMPANY', '2', 1), ('*BDE*LANGUAGE', '2', 3),"
                " ('OTHER', 'x', 0)");
    const QString text = CarregaParametrosSessao(*module_->Database1);
    EXPECT_EQ(text, "DEFAULT COMPANY=2\nLANGUAGE=3\nLANGUAGE=2");
    EXPECT_EQ(sessionScalar("select count(*) from vorna.vorna_session where name like '*BDE*%'"), "0");
    EXPECT_EQ(sessionScalar("select count(*) from vorna.vorna_session"), "1");
    module_->Database1->setParamsText(text);
    // With a repeated name the first entry wins, which is why the reading order matters.
    EXPECT_EQ(module_->Database1->paramValue("LANGUAGE"), "3");
    // The first read deleted the rows, so a second one finds nothing.
    EXPECT_EQ(CarregaParametrosSessao(*module_->Database1), "");
}

TEST_F(Shared, ServerClockIsTheWallClockInsideATransaction) {
    db::Database& database = *module_->Database1;
    database.startTransaction();
    const QDateTime first = DataHoraServidor();
    db::Query pausa("Data_Base");
    // The transaction's start time stays fixed in PostgreSQL, so a clock based on it would show no
    // progress. Sleeping 1.2 seconds guarantees a difference of at least one whole second, even
    // though the results carry no milliseconds.
    pausa.setSql("select pg_sleep(1.2)");
    pausa.open();
    const QDateTime second = DataHoraServidor();
    database.rollback();
    EXPECT_GE(first.secsTo(second), 1);
}

TEST_F(Shared, ABlankIntegrationAddressCountsAsMissing) {
    sql("delete from vorna_mat.integracao_log; delete from vorna_mat.integracao_recurso; delete from "
        "vorna_mat.integracao_api");
    // An empty address and one made of blanks must both behave like a NULL one, even though the
    // resources themselves are configured.
    sql("insert into vorna_mat.integracao_api (id_integracao_api, nome, url) values (71, 'PROTHEUS ERP', ''),"
        " (72, 'MorvelinWebhooks', '  ')");
    sql("insert into vorna_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, "
        "stored_procedure) values (171, 71, 'INVENTARIO', 'public.nada'), (172, 72, 'Inventario', "
        "'inventario')");
    EXPECT_FALSE(IntegracaoProtheusAtiva());
    EXPECT_FALSE(RecursoIntegracaoConfigurado("MorvelinWebhooks", "Inventario"));
    EXPECT_FALSE(ExecutaRecursoProtheus(riINVENTARIO, "10", 0));
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_TRUE(dialogs_->messages()[0].text.startsWith("Recurso (INVENTARIO) não lozalizado"));
}

TEST_F(Shared, AdoptedSessionGetsDayFirstDatesAndUnicodeText) {
    // The host left its session in other formats.
    sessionExec("set datestyle = 'SQL, MDY'");
    sessionExec("set client_encoding = 'LATIN1'");
    // Adopting the handle again must reset both settings. In the host's format the date below
    // would arrive as 03/10/2024, which a day-first reader takes for 3 October, and the accented
    // text would not be UTF-8.
    module_->Database1->adoptHandle(conn_);
    db::Query q("Data_Base");
    q.setSql("select timestamp '2024-03-10 07:30:00' as quando, 'Câmara fria' as texto");
    q.open();
    EXPECT_EQ(q.field("quando").asDateTime(), QDateTime(QDate(2024, 3, 10), QTime(7, 30)));
    EXPECT_EQ(q.field("texto").asString(), QString::fromUtf8("Câmara fria"));
}
