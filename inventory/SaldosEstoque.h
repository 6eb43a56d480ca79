#pragma once

#include <QVariant>

namespace inventario {

// Prepares the session's stock balances of a warehouse at the end of `dataBase` (a date or a date
// and time), every product, for the screens and reports that read them afterwards.
void preparaSaldosEstoque(qint64 almoxarifado, qint64 empresa, const QVariant& dataBase);

} // namespace inventario
