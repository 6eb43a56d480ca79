-- Revert vorna-inventario:divergencias_por_posicao from pg
-- The divergence check groups every box again, as the change fechamento_produto_incremental made it.

\ir ../deploy/fechamento_produto_incremental.sql

BEGIN;
SET LOCAL client_min_messages = warning;
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.posicoes_contagem(integer, integer, boolean);
DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_diferente;
COMMIT;
