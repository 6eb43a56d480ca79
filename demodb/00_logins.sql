-- Demo logins, members of the module's role vorna_user (deployed before the demo data).
--   operador    all rights, companies 1 and 2
--   consulta    no insert/update/delete rights (vorna.usuario_direito)
--   restrito    company 1 only (vorna.usuario_empresa)
-- They have no password: the private cluster trusts its own Unix socket.

DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT unnest(ARRAY['operador', 'consulta', 'restrito']) AS nome
    LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r.nome) THEN
            BEGIN
                EXECUTE format('CREATE ROLE %I LOGIN INHERIT', r.nome);
            EXCEPTION WHEN duplicate_object OR unique_violation THEN
                NULL; -- created meanwhile by a concurrent run
            END;
        END IF;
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
