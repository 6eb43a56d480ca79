#include "inventory/PostagemInventario.h"

#include "host/U_VORNA.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"

namespace inventario {

void PostagemInventario::salva(db::Database& database, const std::function<void()>& salvar) {
    aceito_.reset();
    if (!database.inTransaction())
        database.startTransaction();
    try {
        salvar();
        if (database.inTransaction())
            database.commit();
        aceito_.reset();
    } catch (const core::Abort&) {
        try {
            if (database.inTransaction())
                database.rollback();
        } catch (...) {
        }
        if (aceito_)
            compensa();
        throw;
    } catch (const std::exception& e) {
        try {
            if (database.inTransaction())
                database.rollback();
        } catch (...) {
        }
        if (!aceito_)
            throw;
        const QString falha = core::messageOf(e);
        const QString compensacao = compensa();
        throw core::Error(falha + QLatin1Char('\r') + compensacao);
    }
}

void PostagemInventario::posta(const QString& idInventario, const QString& operacao) {
    if (!RecursoIntegracaoConfigurado(TInventario::NomeApi, TInventario::NomeRecurso))
        return;
    try {
        TInventario inventario;
        const QString resultado = inventario.Post_Inventario(idInventario, operacao, QStringLiteral("N"));
        if (resultado != QLatin1String("OK"))
            throw core::Error(resultado);
        if (inventario.UltimoEnvio())
            aceito_ = *inventario.UltimoEnvio();
    } catch (const core::Abort&) {
        throw;
    } catch (const std::exception& e) {
        throw core::Error(PrefixoErro + QLatin1Char('\r') + core::messageOf(e));
    }
}

QString PostagemInventario::compensa() {
    const TInventario::Envio envio = *aceito_;
    aceito_.reset();
    QString resultado;
    bool registrado = true;
    try {
        TInventario inventario;
        resultado = inventario.Post_Compensacao(envio);
    } catch (const std::exception& e) {
        resultado = core::messageOf(e); // the integration connection could not be opened: nothing logged
        registrado = false;
    }
    if (resultado == QLatin1String("OK"))
        return QStringLiteral("O documento que a API de integração já tinha aceitado foi anulado (enviado o "
                              "documento de compensação).");
    return QStringLiteral("Não foi possível anular o documento que a API de integração já tinha aceitado: ") +
           resultado + QLatin1Char('\r') +
           (registrado
                ? QStringLiteral("A pendência está registrada no log de integração.")
                : QStringLiteral("Nem o log de integração pôde ser gravado: avise o suporte (inventário ") +
                      envio.chave + QStringLiteral(")."));
}

} // namespace inventario
