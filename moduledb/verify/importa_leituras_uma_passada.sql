-- Verify vorna-inventario:importa_leituras_uma_passada on pg

DO $$
BEGIN
    IF position('caixa' IN pg_get_functiondef('vorna_pcp_pkg_coleta.inicia_importacao()'::regprocedure)) = 0
       OR position('v_marcadas' IN pg_get_functiondef(
              'vorna_pcp_pkg_coleta.importa_leituras(numeric,numeric,text,text)'::regprocedure)) = 0 THEN
        RAISE EXCEPTION 'A importação de leituras não está em uma passada.';
    END IF;
END
$$;
