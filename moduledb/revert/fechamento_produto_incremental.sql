-- Revert vorna-inventario:fechamento_produto_incremental from pg
-- Back to the product closing of the change fechamento_produto: its working table is generated
-- when a screen looks at a count. The rows of the working table stay (the next generation
-- rebuilds them).

BEGIN;
SET LOCAL client_min_messages = warning;

DROP TRIGGER IF EXISTS tg_controle_contagem_gera ON vorna_pcp.controle_contagem_inventario;
DROP TRIGGER IF EXISTS tg_inventario_contagem_contada ON vorna_pcp.inventario_contagem;
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.gera_contagem_liberada();
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.atualiza_contagem_contada();
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.divergencias_contagem(integer, integer);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(numeric, numeric, boolean);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.linhas_temp_contagem(integer, integer, integer, integer, integer, bigint[]);
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_data;

COMMIT;

-- The earlier routines, as that change made them.
\ir ../deploy/fechamento_produto.sql
