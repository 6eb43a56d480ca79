-- Verify vorna-inventario:contagem_por_indice on pg

DO $$
BEGIN
    IF to_regprocedure('vorna_pcp_pkg_inventario.chave_inteira(numeric)') IS NULL
       OR position('v_caixa' IN pg_get_functiondef(
           'vorna_pcp_pkg_coleta.conta_caixa(numeric,numeric,numeric,numeric,numeric,numeric,numeric,timestamp,timestamp)'::regprocedure)) = 0
       OR position('chave_inteira' IN pg_get_functiondef(
           'vorna_pcp_pkg_coleta.inventario_em_contagem(numeric,numeric)'::regprocedure)) = 0 THEN
        RAISE EXCEPTION 'A contagem não procura pelos índices.';
    END IF;
END
$$;
