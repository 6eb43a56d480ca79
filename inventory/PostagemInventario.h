#pragma once

#include "integration/Webhooks_API_Inventario.h"

#include <QString>

#include <vector>

namespace inventario {

// The postings of an inventory document to the integration API inside a business transaction, with
// their compensation: when the transaction does not commit after the API accepted documents, the
// API gets the compensating documents (same items, inverse operation), newest first, all logged.
class PostagemInventario {
public:
    // Inside the open transaction: posts the inventory's document ("I" finalizing, "D" undoing)
    // when the MorvelinWebhooks API has an Inventario resource. A refusal or a failure is raised
    // as "Erro ao comunicar com o WebHooks ", a carriage return and the failure's text.
    void posta(const QString& idInventario, const QString& operacao);

    // Inside the open transaction, before a finalization replaces an earlier adjustment: when the
    // inventory's last document accepted by the API is an insert, sends its delete, so that the
    // API keeps one live finalization. Failures are raised as in posta.
    void retiraDocumentoVivo(const QString& idInventario);

    // Documents of this transaction were accepted by the API.
    bool aceito() const { return !aceitos_.empty(); }

    // The transaction did not commit: compensates what the API accepted; the text says what became
    // of it (empty when nothing had been accepted).
    QString compensa();
    // The transaction committed: nothing to compensate.
    void esquece() { aceitos_.clear(); }
    // Whether the transaction committed cannot be told: nothing is compensated, and what the API
    // accepted is left pending in the integration log with `motivo`. False when some of it could not
    // be recorded.
    bool deixaPendente(const QString& motivo);

    static inline const QString PrefixoErro = QStringLiteral("Erro ao comunicar com o WebHooks ");

private:
    std::vector<TInventario::Envio> aceitos_;
};

} // namespace inventario
