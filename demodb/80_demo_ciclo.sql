-- Demo of the inventory life cycle (company 1, stock base date the day before the demo was made): a pending
-- product inventory and a pending address inventory, each in a warehouse of its own, ready to be
-- started, counted with vorna-coleta, finalized and undone (README walk-through).
--   100  pending, by product, warehouse 20: pernil, picanha and hamburger boxes in stock
--   101  pending, by address, warehouse 21: addresses 2101 and 2102 of chamber 21

INSERT INTO vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo) VALUES
    (20, 'ESTOQUE DE INVENTÁRIO - MATRIZ', 1, 1),
    (21, 'CÂMARA DE INVENTÁRIO POR ENDEREÇO - MATRIZ', 1, 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao, ativo,
                              posicao_camara, tamanho_camara, posicao_rua, tamanho_rua, posicao_coluna, tamanho_coluna,
                              posicao_nivel, tamanho_nivel, posicao_apto, tamanho_apto) VALUES
    (20, 20, 20, 'CÂMARA 20 - INVENTÁRIO', 1, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1),
    (21, 21, 21, 'CÂMARA 21 - INVENTÁRIO POR ENDEREÇO', 1, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, busca, descricao, ativo)
SELECT c.camara * 100 + n, c.almox, c.camara, c.camara * 100 + n, format('C%s R01 C%s N1 A1', c.camara, lpad(n::text, 2, '0')), 1
  FROM (VALUES (20, 20), (21, 21)) AS c(camara, almox), generate_series(1, 4) n
ON CONFLICT DO NOTHING;

-- Boxes: start, boxes, product, warehouse, address, pallet, weight, quantity.
INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_endereco_almoxarifado,
                                    id_pallet, data_etiqueta, data_producao, data_validade, numero_caixa, peso, quantidade)
SELECT g.inicio + n, g.produto, g.almox, g.endereco, g.pallet,
       (current_date - 20) + time '06:00' + n * interval '2 minutes',
       (current_date - 21)::timestamp, (current_date + 344)::timestamp, n,
       round(g.peso + ((n * 37) % 10) * 0.1, 2), g.quantidade
  FROM (VALUES
        (900100, 5, 8, 20, 2001, 900101, 22.0, 1),
        (900110, 4, 1, 20, 2002, 900102, 19.0, 1),
        (900120, 3, 6, 20, 2003, NULL, 4.32, 36),
        (900130, 4, 8, 21, 2101, 900103, 23.0, 1),
        (900140, 3, 1, 21, 2102, NULL, 18.5, 1)
       ) AS g(inicio, caixas, produto, almox, endereco, pallet, peso, quantidade)
 CROSS JOIN LATERAL generate_series(1, g.caixas) n
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, custo_medio, tipo_operacao,
                                  id_motivo_inventario, codigo_operacao, data_base_estoque) VALUES
    (100, current_date::timestamp, 20, 0, 0, 'I', 2, 1, (current_date - 1)::timestamp),
    (101, current_date::timestamp, 21, 0, 0, 'I', 2, 3, (current_date - 1)::timestamp)
ON CONFLICT DO NOTHING;

-- Lines take keys from their sequences (the natural keys keep the file repeatable).
INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar)
SELECT nextval('vorna_pcp.sq_inventario_produto'), 100, p, 0
  FROM unnest(ARRAY[8, 1, 6]) p
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, codigo_almoxarifado,
                                           id_endereco_almoxarifado, privado)
SELECT nextval('vorna_pcp.sq_inventario_endereco'), 101, 21, e, 0
  FROM unnest(ARRAY[2101, 2102]) e
ON CONFLICT DO NOTHING;

-- New inventories are numbered after the demo ranges.
DO $$
BEGIN
    PERFORM setval('vorna_pcp.sq_inventario',
                   greatest(149, (SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM vorna_pcp.sq_inventario)));
END
$$;
