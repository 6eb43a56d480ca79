-- Verify vorna-inventario:acuracia_plano_por_chamada on pg

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_proc p
                    WHERE p.oid = 'vorna_pcp_pkg_inventario.acuracia_inventario(integer)'::regprocedure
                      AND 'plan_cache_mode=force_custom_plan' = ANY (p.proconfig)) THEN
        RAISE EXCEPTION 'A acurácia não planeja pelo inventário pedido.';
    END IF;
END
$$;
