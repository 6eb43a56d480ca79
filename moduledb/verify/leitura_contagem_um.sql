-- Verify vorna-inventario:leitura_contagem_um on pg

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                    WHERE table_schema = 'vorna_pcp' AND table_name = 'inventario_codbar'
                      AND column_name = 'numero_contagem' AND column_default = '1') THEN
        RAISE EXCEPTION 'A leitura sem número de contagem não recebe a contagem 1.';
    END IF;
END
$$;
