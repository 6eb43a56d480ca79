-- Verify vorna-inventario:contagem_contada_por_caixa on pg

DO $$
BEGIN
    IF to_regprocedure('vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(integer,integer,bigint[])') IS NULL
       OR to_regclass('vorna_pcp.ix_inventario_contagem_pallet_contado') IS NULL THEN
        RAISE EXCEPTION 'A contagem de um coletor não atualiza só as suas caixas.';
    END IF;
END
$$;
