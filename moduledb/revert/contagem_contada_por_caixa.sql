-- Revert vorna-inventario:contagem_contada_por_caixa from pg
-- A reader's count calls the generation again.

BEGIN;
SET LOCAL client_min_messages = warning;

-- Boxes counted into a count whose working table is made: their rows are brought up to date with
-- the count, box by box (the statement's boxes at once).
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
DECLARE
    v record;
BEGIN
    FOR v IN
        SELECT DISTINCT g.id_inventario, g.numero_contagem
          FROM novas n
          JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = n.id_inventario_produto
          JOIN vorna_pcp.temp_contagem_geracao g
            ON g.id_inventario = ip.id_inventario
           AND g.numero_contagem = n.numero_contagem
         WHERE g.xmin_leitura IS NOT NULL
         ORDER BY g.id_inventario, g.numero_contagem
    LOOP
        CALL vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(v.id_inventario, v.numero_contagem, true);
    END LOOP;
    RETURN NULL;
END
$$;

DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(integer, integer, bigint[]);
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_contagem_pallet_contado;

COMMIT;
