-- Revert vorna-inventario:direitos from pg
-- Takes back every right vorna_user holds in the vorna schemas, default privileges included.

BEGIN;
SET LOCAL client_min_messages = warning;

DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY(SELECT nspname FROM pg_namespace WHERE nspname ~ '^vorna(_|$)' ORDER BY nspname)
    LOOP
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON TABLES FROM vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON SEQUENCES FROM vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON ROUTINES FROM vorna_user', s);
        EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM vorna_user', s);
        EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA %I FROM vorna_user', s);
        EXECUTE format('REVOKE ALL ON ALL ROUTINES IN SCHEMA %I FROM vorna_user', s);
        EXECUTE format('REVOKE ALL ON SCHEMA %I FROM vorna_user', s);
    END LOOP;
END
$$;

COMMIT;
