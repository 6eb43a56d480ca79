-- Revert vorna-inventario:almoxarifados_por_empresa from pg

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE OR REPLACE FUNCTION vorna.almoxarifados_permitidos() RETURNS integer[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT coalesce(array_agg(a.codigo_almoxarifado), '{}')
      FROM vorna_mat.almoxarifado a
     WHERE vorna.permissao_empresa(a.codigo_empresa) = 1
$$;

COMMIT;
