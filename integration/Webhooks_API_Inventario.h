#pragma once

#include "integration/JsonDataset.h"
#include "integration/Webhooks_API_Conn.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Posts one inventory document to the integration API (MorvelinWebhooks, resource Inventario).
class TInventario {
public:
    // The integration connection is opened from the parameter list of Data_Base.
    TInventario();
    // For callers (and tests) that give the parameter list and settings themselves.
    TInventario(QStringList parametros, IntegracaoSettings settings);

    // "OK" when the document was accepted or the resource is not enabled; otherwise the text of the failure.
    // Only a failure to open the integration connection is raised.
    QString Post_Inventario(const QString& AIdInventario, const QString& AOperacao,
                            const QString& AJsonRetorno);

    // One document the API accepted: what is needed to send its compensation.
    struct Envio {
        QString servico;
        QString chave;
        QString operacao;      // letter of the posting ("I", "D")
        std::string documento; // the text sent
    };
    // Technical detail of the failure the last Post_Inventario or Post_Compensacao returned (libcurl's
    // own text when no reply arrived); empty when it had none.
    const QString& DetalheTecnico() const { return detalheTecnico_; }

    // The document of the last Post_Inventario, when the API took it: accepted, or answered 2xx
    // with a reply out of pattern (a failure all the same, whose document is to be compensated).
    const std::optional<Envio>& UltimoEnvio() const { return ultimoEnvio_; }
    // The API took the document of the last Post_Inventario or Post_Compensacao (as UltimoEnvio).
    bool UltimoTomado() const { return tomado_; }

    // Sends the compensation of an accepted document: the same document with the inverse operation
    // ("delete" for I, "insert" for D), logged under the inverse letter. Result as Post_Inventario;
    // only a failure to open the integration connection is raised.
    QString Post_Compensacao(const Envio& envio);

    // The inventory's document still live at the API, when the resource is enabled: its last logged
    // insert or delete (a delete not accepted left things as they were) is an insert the API accepted
    // or may have accepted (its outcome unknown: a time-out, a cut reply).
    // Only a failure to open the integration connection is raised.
    std::optional<Envio> UltimoAceito(const QString& AIdInventario);

    // Marks the logged exchange of an accepted document as pending, with `motivo`: whether the
    // business transaction it belonged to committed could not be told. Raised when the connection
    // cannot be opened or the exchange is not in the log.
    void MarcaPendente(const Envio& envio, const QString& motivo);

    static inline const QString NomeApi = QStringLiteral("MorvelinWebhooks");
    static inline const QString NomeRecurso = QStringLiteral("Inventario");

    // The text of the document sent for an inventory: the header row of `cabecalho` (its current row)
    // with the item rows as "itens", written straight as text.
    static std::string Documento(const QString& AOperacao, const QString& AIdInventario,
                                 const integration::JsonRows& cabecalho, const integration::JsonRows& itens);

    static const QString SqlInventario;
    static const QString SqlInventarioItem;

private:
    QStringList parametros_;
    IntegracaoSettings settings_;
    std::optional<Envio> ultimoEnvio_;
    QString detalheTecnico_;
    bool tomado_ = false;
};
