-- Revert vorna-inventario:acuracia_inventario from pg

BEGIN;
SET LOCAL client_min_messages = warning;
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.acuracia_historico(integer, integer, timestamp, timestamp);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.acuracia_inventario(integer);
COMMIT;
