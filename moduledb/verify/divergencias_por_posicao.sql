-- Verify vorna-inventario:divergencias_por_posicao on pg

DO $$
BEGIN
    IF to_regprocedure('vorna_pcp_pkg_inventario.posicoes_contagem(integer,integer,boolean)') IS NULL
       OR to_regclass('vorna_pcp.ix_temp_contagem_diferente') IS NULL THEN
        RAISE EXCEPTION 'Faltam objetos da alteração divergencias_por_posicao.';
    END IF;
END
$$;
