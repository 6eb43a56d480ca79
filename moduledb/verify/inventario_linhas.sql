-- Verify vorna-inventario:inventario_linhas on pg

DO $$
DECLARE
    v_faltam text[] := ARRAY[]::text[];
BEGIN
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp_pkg_inventario.inventario_pendente(numeric)', 'vorna_pcp_pkg_inventario.parte_endereco_confere(text,integer,integer,text)', 'vorna_pcp_pkg_inventario.bloqueia_etiquetas_endereco(numeric,numeric,numeric,boolean)', 'vorna_pcp_pkg_inventario.incluir_endereco_almoxarifado(numeric,numeric,numeric,text,text,text,text)', 'vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(numeric)']) AS nome WHERE to_regprocedure(nome) IS NULL;
    IF cardinality(v_faltam) > 0 THEN
        RAISE EXCEPTION 'Faltam objetos da alteração inventario_linhas: %', array_to_string(v_faltam, ', ');
    END IF;
END
$$;
