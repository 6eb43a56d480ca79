-- Revert vorna-inventario:camaras_por_chave_inteira from pg

BEGIN;
SET LOCAL client_min_messages = warning;

DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_inventario_camara;
CREATE INDEX ix_temp_contagem_inventario_camara
    ON vorna_pcp.temp_contagem_endereco_pallet ((id_inventario::numeric), (id_camara_estoque::numeric));

COMMIT;
