-- Deploy vorna-inventario:papel to pg
-- The application role and the check of its password.
--   vorna_user  NOLOGIN role holding the module's rights (granted in the change "direitos"); the
--               plant grants it to its users. Its password is set apart from the deployment
--               (vorna-senha-papel), stored only as a crypt hash, never in a file.
-- Members inherit vorna_user's privileges, so they work with or without SET ROLE.

BEGIN;
SET LOCAL client_min_messages = warning;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorna_user') THEN
        BEGIN
            CREATE ROLE vorna_user NOLOGIN INHERIT;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL; -- created meanwhile by a deployment to another database of the cluster
        END;
    END IF;
END
$$;

CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA public;

-- Password hashes (pgcrypto crypt) of the roles enabled by vorna.habilitar_papel.
CREATE TABLE IF NOT EXISTS vorna.papel_senha (
    papel varchar(63) NOT NULL,
    hash  text        NOT NULL,
    CONSTRAINT pk_papel_senha PRIMARY KEY (papel)
);

-- True when `senha` is the configured password of vorna_user. Raises when none is configured.
CREATE OR REPLACE FUNCTION vorna.senha_papel_confere(senha text) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    v_hash text;
BEGIN
    SELECT p.hash INTO v_hash FROM vorna.papel_senha p WHERE p.papel = 'vorna_user';
    IF v_hash IS NULL THEN
        RAISE EXCEPTION 'Senha do papel VORNA_USER não configurada neste banco de dados.'
            USING HINT = 'Defina-a com vorna-senha-papel.';
    END IF;
    RETURN senha IS NOT NULL AND public.crypt(senha, v_hash) = v_hash;
END
$$;

-- True when a password for vorna_user is configured in this database (the library must then have
-- it to enable the role on connections of its own).
CREATE OR REPLACE FUNCTION vorna.senha_papel_configurada() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT EXISTS (SELECT 1 FROM vorna.papel_senha p WHERE p.papel = 'vorna_user')
$$;

-- Enables vorna_user for the rest of the session after checking its password. A plain (invoker)
-- function, so that the role change outlives the call.
CREATE OR REPLACE FUNCTION vorna.habilitar_papel(senha text) RETURNS void
    LANGUAGE plpgsql
AS $$
BEGIN
    IF NOT vorna.senha_papel_confere(senha) THEN
        RAISE EXCEPTION 'Senha do papel VORNA_USER inválida.';
    END IF;
    SET ROLE vorna_user;
END
$$;

COMMIT;
