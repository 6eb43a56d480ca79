-- Verify vorna-inventario:camaras_por_chave_inteira on pg

DO $$
BEGIN
    IF coalesce(pg_get_indexdef(to_regclass('vorna_pcp.ix_temp_contagem_inventario_camara')), 'numeric') ~ 'numeric' THEN
        RAISE EXCEPTION 'O índice ix_temp_contagem_inventario_camara não é o das chaves inteiras.';
    END IF;
END
$$;
