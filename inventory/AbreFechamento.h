#pragma once

class QWidget;

namespace inventario {
class CicloInventario;
}

// How the count closing screen is opened: to finalize (marks editable) or to reopen.
enum class UsoFechamentoContagem { Finalizar, Reabrir };

// Product closing screen over an inventory: created, opened, shown maximised and modally, and
// freed on every path.
void P_AbreFechamentoInventarioProduto(inventario::CicloInventario& ciclo, QWidget* parent = nullptr);

// Count closing screen over an inventory: created, balances prepared, shown maximised and modally
// for the given use, and freed on every path.
void P_AbreFechamentoContagemInventario(inventario::CicloInventario& ciclo, UsoFechamentoContagem uso);
