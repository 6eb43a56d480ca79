#pragma once

class QWidget;

#include "inventory/CicloInventario.h"

// A wait of the inventory's transitions for another workstation's lock is shown on the screens:
// busy cursor, and a window saying so once it is felt.
void P_MostraEsperaNaTela(inventario::CicloInventario& ciclo);

// How the count closing screen is opened: to finalize (marks editable) or to reopen.
enum class UsoFechamentoContagem { Finalizar, Reabrir };

// Product closing screen over an inventory: created, opened, shown maximised and modally, and
// freed on every path.
void P_AbreFechamentoInventarioProduto(inventario::CicloInventario& ciclo, QWidget* parent = nullptr);

// Count closing screen over an inventory: created, balances prepared, shown maximised and modally
// for the given use, and freed on every path.
void P_AbreFechamentoContagemInventario(inventario::CicloInventario& ciclo, UsoFechamentoContagem uso);

// A finalization by label counts as the screens run it: the transition under the busy cursor, the
// success message, then PROTHEUS. `preparo` runs inside the finalization's transaction. Throws what
// the transition throws.
inventario::Desfecho P_FinalizaInventario(inventario::CicloInventario& ciclo, int numeroContagem,
                                          const std::function<void()>& preparo = {});
// The same for its undo, with the address block.
inventario::Desfecho P_DesfazFinalizacao(inventario::CicloInventario& ciclo, int numeroContagem);
