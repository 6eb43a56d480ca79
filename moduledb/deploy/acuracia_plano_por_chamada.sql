-- Deploy vorna-inventario:acuracia_plano_por_chamada to pg
-- The accuracy of one inventory plans its statements for the inventory asked: a plan made once for
-- any inventory guesses a few thousand boxes and reads a large count's working table through its
-- index, a third slower than the plan of the count at hand.

BEGIN;
SET LOCAL client_min_messages = warning;

ALTER FUNCTION vorna_pcp_pkg_inventario.acuracia_inventario(integer) SET plan_cache_mode = force_custom_plan;

COMMIT;
