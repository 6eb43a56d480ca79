-- Verify vorna-inventario:manutencao_contagem_direta on pg

DO $$
BEGIN
    IF (SELECT pg_get_userbyid(p.proowner) FROM pg_proc p
         WHERE p.oid = 'vorna_pcp_pkg_inventario.atualiza_contagem_contada()'::regprocedure) <> 'vorna_manutencao'
       OR has_function_privilege('vorna_user', 'vorna_pcp_pkg_inventario.atualiza_contagem_contada()', 'EXECUTE')
       OR NOT EXISTS (SELECT 1 FROM pg_policies
                       WHERE policyname = 'pl_manutencao' AND tablename = 'temp_contagem_endereco_pallet') THEN
        RAISE EXCEPTION 'A manutenção da tabela de trabalho não roda como vorna_manutencao.';
    END IF;
END
$$;
