#pragma once

// For test binaries that link vorna_refapi_server.

#include "tests/support/TestDatabase.h"
#include "tools/refapi/RefApiServer.h"
#include "tools/refapi/SelfSigned.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The reference integration API over HTTPS in-process, with a certificate made for 127.0.0.1 in a
// folder of its own: started on construction; stopped, the library's trust in it withdrawn and the
// folder removed on destruction.
class ApiDeTeste {
public:
    // `guardaDocumentos`: the documents received are also kept as files under pasta()/store.
    explicit ApiDeTeste(const std::string& senha, const std::string& usuario = "integracao",
                        bool guardaDocumentos = false) {
        std::string modelo = (std::filesystem::temp_directory_path() / "vorna-api-XXXXXX").string();
        pasta_ = mkdtemp(modelo.data());
        refapi::writePem(refapi::makeSelfSigned({"127.0.0.1"}), certificado(), pasta_ / "server.key");
        refapi::RefApiServer::Options opcoes;
        opcoes.httpsPort = 0;
        opcoes.certFile = certificado();
        opcoes.keyFile = pasta_ / "server.key";
        opcoes.user = usuario;
        opcoes.password = senha;
        if (guardaDocumentos)
            opcoes.storeDir = pasta_ / "store";
        senha_ = senha;
        opcoes_ = opcoes;
        servidor_ = std::make_unique<refapi::RefApiServer>(opcoes_);
        servidor_->start();
    }
    ~ApiDeTeste() {
        servidor_->stop();
        if (confiada_)
            unsetenv("VORNA_API_CA_FILE");
        std::error_code ignorado;
        std::filesystem::remove_all(pasta_, ignorado);
    }
    ApiDeTeste(const ApiDeTeste&) = delete;
    ApiDeTeste& operator=(const ApiDeTeste&) = delete;

    const std::filesystem::path& pasta() const { return pasta_; }
    std::filesystem::path certificado() const { return pasta_ / "server.pem"; }
    // The API's address as the registry holds it.
    std::string url() const { return servidor_->httpsUrl() + "/api/"; }
    refapi::RefApiServer& servidor() { return *servidor_; }
    // Stopped and started again on a new port, with the documents it kept.
    void reinicia() {
        servidor_->stop();
        servidor_ = std::make_unique<refapi::RefApiServer>(opcoes_);
        servidor_->start();
    }

    // Points the MorvelinWebhooks registry of `banco` at this API, with its password.
    void registra(const TestDatabase& banco) const {
        banco.exec("update vorna_mat.integracao_api set url = '" + url() + "', senha = '" + senha_ +
                   "' where nome = 'MorvelinWebhooks'");
    }
    // The library trusts this API's certificate (VORNA_API_CA_FILE) until the API goes.
    void confia() {
        setenv("VORNA_API_CA_FILE", certificado().c_str(), 1);
        confiada_ = true;
    }

    // What the tests read and script of the server.
    std::string httpsUrl() const { return servidor_->httpsUrl(); }
    std::vector<refapi::ReceivedRequest> received() const { return servidor_->received(); }
    void pushAnswer(refapi::ScriptedAnswer resposta) { servidor_->pushAnswer(std::move(resposta)); }
    void clearReceived() { servidor_->clearReceived(); }
    void clearAnswers() { servidor_->clearAnswers(); }

private:
    std::filesystem::path pasta_;
    std::string senha_;
    refapi::RefApiServer::Options opcoes_;
    std::unique_ptr<refapi::RefApiServer> servidor_;
    bool confiada_ = false;
};

} // namespace testing_support
