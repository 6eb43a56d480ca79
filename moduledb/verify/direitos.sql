-- Verify vorna-inventario:direitos on pg
-- vorna_user reaches the module's tables and routines and the host's, never the private tables.

DO $$
BEGIN
    IF NOT (has_table_privilege('vorna_user', 'vorna_pcp.inventario', 'SELECT, INSERT, UPDATE, DELETE')
            AND has_table_privilege('vorna_user', 'vorna_pcp.inventario_codbar', 'INSERT')
            AND has_table_privilege('vorna_user', 'vorna_pcp.lote_entrada', 'UPDATE')
            AND has_sequence_privilege('vorna_user', 'vorna_pcp.sq_inventario', 'USAGE')
            AND has_function_privilege('vorna_user',
                    'vorna_pcp_pkg_inventario.finalizar_inventario(numeric, numeric)', 'EXECUTE')
            AND has_schema_privilege('vorna_user', 'vorna_pcp_pkg_coleta', 'USAGE')) THEN
        RAISE EXCEPTION 'O papel vorna_user não tem os direitos do módulo de inventário.';
    END IF;
    IF has_table_privilege('vorna_user', 'vorna.papel_senha', 'SELECT')
       OR has_table_privilege('vorna_user', 'vorna.vorna_session_dados', 'SELECT') THEN
        RAISE EXCEPTION 'O papel vorna_user alcança tabelas privadas.';
    END IF;
END
$$;
