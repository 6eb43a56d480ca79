-- Revert vorna-inventario:almoxarifados_uma_vez_por_empresa from pg

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE OR REPLACE FUNCTION vorna.almoxarifados_permitidos() RETURNS integer[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT coalesce(array_agg(a.codigo_almoxarifado), '{}')
      FROM vorna_mat.almoxarifado a
     WHERE a.codigo_empresa = ANY (ARRAY(SELECT e.codigo_empresa
                                           FROM (SELECT DISTINCT x.codigo_empresa FROM vorna_mat.almoxarifado x) e
                                          WHERE vorna.permissao_empresa(e.codigo_empresa) = 1))
$$;

COMMIT;
