#include "inventory/PostagemInventario.h"

#include "host/U_VORNA.h"
#include "platform/core/Errors.h"
#include "platform/core/Format.h"

namespace inventario {

namespace {

// Runs a step of the posting; whatever fails is raised with the posting's prefix.
template <class F> void comPrefixo(F&& passo) {
    try {
        passo();
    } catch (const core::Abort&) {
        throw;
    } catch (const std::exception& e) {
        throw core::Error(PostagemInventario::PrefixoErro + QLatin1Char('\r') + core::messageOf(e),
                          core::technicalDetailOf(e));
    }
}

// Characters of the API's text shown to the user.
constexpr qsizetype TextoMaximo = 500;

// The API's text as the user reads it: short, control characters written out.
QString legivel(const QString& resultado) {
    return core::readableText(resultado, TextoMaximo);
}

// A failure of the API: the text cut for the dialog, whole in the technical detail.
core::Error falhaDaApi(const QString& resultado, const QString& detalhe) {
    const QString curto = legivel(resultado);
    if (curto == resultado)
        return core::Error(resultado, detalhe);
    return core::Error(curto, detalhe.isEmpty() ? resultado : resultado + QLatin1Char('\n') + detalhe);
}

} // namespace

void PostagemInventario::posta(const QString& idInventario, const QString& operacao) {
    if (!RecursoIntegracaoConfigurado(TInventario::NomeApi, TInventario::NomeRecurso))
        return;
    comPrefixo([&] {
        TInventario inventario;
        const QString resultado = inventario.Post_Inventario(idInventario, operacao, QStringLiteral("N"));
        // Taken, even with a reply out of pattern: compensated if the transaction does not commit.
        if (inventario.UltimoEnvio())
            aceitos_.push_back(*inventario.UltimoEnvio());
        if (resultado != QLatin1String("OK"))
            throw falhaDaApi(resultado, inventario.DetalheTecnico());
    });
}

void PostagemInventario::retiraDocumentoVivo(const QString& idInventario) {
    if (!RecursoIntegracaoConfigurado(TInventario::NomeApi, TInventario::NomeRecurso))
        return;
    comPrefixo([&] {
        TInventario inventario;
        const std::optional<TInventario::Envio> vivo = inventario.UltimoAceito(idInventario);
        if (!vivo || vivo->operacao != QLatin1String("I"))
            return;
        const QString resultado = inventario.Post_Compensacao(*vivo);
        if (inventario.UltimoTomado()) {
            // Its own compensation is the insert again.
            TInventario::Envio exclusao = *vivo;
            exclusao.operacao = QStringLiteral("D");
            aceitos_.push_back(std::move(exclusao));
        }
        if (resultado != QLatin1String("OK"))
            throw falhaDaApi(resultado, inventario.DetalheTecnico());
    });
}

bool PostagemInventario::deixaPendente(const QString& motivo) {
    bool registrado = true;
    for (const TInventario::Envio& envio : aceitos_) {
        try {
            TInventario().MarcaPendente(envio, motivo);
        } catch (const std::exception&) {
            registrado = false; // the caller tells the user it is not recorded
        }
    }
    aceitos_.clear();
    return registrado;
}

QString PostagemInventario::compensa() {
    QStringList textos;
    while (!aceitos_.empty()) {
        const TInventario::Envio envio = aceitos_.back();
        aceitos_.pop_back();
        QString resultado;
        bool registrado = true;
        try {
            TInventario inventario;
            resultado = inventario.Post_Compensacao(envio);
        } catch (const std::exception& e) {
            resultado = core::messageOf(e); // the integration connection could not be opened: nothing logged
            registrado = false;
        }
        if (resultado == QLatin1String("OK")) {
            textos << QStringLiteral("O documento que a API de integração já tinha aceitado foi anulado "
                                     "(enviado o documento de compensação).");
            continue;
        }
        textos << QStringLiteral("Não foi possível anular o documento que a API de integração já tinha "
                                 "aceitado: ") +
                      legivel(resultado) + QLatin1Char('\r') +
                      (registrado
                           ? QStringLiteral("A pendência está registrada no log de integração.")
                           : QStringLiteral("Nem o log de integração pôde ser gravado: avise o suporte "
                                            "(inventário ") +
                                 envio.chave + QStringLiteral(")."));
    }
    return textos.join(QLatin1Char('\r'));
}

} // namespace inventario
