-- Revert vorna-inventario:fechamento_produto from pg

BEGIN;
SET LOCAL client_min_messages = warning;

DROP TRIGGER IF EXISTS tg_inventario_contagem_alterada_delete ON vorna_pcp.inventario_contagem;
DROP TRIGGER IF EXISTS tg_inventario_contagem_alterada_truncate ON vorna_pcp.inventario_contagem;
DROP TRIGGER IF EXISTS tg_inventario_contagem_alterada_update ON vorna_pcp.inventario_contagem;
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.anota_contagem_alterada();
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.fontes_temp_contagem(integer,integer,integer,integer,integer);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.acerta_reenderecar(integer,integer);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.analisa_temp_contagem();
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(numeric,numeric);
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_contagem_contagem;
DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_caixa;
DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_caixa_alterada;
DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_inventario_camara;
DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_outro_endereco;
DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_sem_estoque;
DROP TABLE IF EXISTS vorna_pcp.temp_contagem_caixa_alterada, vorna_pcp.temp_contagem_endereco_pallet, vorna_pcp.temp_contagem_geracao;

COMMIT;
