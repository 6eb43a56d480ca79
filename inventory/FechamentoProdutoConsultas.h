#pragma once

// Statements of the product closing screen. Every grid reads the working table that
// vorna_pcp_pkg_inventario.gera_temp_contagem_endereco fills for one inventory and count; the
// divergence of a line is decided here, in SQL.

#include <QString>

namespace fechamento_produto {

// Inventory header: planned counts (NUMERO_CONTAGEM), last released count (NUMERO_CONTAGEM_LIBERADA),
// last count with readings (ULTIMA_CONTAGEM), the operation's type and flags. :id_inventario.
QString sqlInventarioProduto();
// Chambers of the working table, "SEM CÂMARA" (code -1) first, with their tab index.
// :ID_INVENTARIO, :NUMERO_CONTAGEM.
QString sqlCamaras();
// Product grid lines; a line is marked when every box of it is. :ID_INVENTARIO, :NUMERO_CONTAGEM,
// :DIVERGENCIA (0 divergent, 1 identical, 2 all), :ID_CAMARA (0 all, -1 without chamber, else a chamber id).
QString sqlContagem();
// Pallet grid rows (master). :ID_INVENTARIO, :NUMERO_CONTAGEM, :ID_CAMARA.
QString sqlProdutoPallet();
// Label grid rows (detail of a pallet row): :ID_INVENTARIO, :NUMERO_CONTAGEM, :ID_CAMARA and the
// pallet row's keys :ID_CAMARA_ESTOQUE, :ID_PALLET_ESTOQUE, :ID_END_ALMOXARIFADO_ESTOQUE,
// :SEQUENCIAL_PRODUTO (0 stands for none).
QString sqlProdutoEtiqueta();
// Divergent positions of the count over all chambers. :ID_INVENTARIO, :NUMERO_CONTAGEM.
QString sqlVerificaDivergencia();

// Some reading of the count exists. :NUMERO_CONTAGEM, :ID_INVENTARIO.
QString sqlContagemRealizada();
// Boxes flagged for re-addressing in the count (those the release moves). :id_inventario,
// :numero_contagem.
QString sqlExisteReenderecamento();
// Working-table generation (commits on its own when no transaction is open).
QString sqlGeraTempContagem();
QString sqlInsereControleContagem();
QString sqlInsereInventarioProduto();
// Mark of a product line: every row of the product; a pallet correction adds chamber and pallet.
QString sqlMarcaProduto(bool correcaoPallet);
// Mark of a pallet row: a key of 0 or less matches rows where that key is null.
QString sqlMarcaPallet(bool comEndereco, bool comPallet, bool comCamara);

} // namespace fechamento_produto
