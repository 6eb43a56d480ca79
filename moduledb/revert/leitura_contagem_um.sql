-- Revert vorna-inventario:leitura_contagem_um from pg
-- The readings keep count 1, which the earlier schema reads the same as none.

BEGIN;
SET LOCAL client_min_messages = warning;

ALTER TABLE vorna_pcp.inventario_codbar ALTER COLUMN numero_contagem DROP DEFAULT;

COMMIT;
