-- Deploy vorna-inventario:requisitos to pg
-- The host objects the module reads, writes or calls. A database that lacks one is refused
-- before anything is made, naming every missing object. The verify script runs the same check.

DO $$
DECLARE
    v_faltam text[];
BEGIN
    SELECT array_agg(nome ORDER BY nome) INTO v_faltam
      FROM unnest(ARRAY[
        'vorna.clausula_in', 'vorna.clausula_in_dados', 'vorna.descricao_restricao', 'vorna.usuario_direito',
        'vorna.usuario_empresa', 'vorna.vorna_session', 'vorna.vorna_session_dados', 'vorna_fis.empresa',
        'vorna_fis.inconsistencia_contabilizacao', 'vorna_fis.inconsistencia_contabilizacao_dados',
        'vorna_mat.almoxarifado', 'vorna_mat.camara', 'vorna_mat.endereco_almoxarifado',
        'vorna_mat.integracao_api', 'vorna_mat.integracao_log', 'vorna_mat.integracao_recurso',
        'vorna_mat.material', 'vorna_mat.sq_integracao_log', 'vorna_mat.v_almoxarifado',
        'vorna_pcp.hist_bloqueio_lote_entrada', 'vorna_pcp.lancamento_estoque', 'vorna_pcp.lote_entrada',
        'vorna_pcp.motivo_bloqueio', 'vorna_pcp.parametros', 'vorna_pcp.saldo_estoque_sessao',
        'vorna_pcp.setor_industria', 'vorna_pcp.sq_hist_bloqueio_lote_entrada',
        'vorna_pcp.sq_lancamento_estoque', 'vorna_ven.produto', 'vorna_ven.produto_ean'
           ]) AS nome
     WHERE to_regclass(nome) IS NULL;
    SELECT coalesce(v_faltam, '{}') || coalesce(array_agg(nome || '()' ORDER BY nome), '{}') INTO v_faltam
      FROM unnest(ARRAY[
        'vorna.permissao_empresa', 'vorna.set_nls_parameters',
        'vorna_fis_pkg_inconsistencia_contabil.grava_inconsistencia',
        'vorna_fis_pkg_inconsistencia_contabil.verifica_contabilizacao',
        'vorna_fis_pkg_inconsistencia_contabil.zera_inconsistencia',
        'vorna_pcp_pkg_consulta_estoque.carrega_registros_est06',
        'vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque', 'vorna_pkg_erro.mensagem_erro',
        'vorna_pkg_vorna.get_empresa', 'vorna_pkg_vorna.get_no_delete', 'vorna_pkg_vorna.get_no_insert',
        'vorna_pkg_vorna.get_no_update', 'vorna_pkg_vorna.set_empresa'
           ]) AS nome
     WHERE NOT EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
                        WHERE n.nspname = split_part(nome, '.', 1) AND p.proname = split_part(nome, '.', 2));
    IF cardinality(v_faltam) > 0 THEN
        RAISE EXCEPTION 'O banco de dados não tem os objetos do sistema hospedeiro de que o módulo de inventário precisa: %.',
            array_to_string(v_faltam, ', ')
            USING HINT = 'Implante o módulo no banco de dados do ERP, que já os contém.';
    END IF;
END
$$;
