-- Deploy vorna-inventario:almoxarifados_uma_vez_por_empresa to pg
-- The warehouses the session user may see, the company permission asked once per company: the
-- planner moved the permission's filter below the companies' DISTINCT, so it was still asked once
-- per warehouse (the list is worked out for every reference of a statement to a table under the
-- company rule).

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE OR REPLACE FUNCTION vorna.almoxarifados_permitidos() RETURNS integer[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT coalesce(array_agg(a.codigo_almoxarifado), '{}')
      FROM vorna_mat.almoxarifado a
     WHERE a.codigo_empresa = ANY (ARRAY(SELECT e.codigo_empresa
                                           -- OFFSET 0: the companies first, then their permission
                                           FROM (SELECT DISTINCT x.codigo_empresa FROM vorna_mat.almoxarifado x
                                                 OFFSET 0) e
                                          WHERE vorna.permissao_empresa(e.codigo_empresa) = 1))
$$;

COMMIT;
