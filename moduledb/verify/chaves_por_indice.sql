-- Verify vorna-inventario:chaves_por_indice on pg

DO $$
BEGIN
    IF position('chave_id' IN pg_get_functiondef('vorna_pcp_pkg_inventario.remove_ajuste_inventario(numeric)'::regprocedure)) = 0
       OR position('chave_id' IN pg_get_functiondef(
              'vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(numeric)'::regprocedure)) = 0 THEN
        RAISE EXCEPTION 'As rotinas não procuram pelas chaves.';
    END IF;
END
$$;
