-- Verify vorna-inventario:fechamento_produto_incremental on pg

DO $$
DECLARE
    v_faltam text[] := ARRAY[]::text[];
BEGIN
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp_pkg_inventario.atualiza_contagem_contada()',
                        'vorna_pcp_pkg_inventario.divergencias_contagem(integer,integer)',
                        'vorna_pcp_pkg_inventario.gera_contagem_liberada()',
                        'vorna_pcp_pkg_inventario.linhas_temp_contagem(integer,integer,integer,integer,integer,bigint[])',
                        'vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(numeric,numeric,boolean)']) AS nome
     WHERE to_regprocedure(nome) IS NULL;
    IF to_regclass('vorna_pcp.ix_inventario_data') IS NULL THEN
        v_faltam := v_faltam || 'vorna_pcp.ix_inventario_data'::text;
    END IF;
    SELECT v_faltam || coalesce(array_agg(t.nome), ARRAY[]::text[]) INTO v_faltam
      FROM (VALUES ('tg_controle_contagem_gera', 'vorna_pcp.controle_contagem_inventario'),
                   ('tg_inventario_contagem_contada', 'vorna_pcp.inventario_contagem')) AS t(nome, tabela)
     WHERE NOT EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgname = t.nome AND g.tgrelid = to_regclass(t.tabela));
    IF cardinality(v_faltam) > 0 THEN
        RAISE EXCEPTION 'Faltam objetos da alteração fechamento_produto_incremental: %', array_to_string(v_faltam, ', ');
    END IF;
END
$$;
