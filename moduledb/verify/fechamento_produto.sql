-- Verify vorna-inventario:fechamento_produto on pg

DO $$
DECLARE
    v_faltam text[] := ARRAY[]::text[];
BEGIN
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp.ix_inventario_contagem_contagem', 'vorna_pcp.ix_temp_contagem_caixa', 'vorna_pcp.ix_temp_contagem_caixa_alterada', 'vorna_pcp.ix_temp_contagem_inventario_camara', 'vorna_pcp.ix_temp_contagem_outro_endereco', 'vorna_pcp.ix_temp_contagem_sem_estoque', 'vorna_pcp.temp_contagem_caixa_alterada', 'vorna_pcp.temp_contagem_endereco_pallet', 'vorna_pcp.temp_contagem_geracao']) AS nome WHERE to_regclass(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp_pkg_inventario.anota_contagem_alterada()', 'vorna_pcp_pkg_inventario.fontes_temp_contagem(integer,integer,integer,integer,integer)', 'vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(numeric)', 'vorna_pcp_pkg_inventario.acerta_reenderecar(integer,integer)', 'vorna_pcp_pkg_inventario.analisa_temp_contagem()']) AS nome WHERE to_regprocedure(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(t.nome), ARRAY[]::text[]) INTO v_faltam
      FROM (VALUES ('tg_inventario_contagem_alterada_delete', 'vorna_pcp.inventario_contagem'), ('tg_inventario_contagem_alterada_truncate', 'vorna_pcp.inventario_contagem'), ('tg_inventario_contagem_alterada_update', 'vorna_pcp.inventario_contagem')) AS t(nome, tabela)
     WHERE NOT EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgname = t.nome AND g.tgrelid = to_regclass(t.tabela));
    SELECT v_faltam || coalesce(array_agg(t.nome), ARRAY[]::text[]) INTO v_faltam
      FROM (VALUES ('pk_temp_contagem_geracao', 'vorna_pcp.temp_contagem_geracao')) AS t(nome, tabela)
     WHERE NOT EXISTS (SELECT 1 FROM pg_constraint g WHERE g.conname = t.nome AND g.conrelid = to_regclass(t.tabela));
    -- A later change gives the generation a parameter more: any signature will do.
    IF NOT EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                    WHERE n.nspname = 'vorna_pcp_pkg_inventario' AND p.proname = 'gera_temp_contagem_endereco') THEN
        v_faltam := v_faltam || 'vorna_pcp_pkg_inventario.gera_temp_contagem_endereco'::text;
    END IF;
    IF cardinality(v_faltam) > 0 THEN
        RAISE EXCEPTION 'Faltam objetos da alteração fechamento_produto: %', array_to_string(v_faltam, ', ');
    END IF;
END
$$;
