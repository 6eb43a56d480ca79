#pragma once

// Statements of the count closing screen: the inventory's header, the products against the stock
// balances prepared for its date and the readings that cannot be booked, each with its readings.
// Parameters: :id_inventario, :numero_contagem, :codigo_empresa, :codigo_almoxarifado and, for the
// readings of a line, :codigo_produto.

#include <QString>

namespace fechamento_contagem {

// The inventory with its warehouse's name, planned counts (NUMERO_CONTAGEM), last released count
// and last count with readings of its products. :id_inventario.
QString sqlInventario();
// Products of the inventory: read and counted ('0') or not read at all ('1').
QString sqlFechamento();
// The readings that cannot be booked ('2' to '5').
QString sqlFechamentoFalhas();
// The readings of a line of the top grid, for its case.
QString sqlFechamentoItem(const QString& caso);
// The readings of a line of the bottom grid, for its case.
QString sqlFechamentoItemFalhas(const QString& caso);

} // namespace fechamento_contagem
