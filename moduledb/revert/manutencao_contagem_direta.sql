-- Revert vorna-inventario:manutencao_contagem_direta from pg

BEGIN;
SET LOCAL client_min_messages = warning;

ALTER FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada() OWNER TO vorna_rotina;
ALTER PROCEDURE vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(integer, integer, bigint[]) OWNER TO vorna_rotina;
GRANT EXECUTE ON FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada() TO PUBLIC, vorna_rotina;
GRANT EXECUTE ON PROCEDURE vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(integer, integer, bigint[])
    TO PUBLIC, vorna_rotina;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['vorna_pcp.inventario', 'vorna_pcp.inventario_produto', 'vorna_pcp.inventario_endereco',
                             'vorna_pcp.inventario_contagem', 'vorna_pcp.inventario_contagem_pallet',
                             'vorna_pcp.lote_entrada', 'vorna_pcp.temp_contagem_geracao',
                             'vorna_pcp.temp_contagem_endereco_pallet']
    LOOP
        EXECUTE format('DROP POLICY IF EXISTS pl_manutencao ON %s', t);
    END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION vorna.verifica_direito_escrita() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
DECLARE
    v_falta integer;
BEGIN
    IF TG_NARGS > 0 AND TG_ARGV[0] = 'direta' AND current_user = 'vorna_rotina' THEN
        RETURN NULL;
    END IF;
    v_falta := CASE TG_OP
                   WHEN 'INSERT' THEN vorna_pkg_vorna.get_no_insert()
                   WHEN 'UPDATE' THEN vorna_pkg_vorna.get_no_update()
                   ELSE vorna_pkg_vorna.get_no_delete()
               END;
    IF v_falta = 1 THEN
        RAISE EXCEPTION 'Usuário % sem direito de % registros (%.%).', upper(session_user),
            CASE TG_OP WHEN 'INSERT' THEN 'incluir' WHEN 'UPDATE' THEN 'alterar' ELSE 'excluir' END,
            TG_TABLE_SCHEMA, TG_TABLE_NAME
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN NULL;
END
$$;

-- The grants of vorna_manutencao go with the objects; the role stays for the cluster's other
-- databases (it owns nothing here now).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorna_manutencao') THEN
        EXECUTE 'REVOKE ALL ON ALL TABLES IN SCHEMA vorna_pcp FROM vorna_manutencao';
        EXECUTE 'REVOKE ALL ON ALL TABLES IN SCHEMA vorna_mat FROM vorna_manutencao';
        EXECUTE 'REVOKE ALL ON ALL ROUTINES IN SCHEMA vorna_pcp_pkg_inventario FROM vorna_manutencao';
        EXECUTE 'REVOKE ALL ON SCHEMA vorna_pcp, vorna_mat, vorna_pcp_pkg_inventario FROM vorna_manutencao';
    END IF;
END
$$;

COMMIT;
