-- Deploy vorna-inventario:camaras_por_chave_inteira to pg
-- The product closing looks a count's chambers and boxes up by the working table's integer keys.
-- Compared as numeric (the index's former expressions), a table under the company rule cannot be
-- read through its index: numeric comparisons are not leakproof, so the rule's check comes first,
-- row by row, and each chamber probe read the whole count.

BEGIN;
SET LOCAL client_min_messages = warning;

DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_inventario_camara;
CREATE INDEX ix_temp_contagem_inventario_camara
    ON vorna_pcp.temp_contagem_endereco_pallet (id_inventario, id_camara_estoque);

COMMIT;
