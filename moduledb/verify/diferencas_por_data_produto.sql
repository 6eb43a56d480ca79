-- Verify vorna-inventario:diferencas_por_data_produto on pg

DO $$
BEGIN
    IF to_regprocedure('vorna_pcp_pkg_inventario.diferencas_por_data_produto(integer,integer,integer,integer,integer)')
       IS NULL THEN
        RAISE EXCEPTION 'Falta a função diferencas_por_data_produto.';
    END IF;
END
$$;
