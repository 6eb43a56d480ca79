-- Verify vorna-inventario:leitura_caixa_uma_vez on pg

DO $$
BEGIN
    IF to_regclass('vorna_pcp.uk_inventario_codbar_caixa') IS NULL
       OR to_regclass('vorna_pcp.inventario_codbar_repetida') IS NULL
       OR to_regprocedure('vorna_pcp_pkg_coleta.caixa_leitura()') IS NULL
       OR NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'tg_inventario_codbar_caixa') THEN
        RAISE EXCEPTION 'A leitura de uma caixa não é única na contagem.';
    END IF;
END
$$;
