-- Verify vorna-inventario:almoxarifados_uma_vez_por_empresa on pg

DO $$
BEGIN
    IF position('OFFSET 0' IN pg_get_functiondef('vorna.almoxarifados_permitidos()'::regprocedure)) = 0 THEN
        RAISE EXCEPTION 'A lista de almoxarifados pergunta a permissão por almoxarifado.';
    END IF;
END
$$;
