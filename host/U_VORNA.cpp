/*
 * Offers shared helpers over the "Data_Base" alias: lookups of company, user, time and sequence
 * values, change detection on a record, value lists stored in a table, and calls to configured
 * integration procedures. Most are independent and open their own short-lived query. Steps that
 * may fail inside a caller's transaction go through guarded, which sets a savepoint first. The
 * integration call looks up a procedure by resource name, checks that name and then runs it.
 */
#include "host/U_VORNA.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QRegularExpression>

#include <optional>

namespace {

const QString kDatabase = QStringLiteral("Data_Base");

// The enum value is the index, so the names must stay in the enum's order and a new value needs
// its name at the same position.
QString enumName(TRecursoIntegracaoProtheus r) {
    static const char* const names[] = {
        "riGRUPO",
        "riFAMILIA",
        "riPRODUTO",
        "riRECEBIMENTOANIMAIS",
        "riACERTOPECUARISTA",
        "riABATE",
        "riQUARTEIO",
        "riDESOSSA",
        "riRECLASSIFICACAO",
        "riREPROCESSO",
        "riINVENTARIO",
        "riROMANEIOEXPEDICAO",
        "riDEVOLUCAOFISICA",
        "riRECEPCAOPRODUTO",
    };
    return QString::fromLatin1(names[int(r)]);
}

// An error inside an open transaction would abort all of it: guard a step that may fail.
template <class F> auto guarded(F&& f) {
    // A savepoint is valid only inside a transaction, so without one the step runs directly. The
    // step must return a value, because its result is stored before the release. If it throws, the
    // release is skipped and the savepoint object is destroyed as the exception passes on.
    db::Database* database = db::Database::find(kDatabase);
    std::optional<db::Savepoint> sp;
    if (database && database->inTransaction())
        sp.emplace(database->connection());
    auto result = f();
    if (sp)
        sp->release();
    return result;
}

} // namespace

// Drops the two-letter prefix: riPRODUTO becomes "PRODUTO", the form stored in the resource table.
QString NomeRecursoProtheus(TRecursoIntegracaoProtheus recurso) {
    return enumName(recurso).mid(2);
}

// Zero or a negative code stands for all companies and needs no query; an unknown code gives an
// empty name.
QString NomeEmpresa(double codigoEmpresa) {
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    db::Query q(kDatabase);
    q.setSql("select RAZAO_SOCIAL NOME from VORNA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.paramByName("empresa").setAsFloat(codigoEmpresa);
    q.open();
    return q.isEmpty() ? QString() : q.field("NOME").asString().toUpper();
}

// The logo is optional to callers: no row, a null field, unreadable image data and any exception
// all give nullopt.
std::optional<QImage> LogotipoEmpresa() {
    try {
        db::Query q(kDatabase);
        q.setSql(QStringList{"SELECT LOGOTIPO FROM VORNA_FIS.EMPRESA",
                             " WHERE CODIGO_EMPRESA = VORNA_PKG_VORNA.GET_EMPRESA()"});
        q.open();
        if (q.isEmpty() || q.field("LOGOTIPO").isNull())
            return std::nullopt;
        QImage image;
        if (!image.loadFromData(q.field("LOGOTIPO").value().toByteArray()))
            return std::nullopt;
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

// In PostgreSQL session_user remains the login user even after the session switches role. The
// alias is quoted because USER is a reserved word.
QString UsuarioBanco() {
    db::Query q(kDatabase);
    q.setSql("select session_user \"USER\"");
    q.open();
    return q.field("USER").asString();
}

// Reads one field of the first matching row, or an invalid QVariant when there is none. Table,
// field names and the extra condition become part of the SQL text; only the key is bound, as text.
QVariant BuscaValor(const QString& tabela, const QString& campo, const QString& campoChave,
                    const QVariant& valorChave, const QString& condicaoExtra) {
    db::Query q(kDatabase);
    QStringList sql{"SELECT " + campo + " FROM " + tabela + " WHERE " + campoChave + " = :1"};
    // The parentheses keep an OR in the extra condition from widening the search: with "A = 1 OR B
    // = 2" the key must still match.
    if (!condicaoExtra.isEmpty())
        sql << "AND (" + condicaoExtra + ")";
    q.setSql(sql);
    q.paramByName("1").setAsString(db::valueText(valorChave));
    q.open();
    if (q.isEmpty())
        return QVariant();
    return q.fieldAt(0).value();
}

// A null company comes back as an invalid QVariant, so callers can tell "none selected" from
// company 0.
QVariant EmpresaAtual() {
    db::Query q(kDatabase);
    q.setSql("select VORNA_PKG_VORNA.Get_Empresa() EMPRESA");
    q.open();
    const QVariant v = q.field("EMPRESA").value();
    return db::isNullValue(v) ? QVariant() : QVariant(int(q.field("EMPRESA").asInteger()));
}

// Advances the sequence, and PostgreSQL doesn't take that back on a rollback, so gaps in the
// numbers are normal. The savepoint lets a surrounding transaction continue if the name can't be
// resolved.
double ProximoSequencial(const QString& sequence) {
    const QString name = sequence.trimmed();
    try {
        return guarded([&] {
            db::Query q(kDatabase);
            q.setSql("SELECT nextval(:sequencia::text::regclass) SEQUENCIAL");
            q.paramByName("sequencia").setAsString(name);
            q.open();
            return q.field("SEQUENCIAL").asFloat();
        });
    } catch (const db::DbError&) {
        throw core::Error("Sequence " + name + " não existe!");
    }
}

// Unlike now(), clock_timestamp() keeps moving during a transaction. The cast drops the time zone
// and rounds to whole seconds, so 10:00:00.6 becomes 10:00:01.
QDateTime DataHoraServidor() {
    db::Query q(kDatabase);
    q.setSql("SELECT clock_timestamp()::timestamp(0) \"Data\"");
    q.open();
    return q.field("Data").asDateTime();
}

// A missing, closed or empty query counts as unchanged. While editing, the old and new values are
// compared as text; while inserting, any non-null field counts, even one filled by a default.
bool RegistroAlterado(const db::Query* query) {
    if (!query || !query->isActive() || query->isEmpty())
        return false;
    for (int i = 0; i < query->fieldCount(); ++i) {
        const db::Field& f = query->fieldAt(i);
        // Blobs rely on their modified flag, which avoids comparing their whole contents.
        if (f.isBlob()) {
            if (f.modified())
                return true;
            continue;
        }
        if (query->state() == db::DatasetState::Edit) {
            if (db::valueText(f.value()) != db::valueText(f.oldValue()))
                return true;
        } else if (query->state() == db::DatasetState::Insert) {
            if (!f.isNull())
                return true;
        }
    }
    return false;
}

// Removes all values stored under this key; call it before reusing a key, or the old values stay
// in the list.
void LimpaClausulaIn(int chave) {
    db::Query q(kDatabase);
    q.setSql("DELETE FROM VORNA.CLAUSULA_IN WHERE CHAVE = :Chave");
    q.paramByName("Chave").setAsInteger(chave);
    q.execSql();
}

void InsereClausulaIn(int chave, const QVariant& valor) {
    QString coluna;
    // A null value is sent to the default branch and raises the same error as an unsupported type.
    // Types not listed, such as bool or 64-bit integers, are refused as well.
    switch (valor.isNull() ? QMetaType::UnknownType : valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        coluna = "NUMERO";
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        coluna = "DATA";
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        coluna = "CARACTER";
        break;
    default:
        throw core::Error("Tipo de dado inválido!");
    }
    db::Query q(kDatabase);
    // The column name comes from the three literals above, so only the key and the value need
    // binding.
    q.setSql("INSERT INTO VORNA.CLAUSULA_IN ( CHAVE , " + coluna + " ) VALUES ( :CHAVE , :DADOS )");
    q.paramByName("CHAVE").setAsInteger(chave);
    // Bytes are turned into text one character per byte, since they go into the character column.
    q.paramByName("DADOS").setValue(
        valor.typeId() == QMetaType::QByteArray ? QVariant(QString::fromLatin1(valor.toByteArray())) : valor);
    q.execSql();
}

// An integration counts as active only with a non-blank URL: NULLIF turns a trimmed empty text
// into NULL, which the test rejects.
bool IntegracaoProtheusAtiva() {
    db::Query q(kDatabase);
    q.setSql(QStringList{" SELECT 1 ", "   FROM VORNA_MAT.INTEGRACAO_API I ",
                         "  WHERE UPPER(I.NOME) LIKE '%PROTHEUS%'  ",
                         "    AND NULLIF(TRIM(I.URL), '') IS NOT NULL "});
    q.open();
    return !q.isEmpty();
}

// Returns true only after the procedure has run. A missing resource, an invalid procedure name or
// a database error is shown to the user and gives false, so callers needn't show it again.
bool ExecutaRecursoProtheus(TRecursoIntegracaoProtheus recurso, const QString& chave, int operacao,
                            const QString& complemento) {
    const QString nome = NomeRecursoProtheus(recurso);
    db::Query q(kDatabase);
    q.setSql(QStringList{
        " SELECT IR.STORED_PROCEDURE ",
        "   FROM VORNA_MAT.INTEGRACAO_RECURSO IR, VORNA_MAT.INTEGRACAO_API IA ",
        "  WHERE IR.NOME_RECURSO = :NOME_RECURSO ", "    AND IR.ID_INTEGRACAO_API = IA.ID_INTEGRACAO_API ",
        "    AND UPPER(IA.NOME) LIKE '%PROTHEUS%' ", "    AND NULLIF(TRIM(IA.URL), '') IS NOT NULL "});
    q.paramByName("NOME_RECURSO").setAsString(nome);
    q.open();
    if (q.isEmpty()) {
        ui::messageDialog("Recurso (" + nome +
                              ") não lozalizado no Console de Integração. Por favor verifique.",
                          QStringLiteral("Informação"), ui::Icon::Information, ui::Button::Ok);
        return false;
    }
    const QString procedure = q.field("STORED_PROCEDURE").asString().trimmed();
    // 0 means insert and 1 update; every other number is sent as a delete.
    const QString letra = operacao == 0 ? "I" : operacao == 1 ? "U" : "D";

    // The procedure's name is configuration: accept only a plain (schema-qualified) name.
    static const QRegularExpression plainName(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*){0,2}$"));
    try {
        // A name can't be bound as a parameter, so it is checked before joining the SQL. One to
        // three parts pass, as in "vorna.envia_produto"; a space, a semicolon or a fourth part
        // fails. Raising DbError here leads to the same message box as a failed call.
        if (!plainName.match(procedure).hasMatch())
            throw db::DbError("Procedimento de integração inválido: " + procedure);
        guarded([&] {
            db::Query call(kDatabase);
            // Only reclassification procedures take a third argument, so complemento is bound
            // under the same condition that adds its placeholder.
            call.setSql(recurso == riRECLASSIFICACAO
                            ? "CALL " + procedure + "(:chave::text, :operacao::text, :complemento::text)"
                            : "CALL " + procedure + "(:chave::text, :operacao::text)");
            call.paramByName("chave").setAsString(chave);
            call.paramByName("operacao").setAsString(letra);
            if (recurso == riRECLASSIFICACAO)
                call.paramByName("complemento").setAsString(complemento);
            call.execSql();
            return true;
        });
    } catch (const db::DbError& e) {
        ui::messageDialog(e.message(), QStringLiteral("Informação"), ui::Icon::Information, ui::Button::Ok);
        return false;
    }
    return true;
}

// The resource name must match fully and the API name only in part, both ignoring case: "protheus"
// finds an API called "Protheus Homologação".
bool RecursoIntegracaoConfigurado(const QString& nomeApi, const QString& nomeRecurso) {
    db::Query q(kDatabase);
    q.setSql(QStringList{"select 1                                                    ",
                         " from vorna_mat.integracao_api     ia                        ",
                         " ,    vorna_mat.integracao_recurso ir                        ",
                         "where upper(ir.nome_recurso) = upper(:NomeRecurso)           ",
                         "  and ir.id_integracao_api   = ia.id_integracao_api          ",
                         "  and upper(ia.nome)         like ('%'||upper(:nomeApi)||'%')",
                         "  and nullif(trim(ia.url), '')  is not null                     "});
    q.paramByName("NomeRecurso").setAsString(nomeRecurso);
    q.paramByName("nomeApi").setAsString(nomeApi);
    q.open();
    return !q.isEmpty();
}

// Both values are evaluated before the call, unlike with the ?: operator, so neither may depend on
// the condition being true. An invalid condition counts as false.
QVariant Iif(const QVariant& condicao, const QVariant& verdadeiro, const QVariant& falso) {
    return condicao.toBool() ? verdadeiro : falso;
}

// Hands over the session parameters once: they are read in n_value order and then deleted, so a
// second call finds only rows added since. A row named "*BDE*LANGDRIVER" with value "X" becomes
// the line "LANGDRIVER=X".
QString CarregaParametrosSessao(db::Database& database) {
    db::Query q(database.alias());
    q.setSql("select * from vorna.vorna_session where name like '*BDE*%' order by n_value");
    q.open();
    QStringList lines;
    for (q.first(); !q.eof(); q.next())
        lines << q.field("NAME").asString().remove("*BDE*") + "=" + q.field("C_VALUE").asString();
    q.close();
    db::Query del(database.alias());
    del.setSql("delete from vorna.vorna_session where name like '*BDE*%'");
    del.execSql();
    return lines.join('\n');
}
