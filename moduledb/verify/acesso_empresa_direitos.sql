-- Verify vorna-inventario:acesso_empresa_direitos on pg

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorna_rotina')
       OR to_regprocedure('vorna.almoxarifados_permitidos()') IS NULL
       OR to_regprocedure('vorna.verifica_direito_escrita()') IS NULL
       OR to_regprocedure('vorna_mat.senha_integracao_api(text)') IS NULL
       OR NOT EXISTS (SELECT 1 FROM pg_event_trigger WHERE evtname = 'et_vorna_rotinas_como_modulo') THEN
        RAISE EXCEPTION 'Faltam objetos da alteração acesso_empresa_direitos.';
    END IF;
    IF NOT (SELECT relrowsecurity FROM pg_class WHERE oid = 'vorna_pcp.lancamento_estoque'::regclass)
       OR NOT EXISTS (SELECT 1 FROM pg_policy WHERE polname = 'pl_empresa' AND polrelid = 'vorna_pcp.inventario_contagem'::regclass)
       OR NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'tg_direito_escrita' AND tgrelid = 'vorna_pcp.inventario'::regclass) THEN
        RAISE EXCEPTION 'As regras de empresa e de direitos do módulo de inventário não estão ativas.';
    END IF;
    IF has_table_privilege('vorna_user', 'vorna_pcp.lancamento_estoque', 'INSERT')
       OR NOT EXISTS (SELECT 1 FROM pg_policy WHERE polname = 'pl_so_rotinas' AND polrelid = 'vorna_pcp.lote_entrada'::regclass)
       OR has_column_privilege('vorna_user', 'vorna_mat.integracao_api', 'senha', 'SELECT')
       OR pg_get_userbyid((SELECT proowner FROM pg_proc
                            WHERE oid = 'vorna_pcp_pkg_inventario.finalizar_inventario(numeric, numeric)'::regprocedure))
          <> 'vorna_rotina' THEN
        RAISE EXCEPTION 'O papel vorna_user ainda escreve o que só as rotinas do módulo escrevem.';
    END IF;
END
$$;
