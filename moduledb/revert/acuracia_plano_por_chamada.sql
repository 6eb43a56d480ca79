-- Revert vorna-inventario:acuracia_plano_por_chamada from pg

BEGIN;
SET LOCAL client_min_messages = warning;

ALTER FUNCTION vorna_pcp_pkg_inventario.acuracia_inventario(integer) RESET plan_cache_mode;

COMMIT;
