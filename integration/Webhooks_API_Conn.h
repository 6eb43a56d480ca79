#pragma once

#include "integration/JsonDataset.h"
#include "platform/core/Errors.h"
#include "platform/http/Client.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace db {
class Database;
}

// Settings of the integration module that do not live in the database.
struct IntegracaoSettings {
    // Password that enables the database role vorna_user on the module's connection; empty: not enabled.
    QString rolePassword;
    // PEM file of the authorities trusted for HTTPS; empty: the system's store.
    QString caFile;
    // The request runs inside the business transaction: keep it well under the server's idle limit.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(60)};
    // Basic credentials travel only over HTTPS unless this is set (trusted networks, tests).
    bool allowPlainHttp = false;
    // Bytes of a reply read and logged; a longer reply is cut there and the log says so.
    std::size_t maxReplyBytes = std::size_t(4) << 20;

    static constexpr std::chrono::milliseconds maxTotalTimeout{std::chrono::minutes(4)};

    // VORNA_ROLE_PASSWORD, VORNA_API_CA_FILE, VORNA_API_CONNECT_TIMEOUT_MS, VORNA_API_TIMEOUT_MS.
    static IntegracaoSettings fromEnvironment();
};

// The integration module: its own database connection (autocommit) over the integration registry and
// exchange log, and the JSON exchange with the registered APIs.
class TConexao {
public:
    // parametros: the "key=value" parameter list of the library's database ("SERVER NAME", "USER NAME",
    // "PASSWORD"). Opens the module's connection; a failure propagates.
    explicit TConexao(const QStringList& parametros,
                      IntegracaoSettings settings = IntegracaoSettings::fromEnvironment());
    ~TConexao();
    TConexao(const TConexao&) = delete;
    TConexao& operator=(const TConexao&) = delete;

    // On Data_Base.
    bool RecursoHabilitado(const QString& ANomeApi, const QString& ANomeRecurso);
    QString RetornaNomeServico(const QString& ANomeApi, const QString& ANomeRecurso);

    static QString RetornaOperacao(const QString& AOperacao);
    static integration::Json RetornaHeadJson(const QString& ADocumento, const QString& AOperacao,
                                             const QString& Aid_integracao);
    // The error document; its code is 404 unless the failure has one of its own (10061: refused).
    static QString JsonErro(const QString& AMensagem, int ACodigo = 404);

    // What became of the document of the last RequestJson that did not end in "OK".
    enum class Destino {
        NaoAceito,          // refused, or never reached the API
        AceitoForaDoPadrao, // the API answered 2xx with a reply out of pattern: it took the document
        Desconhecido,       // a time-out or a reply cut after its status: it may have taken it
    };
    Destino UltimoDestino() const { return destino_; }

    // Starts the log message of an exchange whose outcome is unknown: the API may hold the document.
    static inline const QString ResultadoDesconhecido =
        QStringLiteral("Resultado desconhecido: a API pode ter aceitado o documento. ");

    // One exchange; see the module's documentation for results, failures and the log.
    QString RequestJson(const QString& ANomeApi, const QString& AOperacao, const QString& AServico,
                        const QString& Aid_integracao, const integration::Json& AJson, int& AStatusCode,
                        const QString& AMetodoLog, const QString& AJsonRetorno);
    // The same with the document already written (long documents are written as text, not built).
    QString RequestJson(const QString& ANomeApi, const QString& AOperacao, const QString& AServico,
                        const QString& Aid_integracao, const std::string& ACorpo, int& AStatusCode,
                        const QString& AMetodoLog, const QString& AJsonRetorno);

    void GravaLogIntegracao(const QString& AServico, const QString& AMetodo, int AStatus,
                            const QString& AEnvio, const QString& ARetorno, const QString& AChave,
                            const QString& ANomeApi, const std::optional<QString>& AMensagem = std::nullopt);

    // The operation word logged for a letter ("INCLUSÃO", ...).
    static QString Identificador(const QString& ALetra);

    static inline const QString SequenciaLog = QStringLiteral("vorna_mat.sq_integracao_log");

    const QString& alias() const { return alias_; }

private:
    IntegracaoSettings settings_;
    QString alias_;
    std::unique_ptr<db::Database> conexao_;
    http::Client http_;
    Destino destino_ = Destino::NaoAceito;
};
