-- Deploy vorna-inventario:leitura_contagem_um to pg
-- A bar-code reading without a count number belongs to count 1: readings written so far without
-- one get it, and a reading written without one is stored with it from now on.

BEGIN;
SET LOCAL client_min_messages = warning;

UPDATE vorna_pcp.inventario_codbar SET numero_contagem = 1 WHERE numero_contagem IS NULL;
ALTER TABLE vorna_pcp.inventario_codbar ALTER COLUMN numero_contagem SET DEFAULT 1;

COMMIT;
