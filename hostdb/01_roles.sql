-- Cluster-wide roles of the host database.
--   vorna_user  application role (NOLOGIN) holding every right on the host schemas
--   operador    demo login: all rights, companies 1 and 2
--   consulta    demo login: no insert/update/delete rights (vorna.usuario_direito)
--   restrito    demo login: company 1 only (vorna.usuario_empresa)
-- The demo logins have no password: the private cluster trusts its own Unix socket.
-- Members inherit vorna_user's privileges, so they work with or without SET ROLE.

DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT * FROM (VALUES ('vorna_user', false), ('operador', true), ('consulta', true), ('restrito', true))
             AS t(nome, login)
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r.nome) THEN
            BEGIN
                EXECUTE format('CREATE ROLE %I %s INHERIT', r.nome, CASE WHEN r.login THEN 'LOGIN' ELSE 'NOLOGIN' END);
            EXCEPTION WHEN duplicate_object OR unique_violation THEN
                NULL; -- created meanwhile by a concurrent run
            END;
        END IF;
    END LOOP;

    FOR r IN SELECT unnest(ARRAY['operador', 'consulta', 'restrito']) AS nome
    LOOP
        IF NOT pg_has_role(r.nome, 'vorna_user', 'MEMBER') THEN
            BEGIN
                EXECUTE format('GRANT vorna_user TO %I', r.nome);
            EXCEPTION WHEN duplicate_object OR unique_violation THEN
                NULL;
            END;
        END IF;
    END LOOP;
END
$$;
