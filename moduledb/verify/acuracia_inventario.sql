-- Verify vorna-inventario:acuracia_inventario on pg

DO $$
BEGIN
    IF to_regprocedure('vorna_pcp_pkg_inventario.acuracia_inventario(integer)') IS NULL
       OR to_regprocedure('vorna_pcp_pkg_inventario.acuracia_historico(integer,integer,timestamp,timestamp)') IS NULL THEN
        RAISE EXCEPTION 'Faltam objetos da alteração acuracia_inventario.';
    END IF;
END
$$;
