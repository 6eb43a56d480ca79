-- Deploy vorna-inventario:direitos to pg
-- Rights of vorna_user (inherited by its members) on the module's objects and on the host objects
-- the module reads, writes or calls: every object of the vorna schemas. Deployed last, so the
-- module's objects are covered; default privileges cover later ones of the same owner.
-- Private tables stay out of reach: the per-session *_dados tables (used through their views)
-- and the administration tables of rights, companies per user and role password.

BEGIN;
SET LOCAL client_min_messages = warning;

DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY(SELECT nspname FROM pg_namespace WHERE nspname ~ '^vorna(_|$)' ORDER BY nspname)
    LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO vorna_user', s);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO vorna_user', s);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO vorna_user', s);
        EXECUTE format('GRANT EXECUTE ON ALL ROUTINES IN SCHEMA %I TO vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT EXECUTE ON ROUTINES TO vorna_user', s);
    END LOOP;
END
$$;

REVOKE ALL ON vorna.vorna_session_dados, vorna.clausula_in_dados, vorna_fis.inconsistencia_contabilizacao_dados,
              vorna_pcp.saldo_estoque_sessao, vorna.usuario_direito, vorna.usuario_empresa, vorna.papel_senha
    FROM vorna_user;
REVOKE INSERT, UPDATE, DELETE ON vorna.descricao_restricao FROM vorna_user;

COMMIT;
