#pragma once

#include "integration/Webhooks_API_Inventario.h"

#include <QString>

#include <functional>
#include <optional>

namespace db {
class Database;
}

namespace inventario {

// The posting of an inventory document to the integration API inside a business transaction, with
// its compensation: when the transaction does not commit after the API accepted the document, the
// API gets the compensating document (same items, inverse operation) and both exchanges are logged.
class PostagemInventario {
public:
    // Runs `salvar` inside a transaction of `database` (opened here when none is open, so that all
    // of `salvar` belongs to it; `salvar` or this routine commits it). A failure is raised again;
    // when a document had been accepted, after its compensation, with what became of it.
    void salva(db::Database& database, const std::function<void()>& salvar);

    // Inside the open transaction: posts the inventory's document ("I" finalizing, "D" undoing)
    // when the MorvelinWebhooks API has an Inventario resource. A refusal or a failure is raised
    // as "Erro ao comunicar com o WebHooks ", a carriage return and the failure's text.
    void posta(const QString& idInventario, const QString& operacao);

    // A document of this save was accepted by the API.
    bool aceito() const { return aceito_.has_value(); }

    static inline const QString PrefixoErro = QStringLiteral("Erro ao comunicar com o WebHooks ");

private:
    QString compensa();
    std::optional<TInventario::Envio> aceito_;
};

} // namespace inventario
