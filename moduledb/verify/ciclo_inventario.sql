-- Verify vorna-inventario:ciclo_inventario on pg

DO $$
DECLARE
    v_faltam text[] := ARRAY[]::text[];
BEGIN
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp.sq_inventario_movimento_lote', 'vorna_pcp.ix_inventario_movimento_lote_inv', 'vorna_pcp.inventario_movimento_lote']) AS nome WHERE to_regclass(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp_pkg_coleta.conta_caixa(numeric,numeric,numeric,numeric,numeric,numeric,numeric,timestamp without time zone,timestamp without time zone)', 'vorna_pcp_pkg_coleta.erro_leitura(text,numeric,numeric)', 'vorna_pcp_pkg_coleta.importa_leituras(numeric,numeric,text,text)', 'vorna_pcp_pkg_coleta.inicia_importacao()', 'vorna_pcp_pkg_coleta.inventario_em_contagem(numeric,numeric)', 'vorna_pcp_pkg_coleta.numero_texto(numeric)', 'vorna_pcp_pkg_coleta.registra_leitura(numeric,numeric,text,numeric,numeric,text,text,timestamp without time zone)', 'vorna_pcp_pkg_inventario.inventario_bloqueado(numeric)', 'vorna_pcp_pkg_inventario.saldo_estoque(numeric,numeric,timestamp without time zone)', 'vorna_pcp_pkg_inventario.ultima_contagem_liberada(numeric)', 'vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(numeric,numeric,timestamp without time zone,text,numeric)', 'vorna_pcp_pkg_inventario.aplica_contagem_enderecos(numeric,numeric)', 'vorna_pcp_pkg_inventario.bloqueio_desbloqueio_endereco(numeric,numeric)', 'vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(numeric,numeric)', 'vorna_pcp_pkg_inventario.desfaz_movimentos(numeric,text[])', 'vorna_pcp_pkg_inventario.finalizar_inventario(numeric,numeric)', 'vorna_pcp_pkg_inventario.recolhe_caixas_fora_inventario(numeric,numeric)', 'vorna_pcp_pkg_inventario.reenderecar_contagem(numeric,numeric)', 'vorna_pcp_pkg_inventario.remove_ajuste_finalizacao(numeric)', 'vorna_pcp_pkg_inventario.remove_ajuste_inventario(numeric)']) AS nome WHERE to_regprocedure(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(t.nome), ARRAY[]::text[]) INTO v_faltam
      FROM (VALUES ('ck_inventario_codbar_peso', 'vorna_pcp.inventario_codbar'), ('ck_inventario_codbar_quantidade', 'vorna_pcp.inventario_codbar'), ('ck_inventario_contagem_pallet_peso', 'vorna_pcp.inventario_contagem_pallet'), ('ck_inventario_contagem_pallet_volume', 'vorna_pcp.inventario_contagem_pallet'), ('ck_inventario_movimento_lote_origem', 'vorna_pcp.inventario_movimento_lote'), ('fk_inventario_movimento_lote_inv', 'vorna_pcp.inventario_movimento_lote'), ('fk_inventario_movimento_lote_lote', 'vorna_pcp.inventario_movimento_lote'), ('pk_inventario_movimento_lote', 'vorna_pcp.inventario_movimento_lote')) AS t(nome, tabela)
     WHERE NOT EXISTS (SELECT 1 FROM pg_constraint g WHERE g.conname = t.nome AND g.conrelid = to_regclass(t.tabela));
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna_pcp_pkg_coleta']) AS nome WHERE NOT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = nome);
    IF cardinality(v_faltam) > 0 THEN
        RAISE EXCEPTION 'Faltam objetos da alteração ciclo_inventario: %', array_to_string(v_faltam, ', ');
    END IF;
END
$$;
