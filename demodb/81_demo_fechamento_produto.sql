-- Demo data of the product closing (hostdb/README.md, "Product closing"): inventories 150-154 in
-- warehouses 25-29 of company 1, chambers 30-37, boxes and pallets from 910000. Rows are inserted
-- only when missing.

INSERT INTO vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo) VALUES
    (25, 'CÂMARAS SUL - CONTAGEM POR ENDEREÇO', 1, 1),
    (26, 'CÂMARAS NORTE - ENDEREÇO E PALLET', 1, 1),
    (27, 'CÂMARA LESTE - CORREÇÃO DE PALLET', 1, 1),
    (28, 'CÂMARA OESTE - CONTAGEM ÚNICA', 1, 1),
    (29, 'CÂMARAS CENTRAIS - A CONTAR', 1, 1)
ON CONFLICT DO NOTHING;

-- Layout A ('C30 R01 C01 N1 A1': chamber, aisle, column, level, slot).
INSERT INTO vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao, ativo,
                              posicao_camara, tamanho_camara, posicao_rua, tamanho_rua, posicao_coluna, tamanho_coluna,
                              posicao_nivel, tamanho_nivel, posicao_apto, tamanho_apto)
SELECT c.id, c.almox, c.id, c.descricao, 1, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1
  FROM (VALUES (30, 25, 'CÂMARA 30 - RESFRIADOS SUL'), (31, 25, 'CÂMARA 31 - CONGELADOS SUL'),
               (32, 26, 'CÂMARA 32 - RESFRIADOS NORTE'), (33, 26, 'CÂMARA 33 - CONGELADOS NORTE'),
               (34, 27, 'CÂMARA 34 - SUÍNOS LESTE'), (35, 28, 'CÂMARA 35 - RESFRIADOS OESTE'),
               (36, 29, 'CÂMARA 36 - RESFRIADOS CENTRAL'), (37, 29, 'CÂMARA 37 - CONGELADOS CENTRAL'))
       AS c(id, almox, descricao)
ON CONFLICT DO NOTHING;

-- Addresses: chamber * 100 + n, aisle 01, columns 01-04, level 1; n = 99 is an operation's own address.
INSERT INTO vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, busca, descricao, ativo)
SELECT c.id_camara * 100 + n, c.codigo_almoxarifado, c.id_camara, c.id_camara * 100 + n,
       format('C%s R01 C%s N1 A1', c.id_camara, lpad(n::text, 2, '0')), 1
  FROM vorna_mat.camara c
 CROSS JOIN (SELECT generate_series(1, 4) UNION ALL SELECT 99) AS e(n)
 WHERE c.id_camara BETWEEN 30 AND 37
ON CONFLICT DO NOTHING;

-- An address-and-pallet count with one planned count; an address count with two.
INSERT INTO vorna_pcp.operacao_inventario (codigo_operacao, descricao, tipo_operacao, numero_contagem,
                                           realizar_contagem_pallet, realizar_contagem_endereco, id_endereco_almoxarifado,
                                           id_setor_industria, id_motivo_bloqueio, id_motivo_desbloqueio, ativo) VALUES
    (150, 'CONTAGEM ÚNICA POR ENDEREÇO E PALLET', 'C', 1, 1, 1, 3599, 1, 1, 2, 1),
    (151, 'CONTAGEM POR ENDEREÇO EM DUAS CONTAGENS', 'C', 2, 0, 1, 3699, 1, 1, 2, 1)
ON CONFLICT DO NOTHING;

-- Boxes: start, boxes, product, warehouse, address, pallet, weight, shipped.
INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_endereco_almoxarifado,
                                    id_pallet, cancelado, expedido, bloqueado, data_etiqueta, data_expedicao,
                                    data_producao, data_validade, numero_caixa, peso, quantidade)
SELECT g.inicio + n, g.produto, g.almox, g.endereco, g.pallet, 0, g.expedido, 0,
       (current_date - 20) + time '06:00' + n * interval '2 minutes',
       CASE WHEN g.expedido = 1 THEN (current_date - 3) + time '15:00' END,
       (current_date - 21)::timestamp, (current_date + 180)::timestamp, n,
       round(g.peso + ((n * 37) % 10) * 0.1, 2), 1
  FROM (VALUES
        (910000, 4, 1, 25, 3001, 910001, 19.0, 0),
        (910010, 3, 2, 25, 3002, 910002, 22.0, 0),
        (910020, 4, 3, 25, 3101, 910003, 24.0, 0),
        (910030, 2, 4, 25, 3102, 910004, 28.0, 0),
        (910040, 1, 1, 25, NULL, NULL, 19.5, 1),     -- shipped three days ago, found in the chamber
        (910050, 1, 2, 25, NULL, NULL, 21.5, 0),     -- in stock without address (no chamber)
        (910100, 5, 1, 26, 3201, 910101, 19.0, 0),
        (910110, 4, 3, 26, 3202, 910102, 24.0, 0),
        (910120, 3, 4, 26, 3301, 910103, 28.0, 0),
        (910130, 1, 1, 26, NULL, NULL, 18.5, 0),     -- in stock without address (no chamber)
        (910200, 4, 8, 27, 3401, 910201, 22.0, 0),
        (910210, 3, 8, 27, 3402, 910202, 23.0, 0),
        (910300, 3, 2, 28, 3501, 910301, 22.0, 0),
        (910400, 3, 1, 29, 3601, 910401, 19.0, 0),
        (910410, 2, 5, 29, 3602, 910402, 20.0, 0),
        (910420, 2, 3, 29, 3701, 910403, 24.0, 0),
        (910430, 1, 1, 29, 3603, 910404, 19.0, 0)      -- stocked at 3603, outside inventory 154
       ) AS g(inicio, caixas, produto, almox, endereco, pallet, peso, expedido)
 CROSS JOIN LATERAL generate_series(1, g.caixas) n
ON CONFLICT DO NOTHING;

-- Inventories: id, warehouse, operation, type.
INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, data_inicio_contagem,
                                  data_fim_contagem, data_base_estoque, custo_medio, tipo_operacao,
                                  id_motivo_inventario, codigo_operacao)
SELECT i.id, (current_date - 2)::timestamp, i.almox, 1, (current_date - 2) + time '07:30', NULL,
       (current_date - 3)::timestamp, 0, i.tipo, i.motivo, i.operacao
  FROM (VALUES (150, 25, 3, 'I', 1), (151, 26, 4, 'I', 1), (152, 27, 16, 'P', 6), (153, 28, 150, 'I', 2),
               (154, 29, 151, 'I', 2)) AS i(id, almox, operacao, tipo, motivo)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, codigo_almoxarifado,
                                           id_endereco_almoxarifado, privado)
SELECT i.id * 100 + row_number() OVER (PARTITION BY i.id ORDER BY e.endereco), i.id, i.almox, e.endereco, 0
  FROM (VALUES (150, 25, ARRAY[3001, 3002, 3101, 3102]), (151, 26, ARRAY[3201, 3202, 3301]),
               (152, 27, ARRAY[3401, 3402]), (153, 28, ARRAY[3501, 3502]), (154, 29, ARRAY[3601, 3602, 3701]))
       AS i(id, almox, enderecos)
 CROSS JOIN LATERAL unnest(i.enderecos) AS e(endereco)
ON CONFLICT DO NOTHING;

-- Product lines the counts refer to.
INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar)
SELECT l.id * 100 + l.produto, l.id, l.produto, 0
  FROM (VALUES (150, 1), (150, 2), (150, 3), (150, 4), (151, 1), (151, 3), (151, 4), (152, 8), (153, 2))
       AS l(id, produto)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario,
                                                    numero_contagem_liberada, data_liberacao, usuario_liberacao)
SELECT c.id * 100 + c.contagem, c.id, c.contagem, (current_date - 3 + c.contagem) + time '07:30', 'OPERADOR'
  FROM (VALUES (150, 1), (150, 2), (151, 1), (151, 2), (152, 1), (153, 1), (154, 1)) AS c(id, contagem)
ON CONFLICT DO NOTHING;

-- Pallets counted at the address lines of inventories 151-153 (count 1): pallet 910101 weighed
-- 2 kg heavier than its labels; pallet-level totals only where given (volume NULL, weight 0 elsewhere).
INSERT INTO vorna_pcp.inventario_contagem_pallet (id_inventario_contagem_pallet, id_inventario_endereco, numero_contagem,
                                                  id_pallet, volume, peso, data_producao, data_validade, data_criacao,
                                                  usuario_criacao)
SELECT p.id, p.linha, 1, p.pallet, p.volume, p.peso, (current_date - 21)::timestamp, (current_date + 180)::timestamp,
       (current_date - 1) + time '09:00' + (p.id - 910100) * interval '7 minutes', 'OPERADOR'
  FROM (VALUES (910101, 15101, 910101, 5, 99.5), (910102, 15102, 910102, NULL, 0),
               (910103, 15103, 910105, NULL, 0), (910104, 15101, 910106, NULL, 0), (910201, 15201, 910201, NULL, 0),
               (910202, 15202, 910202, NULL, 0), (910301, 15301, 910301, NULL, 0)) AS p(id, linha, pallet, volume, peso)
ON CONFLICT DO NOTHING;

-- Counted boxes: box, count, product line, address, pallet count, pallet.
INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, numero_contagem, id_lote_entrada,
                                           id_endereco_almoxarifado, id_inventario_contagem_pallet, id_pallet,
                                           data_contagem, usuario_contagem)
SELECT c.caixa * 10 + c.contagem, c.linha, c.contagem, c.caixa, c.endereco, c.contagem_pallet, c.pallet,
       (current_date - 3 + c.contagem) + time '10:00' + (c.caixa % 1000) * interval '1 minute',
       CASE WHEN c.contagem = 1 THEN 'OPERADOR' ELSE 'RESTRITO' END
  FROM (VALUES
        -- inventory 150, count 1: box 910004 missing, 910024 found in chamber 30, shipped 910041
        -- and address-less 910051 found at 3002
        (910001, 1, 15001, 3001, NULL::bigint, NULL::bigint), (910002, 1, 15001, 3001, NULL, NULL),
        (910003, 1, 15001, 3001, NULL, NULL), (910041, 1, 15001, 3001, NULL, NULL),
        (910011, 1, 15002, 3002, NULL, NULL), (910012, 1, 15002, 3002, NULL, NULL),
        (910013, 1, 15002, 3002, NULL, NULL), (910051, 1, 15002, 3002, NULL, NULL),
        (910021, 1, 15003, 3101, NULL, NULL), (910022, 1, 15003, 3101, NULL, NULL),
        (910023, 1, 15003, 3101, NULL, NULL), (910024, 1, 15003, 3001, NULL, NULL),
        (910031, 1, 15004, 3102, NULL, NULL), (910032, 1, 15004, 3102, NULL, NULL),
        -- inventory 150, count 2: 910004 still missing, 910024 back at 3101, 910041 still there
        (910001, 2, 15001, 3001, NULL, NULL), (910002, 2, 15001, 3001, NULL, NULL),
        (910003, 2, 15001, 3001, NULL, NULL), (910041, 2, 15001, 3001, NULL, NULL),
        (910011, 2, 15002, 3002, NULL, NULL), (910012, 2, 15002, 3002, NULL, NULL),
        (910013, 2, 15002, 3002, NULL, NULL), (910051, 2, 15002, 3002, NULL, NULL),
        (910021, 2, 15003, 3101, NULL, NULL), (910022, 2, 15003, 3101, NULL, NULL),
        (910023, 2, 15003, 3101, NULL, NULL), (910024, 2, 15003, 3101, NULL, NULL),
        (910031, 2, 15004, 3102, NULL, NULL), (910032, 2, 15004, 3102, NULL, NULL),
        -- inventory 151, count 1: 910112 found at 3201 on pallet 910106, 910114 missing,
        -- 910121-910123 on pallet 910105, address-less 910131 found at 3301
        (910101, 1, 15101, 3201, 910101, 910101), (910102, 1, 15101, 3201, 910101, 910101),
        (910103, 1, 15101, 3201, 910101, 910101), (910104, 1, 15101, 3201, 910101, 910101),
        (910105, 1, 15101, 3201, 910101, 910101), (910112, 1, 15103, 3201, 910104, 910106),
        (910111, 1, 15103, 3202, 910102, 910102), (910113, 1, 15103, 3202, 910102, 910102),
        (910121, 1, 15104, 3301, 910103, 910105), (910122, 1, 15104, 3301, 910103, 910105),
        (910123, 1, 15104, 3301, 910103, 910105), (910131, 1, 15101, 3301, 910103, 910105),
        -- inventory 151, count 2: everything where the stock has it but 910114, still missing
        (910101, 2, 15101, 3201, NULL, 910101), (910102, 2, 15101, 3201, NULL, 910101),
        (910103, 2, 15101, 3201, NULL, 910101), (910104, 2, 15101, 3201, NULL, 910101),
        (910105, 2, 15101, 3201, NULL, 910101), (910111, 2, 15103, 3202, NULL, 910102),
        (910112, 2, 15103, 3202, NULL, 910102), (910113, 2, 15103, 3202, NULL, 910102),
        (910121, 2, 15104, 3301, NULL, 910103), (910122, 2, 15104, 3301, NULL, 910103),
        (910123, 2, 15104, 3301, NULL, 910103),
        -- inventory 152 (pallet correction), count 1: 910204 found on pallet 910202 at 3402
        (910201, 1, 15208, 3401, 910201, 910201), (910202, 1, 15208, 3401, 910201, 910201),
        (910203, 1, 15208, 3401, 910201, 910201), (910204, 1, 15208, 3402, 910202, 910202),
        (910211, 1, 15208, 3402, 910202, 910202), (910212, 1, 15208, 3402, 910202, 910202),
        (910213, 1, 15208, 3402, 910202, 910202),
        -- inventory 153 (one planned count), count 1: 910303 missing
        (910301, 1, 15302, 3501, 910301, 910301), (910302, 1, 15302, 3501, 910301, 910301)
       ) AS c(caixa, contagem, linha, endereco, contagem_pallet, pallet)
ON CONFLICT DO NOTHING;

-- Sequences continue after the demo keys.
CALL vorna.continua_sequencias();
