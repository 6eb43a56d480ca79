#pragma once

#include "integration/JsonDataset.h"
#include "integration/Webhooks_API_Conn.h"

#include <QString>
#include <QStringList>

#include <optional>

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

    static inline const QString NomeApi = QStringLiteral("MorvelinWebhooks");
    static inline const QString NomeRecurso = QStringLiteral("Inventario");

    // The document sent for an inventory: the header row of `cabecalho` (its current row) with the item
    // rows as "itens".
    static integration::Json Documento(const QString& AOperacao, const QString& AIdInventario,
                                       const integration::JsonRows& cabecalho,
                                       const integration::JsonRows& itens);

    static const QString SqlInventario;
    static const QString SqlInventarioItem;

private:
    QStringList parametros_;
    IntegracaoSettings settings_;
};
