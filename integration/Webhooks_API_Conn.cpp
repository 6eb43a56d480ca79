/*
 * Sends JSON documents to HTTP APIs registered in the database and logs the exchanges there. A
 * TConexao opens a connection of its own, on which RequestJson reads the API's address and
 * credentials and GravaLogIntegracao writes the log; the two resource lookups run on the
 * "Data_Base" connection instead. RequestJson sends the body, checks the reply's shape, logs it
 * and returns text, or throws core::Error when the transfer fails or an accepted reply does not
 * serve. It also keeps destino_, which tells whether the API may have taken the document and is
 * reset by the next request.
 */
#include "integration/Webhooks_API_Conn.h"

#include "integration/JsonResposta.h"
#include "platform/core/Format.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"

#include <QDateTime>

#include <atomic>
#include <cstdlib>

namespace {

using integration::Json;

const QString DataBase = QStringLiteral("Data_Base");
const QString ForaDoPadrao = QStringLiteral("Atenção Json fora do padrão esperado pelo Morvelin ERP! Campos "
                                            "esperados: status e message, por favor verifique!");
// Not an HTTP status: RequestJson logs it for a refused connection, and situacaoDoStatus gives it
// a situation of its own. StatusFalha stands in the log for the other failures that RequestJson
// catches, whatever status the API sent.
constexpr int StatusRecusado = 10061;
constexpr int StatusFalha = 404;
// Characters of an API's text shown to the user; the whole text stays in the log.
constexpr qsizetype TextoMaximo = 500;

// A failure of the transfer itself (no reply): the user's text, and libcurl's for the log. A refused
// connection is logged apart.
class FalhaComunicacao : public core::Error {
public:
    FalhaComunicacao(const QString& message, const QString& tecnica, bool recusada, bool incerta)
        : core::Error(message, tecnica)
        , recusada(recusada)
        , incerta(incerta) {}
    bool recusada;
    // The request may have reached the API (a time-out, a reply cut after its status line).
    bool incerta;
};

bool aceito(long status) {
    return status >= 200 && status <= 299;
}

// What the user reads when no reply arrived.
QString textoDaFalha(http::TransportError erro, const QString& api, const QString& endereco) {
    const QString conexao =
        QStringLiteral("Não foi possível conectar à API de integração %1 (%2): ").arg(api, endereco);
    switch (erro) {
    case http::TransportError::ConnectionRefused:
        return conexao +
               QStringLiteral("o servidor recusou a conexão (não está online). Tente novamente mais "
                              "tarde ou avise o suporte.");
    case http::TransportError::CouldNotConnect:
        return conexao + QStringLiteral("o servidor não foi alcançado. Verifique a rede ou avise o suporte.");
    case http::TransportError::ResolveFailed:
        return conexao + QStringLiteral("o nome do servidor não foi encontrado. Avise o suporte.");
    case http::TransportError::Certificate:
        return conexao + QStringLiteral("o certificado do servidor não é confiável. Avise o suporte.");
    case http::TransportError::Tls:
        return conexao + QStringLiteral("a conexão segura (TLS) falhou. Avise o suporte.");
    case http::TransportError::Timeout:
        return QStringLiteral(
                   "A API de integração %1 (%2) não respondeu no tempo limite. Tente novamente mais "
                   "tarde ou avise o suporte.")
            .arg(api, endereco);
    case http::TransportError::None:
    case http::TransportError::ReplyTooLarge:
    case http::TransportError::Other:
        break;
    }
    return QStringLiteral("Falha na comunicação com a API de integração %1 (%2). Avise o suporte.")
        .arg(api, endereco);
}

struct Situacao {
    QString situacao;
    QString ultimaMensagem;
    int resolve;
};

// Sorts a status into the log's wording. For example, 204 is concluded, 404 is pending on the
// client's side, 503 on the server's, and a value outside the ranges, such as 600, is unknown but
// still pending. Since StatusFalha is 404, failures logged under it are pending too.
Situacao situacaoDoStatus(int status) {
    if (status >= 200 && status <= 299)
        return {QStringLiteral("Integração Concluida"), QStringLiteral("Integração OK"), 0};
    if (status >= 300 && status <= 414)
        return {QStringLiteral("Integração Pendente (Cliente)"), QStringLiteral("Integração com pendências"),
                1};
    if (status >= 500 && status <= 511)
        return {QStringLiteral("Integração Pendente (Servidor)"), QStringLiteral("Integração com pendências"),
                1};
    if (status == StatusRecusado)
        return {QStringLiteral("Conexão Recusada (Servidor não está online)"),
                QStringLiteral("Não Houve Integração"), 1};
    return {QStringLiteral("ERRO DESCONHECIDO"), QStringLiteral("Integração com pendências"), 1};
}

// An empty text gives the null character, which matches no letter, so callers fall to their
// default. Capitals matter: "insert" gives 'i', not 'I'.
QChar letraDe(const QString& operacao) {
    return operacao.isEmpty() ? QChar() : operacao.at(0);
}

// Accepts the text only when the number takes all of it and is above zero: "5000" gives 5000 ms,
// while "5s", "0" and "-1" give the fallback.
std::chrono::milliseconds envMillis(const char* name, std::chrono::milliseconds fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    return (end && *end == '\0' && value > 0) ? std::chrono::milliseconds(value) : fallback;
}

QString envText(const char* name) {
    const char* text = std::getenv(name);
    return text ? QString::fromLocal8Bit(text) : QString();
}

// Workstation time, whole seconds (the log's columns keep no fraction).
QDateTime agora() {
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// A string comes out without its quotes; a number, object or other value as its JSON text, because
// get<std::string>() would throw on it.
QString textoDe(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

} // namespace

IntegracaoSettings IntegracaoSettings::fromEnvironment() {
    IntegracaoSettings s;
    s.rolePassword = envText("VORNA_ROLE_PASSWORD");
    s.caFile = envText("VORNA_API_CA_FILE");
    s.connectTimeout = envMillis("VORNA_API_CONNECT_TIMEOUT_MS", s.connectTimeout);
    s.totalTimeout = std::min(envMillis("VORNA_API_TIMEOUT_MS", s.totalTimeout), maxTotalTimeout);
    s.allowPlainHttp = envText("VORNA_API_ALLOW_HTTP") == QLatin1String("1");
    return s;
}

TConexao::TConexao(const QStringList& parametros, IntegracaoSettings settings)
    : settings_(std::move(settings)) {
    static std::atomic<int> counter{0};
    // The shared counter gives each object its own alias, also when several threads create them at
    // once. Work on this connection is outside a transaction that the caller has open on another
    // one.
    alias_ = QStringLiteral("Webhooks_Conexao_%1").arg(++counter);
    conexao_ = std::make_unique<db::Database>(alias_);
    conexao_->setParams(parametros);
    const QString rolePassword = settings_.rolePassword;
    // Set before open() so that it is in place when the connection is made. Without a password it
    // asks the database whether one is configured and throws if the answer is "t", PostgreSQL's
    // text for true. With one, it passes the password as a bound parameter, outside the SQL text.
    // The lambda holds its own copy of the password, so it does not depend on this object.
    conexao_->afterConnect = [rolePassword](db::Database& database) {
        if (rolePassword.isEmpty()) {
            db::Result configurada =
                db::exec(database.alias(), QStringLiteral("SELECT vorna.senha_papel_configurada()"));
            if (configurada.rows() > 0 && configurada.text(0, 0) == QLatin1String("t"))
                throw core::Error(QStringLiteral(
                    "A senha do papel VORNA_USER não está configurada nesta instalação. Defina a variável "
                    "VORNA_ROLE_PASSWORD com a senha configurada no banco de dados e abra o inventário "
                    "novamente."));
        } else
            db::exec(database.alias(), QStringLiteral("SELECT vorna.habilitar_papel(:senha)"),
                     {{QStringLiteral("senha"), rolePassword}});
    };
    conexao_->open();

    // The request runs while the caller's transaction is open: finish well before the server would end an
    // idle transaction.
    db::Result limite =
        db::exec(alias_, QStringLiteral("SELECT setting FROM pg_settings "
                                        "WHERE name = 'idle_in_transaction_session_timeout'"));
    // The setting is in milliseconds, and 0 means the server sets no limit, so the time-out then
    // stays as configured. Otherwise half the limit is the ceiling: 60000 gives at most 30000 ms,
    // and a shorter configured time-out is kept.
    const long long ms = limite.rows() > 0 ? limite.text(0, 0).toLongLong() : 0;
    if (ms > 0)
        settings_.totalTimeout = std::min(settings_.totalTimeout, std::chrono::milliseconds(ms / 2));
}

TConexao::~TConexao() = default;

// The resource name must match whole, ignoring case, but the API needs only to contain ANomeApi in
// its name. An API with a blank url does not count, so its resources read as disabled.
bool TConexao::RecursoHabilitado(const QString& ANomeApi, const QString& ANomeRecurso) {
    db::Result r =
        db::exec(DataBase,
                 QStringLiteral("SELECT count(*)\n"
                                "  FROM vorna_mat.integracao_recurso r\n"
                                " WHERE upper(r.nome_recurso) = upper(:NomeRecurso)\n"
                                "   AND r.id_integracao_api IN (SELECT a.id_integracao_api\n"
                                "                                 FROM vorna_mat.integracao_api a\n"
                                "                                WHERE strpos(upper(a.nome), "
                                "upper(:nomeApi)) > 0\n"
                                "                                  AND nullif(trim(a.url), '') IS NOT NULL)"),
                 {{QStringLiteral("NomeRecurso"), ANomeRecurso}, {QStringLiteral("nomeApi"), ANomeApi}});
    return r.rows() > 0 && r.text(0, 0).toLongLong() > 0;
}

// Uses the same match as RecursoHabilitado. When several resources fit, the lowest id wins; when
// none fits, the resource name itself serves as the service name.
QString TConexao::RetornaNomeServico(const QString& ANomeApi, const QString& ANomeRecurso) {
    db::Result r =
        db::exec(DataBase,
                 QStringLiteral("SELECT r.stored_procedure\n"
                                "  FROM vorna_mat.integracao_recurso r\n"
                                " WHERE upper(r.nome_recurso) = upper(:NomeRecurso)\n"
                                "   AND r.id_integracao_api IN (SELECT a.id_integracao_api\n"
                                "                                 FROM vorna_mat.integracao_api a\n"
                                "                                WHERE strpos(upper(a.nome), "
                                "upper(:nomeApi)) > 0\n"
                                "                                  AND nullif(trim(a.url), '') IS NOT NULL)\n"
                                " ORDER BY r.id_integracao_recurso\n"
                                " LIMIT 1"),
                 {{QStringLiteral("NomeRecurso"), ANomeRecurso}, {QStringLiteral("nomeApi"), ANomeApi}});
    return r.rows() > 0 ? r.text(0, 0) : ANomeRecurso;
}

QString TConexao::RetornaOperacao(const QString& AOperacao) {
    const QChar letra = letraDe(AOperacao);
    if (letra == u'D')
        return QStringLiteral("delete");
    if (letra == u'I')
        return QStringLiteral("insert");
    return QStringLiteral("update");
}

// The word is stored in the log and is part of the match that finds earlier pending rows, so
// changing one here would leave the rows already stored under the old word unresolved. Other
// letters and an empty text give "PATCH".
QString TConexao::Identificador(const QString& ALetra) {
    switch (letraDe(ALetra).unicode()) {
    case u'I':
        return QStringLiteral("INCLUSÃO");
    case u'U':
        return QStringLiteral("ALTERAÇÃO");
    case u'G':
        return QStringLiteral("CONSULTA");
    case u'D':
        return QStringLiteral("EXCLUSÃO");
    default:
        return QStringLiteral("PATCH");
    }
}

Json TConexao::RetornaHeadJson(const QString& ADocumento, const QString& AOperacao,
                               const QString& Aid_integracao) {
    Json head = Json::object();
    head["documento"] = ADocumento.toStdString();
    head["operacao"] = AOperacao.toStdString();
    head["id_integracao"] = integration::numberFromText(Aid_integracao);
    return head;
}

// Carries "status" and "message", the two names RequestJson looks for in a reply, so a caller can
// read a local failure and an API's answer alike. The code goes in as text: 404 becomes "404".
QString TConexao::JsonErro(const QString& AMensagem, int ACodigo) {
    Json erro = Json::object();
    erro["errorCode"] = std::to_string(ACodigo);
    erro["status"] = "Erro";
    erro["message"] = AMensagem.toStdString();
    return QString::fromStdString(erro.dump());
}

QString TConexao::RequestJson(const QString& ANomeApi, const QString& AOperacao, const QString& AServico,
                              const QString& Aid_integracao, const Json& AJson, int& AStatusCode,
                              const QString& AMetodoLog, const QString& AJsonRetorno) {
    return RequestJson(ANomeApi, AOperacao, AServico, Aid_integracao, AJson.dump(), AStatusCode, AMetodoLog,
                       AJsonRetorno);
}

// Gives back the reply's text, or just "OK" when AJsonRetorno is "N" and the body's status says
// so. A reply outside 2xx is returned, not thrown; a failed transfer, an accepted reply out of
// shape or, with "N", a refusal in the body throws core::Error after an attempt to log it. A
// missing address returns an error text without a log row. AStatusCode is written only once a
// reply is there, so it keeps the caller's value otherwise.
QString TConexao::RequestJson(const QString& ANomeApi, const QString& AOperacao, const QString& AServico,
                              const QString& Aid_integracao, const std::string& corpo, int& AStatusCode,
                              const QString& AMetodoLog, const QString& AJsonRetorno) {
    const QString enviado = QString::fromStdString(corpo);
    QString mantido; // a reply out of the expected shape, kept for the log
    long statusHttp = 0;
    destino_ = Destino::NaoAceito;
    try {
        db::Query dadosApi(alias_);
        // The name must match whole here, unlike in the resource lookups. One trailing slash is
        // cut from the url, since the service is joined with a slash below: "base/" and "pedido"
        // give "base/pedido".
        dadosApi.setSql(QStringLiteral(
            "SELECT id_integracao_api, nome,\n"
            "       CASE WHEN right(trim(url), 1) = '/' THEN left(trim(url), -1) ELSE trim(url) END AS url,\n"
            "       trim(usuario) AS usuario, vorna_mat.senha_integracao_api(nome) AS senha\n"
            "  FROM vorna_mat.integracao_api\n"
            " WHERE upper(nome) = :nome_api"));
        dadosApi.paramByName(QStringLiteral("nome_api")).setAsString(ANomeApi.toUpper());
        dadosApi.open();
        // A blank address is no address.
        if (dadosApi.isEmpty() || dadosApi.field(QStringLiteral("url")).asString().trimmed().isEmpty())
            return JsonErro(QStringLiteral("URL API não informado."));

        http::Request request;
        request.url = (dadosApi.field(QStringLiteral("url")).asString() + '/' + AServico).toStdString();
        request.headers = {
            {"Content-Type", "application/json; charset=UTF-8"},
            {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
            {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
        };
        request.basicAuth =
            http::BasicAuth{dadosApi.field(QStringLiteral("usuario")).asString().toStdString(),
                            dadosApi.field(QStringLiteral("senha")).asString().toStdString()};
        // Capped here as well, because settings_ may have been built without fromEnvironment.
        request.timeouts = {settings_.connectTimeout,
                            std::min(settings_.totalTimeout, settings_.maxTotalTimeout)};
        request.tls.caFile = settings_.caFile.toStdString();
        // A 3xx therefore arrives as the reply itself and takes the path of the statuses outside
        // 2xx.
        request.followRedirects = false;
        dadosApi.close();

        const QChar letra = letraDe(AOperacao);
        // Another letter leaves the method empty and nothing is sent: the empty reply then fails
        // the check for "status" and "message" and ends in the handler as not accepted.
        request.method = letra == u'I' ? "POST" : letra == u'U' ? "PUT" : letra == u'D' ? "DELETE" : "";

        QString resposta;
        if (!request.method.empty()) {
            // Checked before sending, as basic authentication without TLS would put the user and
            // password on the wire in readable form. allowPlainHttp lifts the rule.
            if (!QString::fromStdString(request.url)
                     .startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
                !settings_.allowPlainHttp)
                throw core::Error(QStringLiteral("O endereço da API %1 não usa HTTPS: as credenciais não são "
                                                 "enviadas sem criptografia.")
                                      .arg(ANomeApi));
            request.body = corpo;
            request.maxReplyBytes = settings_.maxReplyBytes;
            const http::Response reply = http_.send(request);
            const bool cortada = reply.error == http::TransportError::ReplyTooLarge;
            if (!reply.received() && !cortada)
                throw FalhaComunicacao(
                    textoDaFalha(reply.error, ANomeApi, QString::fromStdString(request.url)),
                    QString::fromStdString(reply.errorText),
                    reply.error == http::TransportError::ConnectionRefused,
                    reply.error == http::TransportError::Timeout || aceito(reply.status));
            AStatusCode = int(reply.status);
            statusHttp = reply.status;
            // The database keeps no NUL: the log gets it written out, and an accepted reply with one is
            // out of pattern.
            const bool temNul = reply.body.find('\0') != std::string::npos;
            resposta = QString::fromUtf8(reply.body);
            resposta.replace(QChar(0), QLatin1String("\\u0000"));
            // A reply past the limit is read and logged only up to it, and the log says so; a cut
            // reply is never taken for an accepted one.
            std::optional<QString> aviso;
            if (cortada)
                aviso =
                    QStringLiteral("A resposta da API %1 passou de %2 bytes: somente os primeiros %2 bytes "
                                   "foram lidos e gravados no log.")
                        .arg(ANomeApi)
                        .arg(qulonglong(settings_.maxReplyBytes));
            if (cortada && aceito(reply.status)) {
                mantido = resposta;
                // The API answered 2xx but the end of its reply was not seen. Setting the outcome
                // here keeps the handler from calling it AceitoForaDoPadrao, since its tests for
                // an accepted reply need NaoAceito.
                destino_ = Destino::Desconhecido;
                throw core::Error(*aviso);
            }
            if (temNul && aceito(reply.status)) {
                // destino_ is left alone: the handler turns it into AceitoForaDoPadrao, because
                // the status is 2xx and `mantido` is not empty.
                mantido = resposta;
                throw core::Error(ForaDoPadrao, QStringLiteral("A resposta contém o caractere NUL."));
            }
            if (reply.status < 200 || reply.status >= 300) {
                QString resultado = resposta;
                if (reply.status == 403 && resultado.trimmed().isEmpty())
                    resultado = JsonErro(QStringLiteral("403 : Permissão negada"));
                // Only an accepted (2xx) exchange may read as "OK" to the caller.
                if (resultado.trimmed() == QLatin1String("OK"))
                    resultado =
                        JsonErro(QStringLiteral("%1 : %2").arg(reply.status).arg(resultado.trimmed()));
                GravaLogIntegracao(AServico, AMetodoLog, AStatusCode, enviado, resultado, Aid_integracao,
                                   ANomeApi, aviso);
                return resultado;
            }
        }

        // Only the first occurrence is renamed; 10 is the length of "mensagem" with its quotes.
        // The changed text is what gets checked, logged and returned from here on.
        const qsizetype chave = resposta.indexOf(QLatin1String("\"mensagem\""));
        if (chave >= 0)
            resposta.replace(chave, 10, QStringLiteral("\"message\""));

        // A quick look for the two words anywhere in the text; whether they are members is tested
        // further down, and only for "N". An empty reply stops here and leaves `mantido` empty.
        if (!resposta.contains(QLatin1String("status")) || !resposta.contains(QLatin1String("message"))) {
            mantido = resposta;
            throw core::Error(ForaDoPadrao);
        }
        // Checked before anything reads it deeply: nesting, repeated members.
        const integration::RespostaJson leitura = integration::leRespostaJson(resposta.toStdString());
        if (!leitura.valida()) {
            mantido = resposta;
            throw core::Error(ForaDoPadrao, QStringLiteral("A resposta %1.").arg(leitura.problema));
        }

        // Logged by its HTTP status, before the body's own status is read. A refusal found below
        // goes through the handler and so is logged again, under StatusFalha.
        GravaLogIntegracao(AServico, AMetodoLog, AStatusCode, enviado, resposta, Aid_integracao, ANomeApi);
        // For values other than "N" the body's status is not looked at, so an error stated in it
        // is left to the caller.
        if (AJsonRetorno != QLatin1String("N"))
            return resposta;

        const Json& retorno = leitura.valor;
        // An array can hold both words and pass the checks above; contains() would answer false
        // for it, and it would be returned as a reply without a status.
        if (!retorno.is_object()) {
            mantido = resposta;
            throw core::Error(ForaDoPadrao);
        }
        if (!retorno.contains("status"))
            return resposta;
        if (retorno.at("status") == "OK")
            return QStringLiteral("OK");
        if (!retorno.contains("message")) {
            mantido = resposta;
            throw core::Error(ForaDoPadrao);
        }
        // The API's own text, readable and short for the dialog; whole in the detail and the log.
        const QString texto = textoDe(retorno.at("message"));
        // A refusal worded by the API leaves destino_ at NaoAceito, since `mantido` is empty and
        // the message is not ForaDoPadrao.
        throw core::Error(core::readableText(texto, TextoMaximo), texto);
    } catch (const std::exception& e) {
        // Failures of the block above are settled here in a fixed order: the outcome in destino_,
        // the status and texts for the log, the log row, then the throw.
        const QString mensagem = core::messageOf(e);
        auto* falha = dynamic_cast<const FalhaComunicacao*>(&e);
        if (falha && falha->incerta)
            destino_ = Destino::Desconhecido;
        else if (destino_ == Destino::NaoAceito && aceito(statusHttp) && !mantido.isEmpty())
            destino_ = Destino::AceitoForaDoPadrao;
        else if (destino_ == Destino::NaoAceito && aceito(statusHttp) && mensagem == ForaDoPadrao)
            destino_ = Destino::AceitoForaDoPadrao; // an empty accepted reply
        // Not the API's status: an accepted reply out of shape is logged as 404 too, so
        // situacaoDoStatus marks the row pending.
        const int status = falha && falha->recusada ? StatusRecusado : StatusFalha;
        const QString resultado = mantido.isEmpty() ? JsonErro(mensagem, status) : mantido;
        // The log's message: libcurl's own text when no reply arrived, for whoever looks into it.
        std::optional<QString> mensagemLog;
        if (!mantido.isEmpty())
            mensagemLog = core::technicalTextOf(e);
        else if (falha)
            mensagemLog = falha->technicalDetail();
        // When no text was chosen above, the prefix goes before the user's message. For the other
        // outcomes an unset mensagemLog makes GravaLogIntegracao store the reply as the message.
        if (destino_ == Destino::Desconhecido)
            mensagemLog = ResultadoDesconhecido + mensagemLog.value_or(mensagem);
        try {
            GravaLogIntegracao(AServico, AMetodoLog, status, enviado, resultado, Aid_integracao, ANomeApi,
                               mensagemLog);
        } catch (const std::exception&) {
            // The log cannot be written either: the exchange's own failure is the one to report.
        }
        // A plain core::Error leaves here, so the caller no longer sees whether it was a
        // FalhaComunicacao; destino_ is where the uncertain outcome survives.
        throw core::Error(mensagem, core::technicalDetailOf(e));
    }
}

// Writes one log row in steps that depend on each other: find the resource, take an id, mark older
// pending rows as resolved by that id, insert the row, then perhaps update the resource. The
// statements run on this object's own connection.
void TConexao::GravaLogIntegracao(const QString& AServico, const QString& AMetodo, int AStatus,
                                  const QString& AEnvio, const QString& ARetorno, const QString& AChave,
                                  const QString& ANomeApi, const std::optional<QString>& AMensagem) {
    const QString identificador = Identificador(AMetodo);
    const Situacao situacao = situacaoDoStatus(AStatus);
    const QString mensagemRetorno = AMensagem ? *AMensagem : ARetorno;

    db::Result nome =
        db::exec(alias_,
                 QStringLiteral("SELECT r.nome_recurso\n"
                                "  FROM vorna_mat.integracao_recurso r\n"
                                "  JOIN vorna_mat.integracao_api a ON a.id_integracao_api = "
                                "r.id_integracao_api\n"
                                " WHERE upper(r.stored_procedure) = upper(:servico)\n"
                                "   AND strpos(upper(a.nome), upper(:nomeApi)) > 0\n"
                                "   AND nullif(trim(a.url), '') IS NOT NULL\n"
                                " ORDER BY r.id_integracao_recurso\n"
                                " LIMIT 1"),
                 {{QStringLiteral("servico"), AServico}, {QStringLiteral("nomeApi"), ANomeApi}});
    // AServico is matched as a stored procedure's name first; when no resource has it, it is tried
    // as the resource name.
    const QString nomeRecurso = nome.rows() > 0 ? nome.text(0, 0) : AServico;

    db::Query recurso(alias_);
    // Accepts a procedure that merely contains the service's name, but puts an exact match first:
    // for PEDIDO, a row with PEDIDO beats one with PEDIDO_ITEM. The parameter is turned to upper
    // case below because the query does not do it.
    recurso.setSql(
        QStringLiteral("SELECT id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure,\n"
                       "       frequencia, id_job, resolve_automatico, ponteiro_integracao, "
                       "ultima_mensagem\n"
                       "  FROM vorna_mat.integracao_recurso\n"
                       " WHERE upper(nome_recurso) = upper(:nome_recurso)\n"
                       "   AND strpos(upper(stored_procedure), :stored_procedure) > 0\n"
                       " ORDER BY CASE WHEN upper(stored_procedure) = :stored_procedure THEN 0 ELSE 1 END,\n"
                       "          id_integracao_recurso\n"
                       " LIMIT 1"));
    recurso.paramByName(QStringLiteral("nome_recurso")).setAsString(nomeRecurso);
    recurso.paramByName(QStringLiteral("stored_procedure")).setValue(AServico.toUpper());
    recurso.open();
    // A resource that is not found gets no log row, and the caller is not told: the row is written
    // with the resource's id.
    if (recurso.isEmpty())
        return;
    const qlonglong idRecurso = recurso.field(QStringLiteral("id_integracao_recurso")).asInteger();
    recurso.close();

    qlonglong idLog = 0;
    try {
        // The id is drawn before the insert because the update of older rows needs it as well. A
        // failure here, whatever its cause, is reported as a missing sequence.
        db::Result seq =
            db::exec(alias_, QStringLiteral("SELECT nextval('%1') AS sequencial").arg(SequenciaLog));
        idLog = seq.text(0, 0).toLongLong();
    } catch (const std::exception&) {
        throw core::Error(QStringLiteral("Sequence %1 não existe!").arg(SequenciaLog));
    }

    // Earlier exchanges of this resource, operation and key still pending are resolved by this one.
    db::Result resolvidas = db::exec(alias_,
                                     QStringLiteral("UPDATE vorna_mat.integracao_log\n"
                                                    "   SET id_resolve_integracao = :id_integracao_log,\n"
                                                    "       resolve_integracao = 0\n"
                                                    " WHERE id_integracao_recurso = :id_integracao_recurso\n"
                                                    "   AND id_integracao_log < :id_integracao_log\n"
                                                    "   AND identificador = :identificador\n"
                                                    "   AND chave = :chave\n"
                                                    "   AND resolve_integracao = 1"),
                                     {{QStringLiteral("id_integracao_log"), idLog},
                                      {QStringLiteral("id_integracao_recurso"), idRecurso},
                                      {QStringLiteral("identificador"), identificador},
                                      {QStringLiteral("chave"), AChave}});

    // The new row is pending whenever its own status says so, even if it just resolved others:
    // after a failed row 10, a failed retry 11 sets row 10 to 0, pointing at 11, and stays at 1
    // itself.
    db::exec(alias_,
             QStringLiteral(
                 "INSERT INTO vorna_mat.integracao_log\n"
                 "       (id_integracao_log, id_integracao_recurso, timestamp_log, identificador, chave,\n"
                 "        situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao)\n"
                 "VALUES (:id_integracao_log, :id_integracao_recurso, :timestamp_log, :identificador, "
                 ":chave,\n"
                 "        :situacao, :json_envio, :json_retorno, :mensagem_retorno, "
                 ":resolve_integracao)"),
             {{QStringLiteral("id_integracao_log"), idLog},
              {QStringLiteral("id_integracao_recurso"), idRecurso},
              {QStringLiteral("timestamp_log"), agora()},
              {QStringLiteral("identificador"), identificador},
              {QStringLiteral("chave"), AChave},
              {QStringLiteral("situacao"), situacao.situacao},
              {QStringLiteral("json_envio"), AEnvio},
              {QStringLiteral("json_retorno"), ARetorno},
              {QStringLiteral("mensagem_retorno"), mensagemRetorno},
              {QStringLiteral("resolve_integracao"), situacao.resolve}});

    // The resource's time and last message change only when no older row was resolved; a retry
    // that cleared a pending row leaves them as they were.
    if (resolvidas.rowsAffected() == 0)
        db::exec(alias_,
                 QStringLiteral("UPDATE vorna_mat.integracao_recurso\n"
                                "   SET ponteiro_integracao = :ponteiro_integracao,\n"
                                "       ultima_mensagem = :ultima_mensagem\n"
                                " WHERE id_integracao_recurso = :id_integracao_recurso"),
                 {{QStringLiteral("ponteiro_integracao"), agora()},
                  {QStringLiteral("ultima_mensagem"), situacao.ultimaMensagem},
                  {QStringLiteral("id_integracao_recurso"), idRecurso}});
}
