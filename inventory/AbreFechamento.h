#pragma once

class TF_InventarioDetalhe;

// How the count closing screen is opened: to finalize (marks editable) or to reopen.
enum class UsoFechamentoContagem { Finalizar, Reabrir };

// Product closing screen over the detail screen's inventory: created, opened, shown maximised and
// modally, and freed on every path.
void P_AbreFechamentoInventarioProduto(TF_InventarioDetalhe& detalhe);

// Count closing screen over the detail screen's inventory: created, balances prepared, shown
// maximised and modally for the given use, and freed on every path.
void P_AbreFechamentoContagemInventario(TF_InventarioDetalhe& detalhe, UsoFechamentoContagem uso);
