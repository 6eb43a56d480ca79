-- Demo data of the count closing by bar-code readings (rows inserted only when missing).
--   200  started, readings of every case in counts 1 and 2, ready to finalize   (warehouse 30)
--   201  started, count 1 released, no readings yet: load them with vorna-coleta (warehouse 31)

INSERT INTO vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo) VALUES
    (30, 'LEITURA DE CÓDIGO DE BARRAS - MATRIZ', 1, 1),
    (31, 'PRODUTOS ACABADOS - MATRIZ', 1, 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao, ativo,
                              posicao_camara, tamanho_camara, posicao_rua, tamanho_rua, posicao_coluna, tamanho_coluna,
                              posicao_nivel, tamanho_nivel, posicao_apto, tamanho_apto) VALUES
    (40, 30, 1, 'CÂMARA 01 - LEITURA', 1, NULL, NULL, 5, 1, 11, 2, NULL, NULL, NULL, NULL),
    (41, 31, 1, 'CÂMARA 01 - ACABADOS', 1, NULL, NULL, 5, 1, 11, 2, NULL, NULL, NULL, NULL)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, busca, descricao, ativo)
SELECT c.id_camara * 100 + (r - 1) * 2 + n, c.codigo_almoxarifado, c.id_camara, c.id_camara * 100 + (r - 1) * 2 + n,
       format('RUA %s COL %s', r, lpad(n::text, 2, '0')), 1
  FROM vorna_mat.camara c, generate_series(1, 2) r, generate_series(1, 2) n
 WHERE c.id_camara IN (40, 41)
ON CONFLICT DO NOTHING;

-- Counting by product in two counts.
INSERT INTO vorna_pcp.operacao_inventario (codigo_operacao, descricao, tipo_operacao, numero_contagem,
                                           realizar_contagem_pallet, realizar_contagem_endereco, ativo) VALUES
    (140, 'CONTAGEM POR LEITURA DE CÓDIGO DE BARRAS', 'C', 2, 0, 0, 1)
ON CONFLICT DO NOTHING;

-- Boxes: start, boxes, product, warehouse, address, weight, quantity.
INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_endereco_almoxarifado,
                                    data_etiqueta, data_producao, data_validade, numero_caixa, peso, quantidade)
SELECT g.inicio + n, g.produto, g.almox, g.endereco,
       (current_date - 20) + time '06:00' + n * interval '2 minutes',
       (current_date - 21)::timestamp, (current_date + 340)::timestamp, n,
       round(g.peso + ((n * 37) % 10) * 0.1, 2), g.quantidade
  FROM (VALUES
        (920000, 4, 1, 30, 4001, 19.0, 1),     -- picanha (EAN of company 1 and of company 2)
        (920010, 3, 7, 30, 4002, 14.5, 1),     -- liver (EAN of company 1)
        (920020, 2, 8, 30, 4003, 22.0, 1),     -- pork leg (EAN of company 2 only)
        (920030, 3, 5, 30, 4004, 20.0, 4),     -- sausage (unit product)
        (920040, 2, 10, 30, 4001, 17.0, 1),    -- rump cap: never read
        (920050, 2, 9, 30, 4002, 25.0, 1),     -- salt sack (direct-application material)
        (920100, 3, 1, 31, 4101, 19.0, 1),
        (920110, 3, 2, 31, 4102, 22.0, 1),
        (920120, 2, 5, 31, 4103, 20.0, 4)
       ) AS g(inicio, caixas, produto, almox, endereco, peso, quantidade)
 CROSS JOIN LATERAL generate_series(1, g.caixas) n
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, data_inicio_contagem,
                                  data_base_estoque, custo_medio, tipo_operacao, id_motivo_inventario, codigo_operacao)
SELECT i.id, (current_date - i.dias)::timestamp, i.almox, 1, (current_date - i.dias) + time '07:30',
       (current_date - i.dias - 1)::timestamp, 0, 'I', 2, 140
  FROM (VALUES (200, 2, 30), (201, 0, 31)) AS i(id, dias, almox)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar) VALUES
    (920001, 200, 1, 1), (920002, 200, 7, 1), (920003, 200, 8, 0), (920004, 200, 5, 1),
    (920005, 200, 10, 0), (920006, 200, 9, 0),
    (920101, 201, 1, 0), (920102, 201, 2, 0), (920103, 201, 5, 0)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, numero_contagem_liberada,
                                                    data_liberacao, usuario_liberacao)
SELECT c.id, c.inventario, c.contagem, i.data + time '07:30' + (c.contagem - 1) * interval '5 hours', 'OPERADOR'
  FROM (VALUES (920001, 200, 1), (920002, 200, 2), (920101, 201, 1)) AS c(id, inventario, contagem)
  JOIN vorna_pcp.inventario i ON i.id_inventario = c.inventario
ON CONFLICT DO NOTHING;

-- Readings of inventory 200. Labels are read as '2' + the box id in 12 digits.
-- Count 1: picanha labels (one without count number) and its company-1 EAN, liver labels, the
-- pork leg's company-2 EAN (counted: not an EAN of this company), sausage EANs, a sirloin label
-- (product not in the inventory), an unknown code, a salt sack.
-- Count 2: every box read again but one liver box, the picanha EAN once more, the same unknown code.
INSERT INTO vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, codbar, numero_contagem,
                                         peso, quantidade, data_leitura, usuario_leitura, maquina_leitura)
SELECT r.id, 200, r.produto, r.codbar, r.contagem, r.peso, r.quantidade,
       (current_date - 2) + time '08:00' + (r.id - 920000) * interval '1 minute', r.usuario, r.maquina
  FROM (
        SELECT 920000 + (le.id_lote_entrada - 920000) AS id, le.sequencial_produto AS produto,
               '2' || lpad(le.id_lote_entrada::text, 12, '0') AS codbar,
               CASE WHEN le.id_lote_entrada = 920001 THEN NULL ELSE 1 END AS contagem,
               le.peso, 1::numeric AS quantidade, 'OPERADOR' AS usuario, 'COLETOR-01' AS maquina
          FROM vorna_pcp.lote_entrada le
         WHERE le.id_lote_entrada IN (920001, 920002, 920003, 920011, 920012, 920013, 920051)
        UNION ALL SELECT 920061, 1, '7891234500011', 1, 19.4, 1, 'OPERADOR', 'COLETOR-01'
        UNION ALL SELECT 920062 + g, 8, '7899876500084', 1, 22.3, 1, 'OPERADOR', 'COLETOR-02' FROM generate_series(0, 1) g
        UNION ALL SELECT 920064 + g, 5, '7891234500059', 1, 20.0, 4, 'OPERADOR', 'COLETOR-02' FROM generate_series(0, 2) g
        UNION ALL SELECT 920071, 2, '2' || lpad('1011', 12, '0'), 1, 22.1, 1, 'RESTRITO', 'COLETOR-03'
        UNION ALL SELECT 920072, NULL, 'ETQ-RASGADA-0001', 1, 0, 1, 'RESTRITO', 'COLETOR-03'
        UNION ALL
        SELECT 920100 + (le.id_lote_entrada - 920000), le.sequencial_produto, '2' || lpad(le.id_lote_entrada::text, 12, '0'),
               2, le.peso, CASE WHEN le.sequencial_produto = 5 THEN 4 ELSE 1 END, 'RESTRITO', 'COLETOR-03'
          FROM vorna_pcp.lote_entrada le
         WHERE le.id_lote_entrada BETWEEN 920001 AND 920052 AND le.sequencial_produto <> 10
           AND le.id_lote_entrada <> 920013
        UNION ALL SELECT 920161, 1, '7891234500011', 2, 19.4, 1, 'RESTRITO', 'COLETOR-03'
        UNION ALL SELECT 920172, NULL, 'ETQ-RASGADA-0001', 2, 0, 1, 'RESTRITO', 'COLETOR-03'
       ) r
ON CONFLICT DO NOTHING;

-- Sequences continue after the demo keys.
CALL vorna.continua_sequencias();
