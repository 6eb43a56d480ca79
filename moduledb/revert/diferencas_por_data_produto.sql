-- Revert vorna-inventario:diferencas_por_data_produto from pg

BEGIN;
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.diferencas_por_data_produto(integer, integer, integer, integer, integer);
COMMIT;
