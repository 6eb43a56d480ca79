#include "inventory/PostagemInventario.h"

#include "host/U_VORNA.h"
#include "platform/core/Errors.h"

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

} // namespace

void PostagemInventario::posta(const QString& idInventario, const QString& operacao) {
    if (!RecursoIntegracaoConfigurado(TInventario::NomeApi, TInventario::NomeRecurso))
        return;
    comPrefixo([&] {
        TInventario inventario;
        const QString resultado = inventario.Post_Inventario(idInventario, operacao, QStringLiteral("N"));
        if (resultado != QLatin1String("OK"))
            throw core::Error(resultado, inventario.DetalheTecnico());
        if (inventario.UltimoEnvio())
            aceitos_.push_back(*inventario.UltimoEnvio());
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
        if (resultado != QLatin1String("OK"))
            throw core::Error(resultado, inventario.DetalheTecnico());
        // Its own compensation is the insert again.
        TInventario::Envio exclusao = *vivo;
        exclusao.operacao = QStringLiteral("D");
        aceitos_.push_back(std::move(exclusao));
    });
}

void PostagemInventario::deixaPendente(const QString& motivo) {
    for (const TInventario::Envio& envio : aceitos_) {
        try {
            TInventario().MarcaPendente(envio, motivo);
        } catch (const std::exception&) {
            // Nothing more can be recorded; the user is told to check it anyway.
        }
    }
    aceitos_.clear();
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
                      resultado + QLatin1Char('\r') +
                      (registrado
                           ? QStringLiteral("A pendência está registrada no log de integração.")
                           : QStringLiteral("Nem o log de integração pôde ser gravado: avise o suporte "
                                            "(inventário ") +
                                 envio.chave + QStringLiteral(")."));
    }
    return textos.join(QLatin1Char('\r'));
}

} // namespace inventario
