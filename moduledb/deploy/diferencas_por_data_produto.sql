-- Deploy vorna-inventario:diferencas_por_data_produto to pg
-- A product's differences by date in the product closing, read in one pass over its boxes of the
-- working table, planned for the arguments given and without JIT compilation (under the company
-- rule the planner prices every row of a large working table high enough to start the compiler,
-- which then costs many times the reading itself).

BEGIN;
SET LOCAL client_min_messages = warning;

-- The product's boxes of an inventory's count (p_id_camara: 0 every chamber, -1 those without one)
-- summed by production date (by expiry date with p_por_validade = 1), by day. The boxes are summed
-- by their date as stored, the same aggregation as any sum of the rows by date; what differs from
-- that comes as corrections: each box counted without stock (read through the partial index of
-- such rows) moves from its stored date to its label's, and only when a pallet was counted by its
-- totals (count 1) its boxes' counted figures give way to the pallet's totals, on the date of its
-- first box. Each row carries how many boxes or pallets it adds to its date (n): a date shows when
-- some box or pallet is left on it. grupo is 1 for the boxes without date.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.diferencas_por_data_produto(
    p_id_inventario integer, p_numero_contagem integer, p_sequencial_produto integer, p_id_camara integer,
    p_por_validade integer)
    RETURNS TABLE (
        data timestamp, observacao text, volume_estoque numeric, peso_estoque numeric, volume_contagem numeric,
        peso_contagem numeric, volume_diferenca numeric, peso_diferenca numeric, grupo integer)
    LANGUAGE plpgsql
    STABLE
    SET jit = off
    SET plan_cache_mode = force_custom_plan
AS $$
#variable_conflict use_column
BEGIN
    RETURN QUERY
    WITH caixas AS MATERIALIZED (
        SELECT CASE WHEN p_por_validade = 1 THEN t.data_validade ELSE t.data_producao END AS data, count(*) AS n,
               sum(t.volume_estoque) AS volume_estoque, sum(t.peso_estoque) AS peso_estoque,
               sum(t.volume_contagem) AS volume_contagem, sum(t.peso_contagem) AS peso_contagem,
               -- a pallet counted by its totals (at count 1) among them
               p_numero_contagem = 1
               AND (max(t.volume_contagem_pallet) > 0 OR max(t.peso_contagem_pallet) > 0) AS pallet
          FROM vorna_pcp.temp_contagem_endereco_pallet t
         WHERE t.id_inventario = p_id_inventario
           AND t.numero_contagem = p_numero_contagem
           AND t.sequencial_produto = p_sequencial_produto
           AND (coalesce(p_id_camara, 0) = 0
                OR (p_id_camara = -1 AND t.id_camara_estoque IS NULL)
                OR t.id_camara_estoque = p_id_camara)
         GROUP BY 1
    ), sem_estoque AS MATERIALIZED (
        SELECT CASE WHEN p_por_validade = 1 THEN t.data_validade ELSE t.data_producao END AS data,
               (SELECT CASE WHEN p_por_validade = 1 THEN le.data_validade ELSE le.data_producao END
                  FROM vorna_pcp.lote_entrada le
                 WHERE le.id_lote_entrada = t.id_lote_entrada) AS data_etiqueta,
               coalesce(t.volume_estoque, 0) AS volume_estoque, coalesce(t.peso_estoque, 0) AS peso_estoque,
               coalesce(t.volume_contagem, 0) AS volume_contagem, coalesce(t.peso_contagem, 0) AS peso_contagem,
               CASE WHEN t.numero_contagem = 1 AND coalesce(t.volume_contagem_pallet, 0) > 0 THEN 0
                    ELSE coalesce(t.volume_contagem, 0) END AS volume_caixa,
               CASE WHEN t.numero_contagem = 1 AND coalesce(t.peso_contagem_pallet, 0) > 0 THEN 0
                    ELSE coalesce(t.peso_contagem, 0) END AS peso_caixa
          FROM vorna_pcp.temp_contagem_endereco_pallet t
         WHERE t.id_inventario = p_id_inventario
           AND t.numero_contagem = p_numero_contagem
           AND t.sequencial_produto = p_sequencial_produto
           AND (coalesce(p_id_camara, 0) = 0
                OR (p_id_camara = -1 AND t.id_camara_estoque IS NULL)
                OR t.id_camara_estoque = p_id_camara)
           AND t.volume_estoque = 0
    ), palletizadas AS MATERIALIZED (
        SELECT t.id_inventario_contagem_pallet, t.id_lote_entrada,
               CASE WHEN p_por_validade = 1 THEN t.data_validade ELSE t.data_producao END AS data,
               t.volume_estoque, t.volume_contagem, t.peso_contagem, t.volume_contagem_pallet,
               t.peso_contagem_pallet
          FROM vorna_pcp.temp_contagem_endereco_pallet t
         WHERE t.id_inventario = p_id_inventario
           AND t.numero_contagem = p_numero_contagem
           AND t.sequencial_produto = p_sequencial_produto
           AND (coalesce(p_id_camara, 0) = 0
                OR (p_id_camara = -1 AND t.id_camara_estoque IS NULL)
                OR t.id_camara_estoque = p_id_camara)
           AND p_numero_contagem = 1
           AND (t.volume_contagem_pallet > 0 OR t.peso_contagem_pallet > 0)
           AND (SELECT bool_or(c.pallet) FROM caixas c)
    )
    SELECT x.data::timestamp,
           CASE WHEN x.data IS NULL THEN 'SEM DATA' END::text,
           sum(x.volume_estoque), sum(x.peso_estoque), sum(x.volume_contagem), sum(x.peso_contagem),
           sum(x.volume_estoque) - sum(x.volume_contagem), sum(x.peso_estoque) - sum(x.peso_contagem),
           CASE WHEN x.data IS NULL THEN 1 ELSE 0 END
      FROM (SELECT date_trunc('day', r.data) AS data, r.n, r.volume_estoque, r.peso_estoque, r.volume_contagem,
                   r.peso_contagem
              FROM (SELECT c.data, c.n, coalesce(c.volume_estoque, 0) AS volume_estoque,
                           coalesce(c.peso_estoque, 0) AS peso_estoque,
                           coalesce(c.volume_contagem, 0) AS volume_contagem,
                           coalesce(c.peso_contagem, 0) AS peso_contagem
                      FROM caixas c
                    UNION ALL
                    SELECT s.data, -1, -s.volume_estoque, -s.peso_estoque, -s.volume_contagem, -s.peso_contagem
                      FROM sem_estoque s
                    UNION ALL
                    SELECT coalesce(s.data, s.data_etiqueta), 1, s.volume_estoque, s.peso_estoque, s.volume_caixa,
                           s.peso_caixa
                      FROM sem_estoque s
                    UNION ALL
                    SELECT p.data, 0, 0, 0,
                           -CASE WHEN p.volume_contagem_pallet > 0 THEN coalesce(p.volume_contagem, 0) ELSE 0 END,
                           -CASE WHEN p.peso_contagem_pallet > 0 THEN coalesce(p.peso_contagem, 0) ELSE 0 END
                      FROM palletizadas p
                     WHERE p.volume_estoque IS DISTINCT FROM 0
                    UNION ALL
                    (SELECT DISTINCT ON (p.id_inventario_contagem_pallet)
                            coalesce(p.data, (SELECT CASE WHEN p_por_validade = 1 THEN le.data_validade
                                                          ELSE le.data_producao END
                                                FROM vorna_pcp.lote_entrada le
                                               WHERE le.id_lote_entrada = p.id_lote_entrada)), 1, 0, 0,
                            CASE WHEN coalesce(p.volume_contagem_pallet, 0) > 0 THEN p.volume_contagem_pallet
                                 ELSE 0 END,
                            CASE WHEN coalesce(p.peso_contagem_pallet, 0) > 0 THEN p.peso_contagem_pallet
                                 ELSE 0 END
                       FROM palletizadas p
                      ORDER BY p.id_inventario_contagem_pallet, p.id_lote_entrada)) r) x
     GROUP BY x.data
    HAVING sum(x.n) > 0
     ORDER BY CASE WHEN x.data IS NULL THEN 1 ELSE 0 END, x.data;
END
$$;

COMMIT;
