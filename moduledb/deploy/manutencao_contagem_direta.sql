-- Deploy vorna-inventario:manutencao_contagem_direta to pg
-- The product closing working table's upkeep after a reader's count runs as vorna_manutencao: the
-- counted rows it follows were admitted by the company rule when they were written, and it writes
-- only the working-table rows of their inventories, so its statements do not ask the rule again
-- (each asking costs the company permission of every company). Nobody but the trigger can run it:
-- vorna_manutencao has no login, and its two routines are executable by no other role.

BEGIN;
SET LOCAL client_min_messages = warning;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorna_manutencao') THEN
        BEGIN
            CREATE ROLE vorna_manutencao NOLOGIN NOINHERIT;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL; -- created meanwhile by a deployment to another database of the cluster
        END;
    END IF;
END
$$;

-- What the upkeep reads and writes, and nothing more.
GRANT USAGE ON SCHEMA vorna_pcp, vorna_mat, vorna_pcp_pkg_inventario TO vorna_manutencao;
GRANT SELECT ON vorna_pcp.inventario, vorna_pcp.inventario_produto, vorna_pcp.inventario_endereco,
                vorna_pcp.inventario_contagem, vorna_pcp.inventario_contagem_pallet, vorna_pcp.lote_entrada,
                vorna_pcp.operacao_inventario, vorna_mat.endereco_almoxarifado
    TO vorna_manutencao;
GRANT SELECT, UPDATE ON vorna_pcp.temp_contagem_geracao TO vorna_manutencao; -- read FOR SHARE
GRANT SELECT, INSERT, UPDATE, DELETE ON vorna_pcp.temp_contagem_endereco_pallet TO vorna_manutencao;
GRANT EXECUTE ON FUNCTION vorna_pcp_pkg_inventario.linhas_temp_contagem(integer, integer, integer, integer, integer, bigint[])
    TO vorna_manutencao;
-- a count that added a product line makes the count's table again, as vorna_rotina
GRANT EXECUTE ON PROCEDURE vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(numeric, numeric, boolean)
    TO vorna_manutencao;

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
        EXECUTE format('CREATE POLICY pl_manutencao ON %s TO vorna_manutencao USING (true) WITH CHECK (true)', t);
    END LOOP;
END
$$;

ALTER FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada() OWNER TO vorna_manutencao;
ALTER FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada()
    SECURITY DEFINER SET search_path = pg_catalog, pg_temp;
ALTER PROCEDURE vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(integer, integer, bigint[]) OWNER TO vorna_manutencao;
ALTER PROCEDURE vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(integer, integer, bigint[])
    SECURITY DEFINER SET search_path = pg_catalog, pg_temp;
-- A trigger is made only by a role that may execute its function: no other table can run it.
REVOKE ALL ON FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada() FROM PUBLIC, vorna_user, vorna_rotina;
REVOKE ALL ON PROCEDURE vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(integer, integer, bigint[])
    FROM PUBLIC, vorna_user, vorna_rotina;

-- The working table's direct writes are checked against the user's rights, the routines' are not.
CREATE OR REPLACE FUNCTION vorna.verifica_direito_escrita() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
DECLARE
    v_falta integer;
BEGIN
    IF TG_NARGS > 0 AND TG_ARGV[0] = 'direta' AND current_user IN ('vorna_rotina', 'vorna_manutencao') THEN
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

COMMIT;
