-- Revert vorna-inventario:papel from pg

BEGIN;
SET LOCAL client_min_messages = warning;

DROP FUNCTION IF EXISTS vorna.habilitar_papel(text);
DROP FUNCTION IF EXISTS vorna.senha_papel_confere(text);
DROP FUNCTION IF EXISTS vorna.senha_papel_configurada();
DROP TABLE IF EXISTS vorna.papel_senha;
-- The role vorna_user belongs to the cluster (other databases may use it) and pgcrypto may serve
-- others: both stay.

COMMIT;
