-- Verify vorna-inventario:fechamento_contagem on pg

DO $$
DECLARE
    v_faltam text[] := ARRAY[]::text[];
BEGIN
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp.ix_inventario_codbar_codigo', 'vorna_pcp.ix_inventario_codbar_contagem', 'vorna_pcp.ix_inventario_codbar_produto_codbar', 'vorna_ven.ix_produto_ean_produto', 'vorna_pcp.inventario_codbar_ean_total', 'vorna_pcp.inventario_codbar_total']) AS nome WHERE to_regclass(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp_pkg_inventario.soma_leituras()', 'vorna_pcp_pkg_inventario.soma_leituras_codigo_ean()', 'vorna_pcp_pkg_inventario.trava_produtos_ean(integer[],boolean)', 'vorna_pcp_pkg_inventario.finalizar_inventario_codbar(numeric,numeric)']) AS nome WHERE to_regprocedure(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(t.nome), ARRAY[]::text[]) INTO v_faltam
      FROM (VALUES ('tg_inventario_codbar_total_delete', 'vorna_pcp.inventario_codbar'), ('tg_inventario_codbar_total_insert', 'vorna_pcp.inventario_codbar'), ('tg_inventario_codbar_total_truncate', 'vorna_pcp.inventario_codbar'), ('tg_inventario_codbar_total_update', 'vorna_pcp.inventario_codbar'), ('tg_produto_ean_leituras_delete', 'vorna_ven.produto_ean'), ('tg_produto_ean_leituras_insert', 'vorna_ven.produto_ean'), ('tg_produto_ean_leituras_truncate', 'vorna_ven.produto_ean'), ('tg_produto_ean_leituras_update', 'vorna_ven.produto_ean')) AS t(nome, tabela)
     WHERE NOT EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgname = t.nome AND g.tgrelid = to_regclass(t.tabela));
    SELECT v_faltam || coalesce(array_agg(t.nome), ARRAY[]::text[]) INTO v_faltam
      FROM (VALUES ('pk_inventario_codbar_ean_total', 'vorna_pcp.inventario_codbar_ean_total'), ('uk_inventario_codbar_total', 'vorna_pcp.inventario_codbar_total')) AS t(nome, tabela)
     WHERE NOT EXISTS (SELECT 1 FROM pg_constraint g WHERE g.conname = t.nome AND g.conrelid = to_regclass(t.tabela));
    IF cardinality(v_faltam) > 0 THEN
        RAISE EXCEPTION 'Faltam objetos da alteração fechamento_contagem: %', array_to_string(v_faltam, ', ');
    END IF;
END
$$;
