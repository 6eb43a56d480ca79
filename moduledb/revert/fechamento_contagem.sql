-- Revert vorna-inventario:fechamento_contagem from pg

BEGIN;
SET LOCAL client_min_messages = warning;

DROP TRIGGER IF EXISTS tg_inventario_codbar_total_delete ON vorna_pcp.inventario_codbar;
DROP TRIGGER IF EXISTS tg_inventario_codbar_total_insert ON vorna_pcp.inventario_codbar;
DROP TRIGGER IF EXISTS tg_inventario_codbar_total_truncate ON vorna_pcp.inventario_codbar;
DROP TRIGGER IF EXISTS tg_inventario_codbar_total_update ON vorna_pcp.inventario_codbar;
DROP TRIGGER IF EXISTS tg_produto_ean_leituras_delete ON vorna_ven.produto_ean;
DROP TRIGGER IF EXISTS tg_produto_ean_leituras_insert ON vorna_ven.produto_ean;
DROP TRIGGER IF EXISTS tg_produto_ean_leituras_truncate ON vorna_ven.produto_ean;
DROP TRIGGER IF EXISTS tg_produto_ean_leituras_update ON vorna_ven.produto_ean;
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.soma_leituras();
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.soma_leituras_codigo_ean();
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.trava_produtos_ean(integer[],boolean);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.finalizar_inventario_codbar(numeric,numeric);
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_codbar_codigo;
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_codbar_contagem;
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_codbar_produto_codbar;
DROP INDEX IF EXISTS vorna_ven.ix_produto_ean_produto;
DROP TABLE IF EXISTS vorna_pcp.inventario_codbar_ean_total, vorna_pcp.inventario_codbar_total;

COMMIT;
