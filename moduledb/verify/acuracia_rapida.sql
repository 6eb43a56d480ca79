-- Verify vorna-inventario:acuracia_rapida on pg

DO $$
BEGIN
    IF (SELECT count(*) FROM pg_proc p JOIN pg_language l ON l.oid = p.prolang
         WHERE p.oid IN (to_regprocedure('vorna_pcp_pkg_inventario.acuracia_inventario(integer)'),
                         to_regprocedure('vorna_pcp_pkg_inventario.acuracia_historico(integer,integer,timestamp,timestamp)'))
           AND l.lanname = 'plpgsql') <> 2 THEN
        RAISE EXCEPTION 'Faltam objetos da alteração acuracia_rapida.';
    END IF;
END
$$;
