-- Verify vorna-inventario:contagem_por_indice on pg

DO $$
BEGIN
    IF position('v_caixa' IN pg_get_functiondef(
           'vorna_pcp_pkg_coleta.conta_caixa(numeric,numeric,numeric,numeric,numeric,numeric,numeric,timestamp,timestamp)'::regprocedure)) = 0
       OR position('v_id integer' IN pg_get_functiondef(
           'vorna_pcp_pkg_coleta.inventario_em_contagem(numeric,numeric)'::regprocedure)) = 0 THEN
        RAISE EXCEPTION 'A contagem não procura pelos índices.';
    END IF;
END
$$;
