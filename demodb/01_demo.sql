-- Demo data of two meat-processing plants (hostdb/README.md says which rows show what).
-- Every row is inserted only when missing, so the file can run again. Dates are relative to the
-- day the database is first built. No password is stored here: scripts/db.sh sets the integration
-- API password from VORNA_API_PASSWORD.

-- Companies; company 1 uses a stock base date on its inventories.
INSERT INTO vorna_fis.empresa (codigo_empresa, razao_social) VALUES
    (1, 'Frigorífico Serra Azul Ltda'),
    (2, 'Frigorífico Vale do Rio Ltda')
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.parametros (codigo_empresa, utiliza_data_base_inventario) VALUES
    (1, 1),
    (2, 0)
ON CONFLICT DO NOTHING;

-- Users' rights and companies (the login roles come from 00_logins.sql).
INSERT INTO vorna.usuario_direito (usuario, inserir, alterar, excluir) VALUES
    ('operador', 1, 1, 1),
    ('consulta', 0, 0, 0),
    ('restrito', 1, 1, 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna.usuario_empresa (usuario, codigo_empresa) VALUES
    ('operador', 1),
    ('operador', 2),
    ('restrito', 1)
ON CONFLICT DO NOTHING;

-- Materials and products (KG by weight, UN by unit).
INSERT INTO vorna_mat.material (codigo_material, descricao, aplicacao_direta) VALUES
    (1, 'CARNE BOVINA IN NATURA', 0),
    (2, 'EMBUTIDOS', 0),
    (3, 'MIÚDOS BOVINOS', 0),
    (4, 'CARNE SUÍNA', 0),
    (5, 'INSUMOS DE PRODUÇÃO', 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, codigo_material,
                               apuracao_quantidade_expedida) VALUES
    (1, '100101', 'PICANHA BOVINA RESFRIADA', 'KG', 1, 1),
    (2, '100102', 'CONTRA FILÉ BOVINO RESFRIADO', 'KG', 1, 1),
    (3, '100103', 'ALCATRA BOVINA CONGELADA', 'KG', 1, 1),
    (4, '100104', 'COSTELA BOVINA CONGELADA', 'KG', 1, 1),
    (5, '200201', 'LINGUIÇA TOSCANA PCT 5 KG', 'UN', 2, 1),
    (6, '200202', 'HAMBÚRGUER BOVINO CX 36 UN', 'UN', 2, 0),
    (7, '300301', 'FÍGADO BOVINO CONGELADO', 'KG', 3, 1),
    (8, '400401', 'PERNIL SUÍNO CONGELADO', 'KG', 4, 1),
    (9, '900901', 'SAL GROSSO SC 25 KG', 'UN', 5, 1),
    (10, '100105', 'MAMINHA BOVINA RESFRIADA', 'KG', 1, 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_ven.produto_ean (codigo_empresa, sequencial_produto, codigo_ean) VALUES
    (1, 1, '7891234500011'),
    (1, 5, '7891234500059'),
    (1, 6, '7891234500066'),
    (1, 7, '7891234500073'),
    (2, 1, '7899876500011'),
    (2, 8, '7899876500084')
ON CONFLICT DO NOTHING;

-- Warehouses: 1-5 company 1, 9 inactive, 11-13 company 2.
INSERT INTO vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo) VALUES
    (1, 'CÂMARAS FRIAS - MATRIZ', 1, 1),
    (2, 'EXPEDIÇÃO - MATRIZ', 1, 1),
    (3, 'CONGELADOS - MATRIZ', 1, 1),
    (4, 'MIÚDOS E EMBUTIDOS - MATRIZ', 1, 1),
    (5, 'DEPÓSITO DE AVARIAS - MATRIZ', 1, 1),
    (9, 'ALMOXARIFADO DESATIVADO - MATRIZ', 1, 0),
    (11, 'CÂMARAS FRIAS - FILIAL', 2, 1),
    (12, 'EXPEDIÇÃO - FILIAL', 2, 1),
    (13, 'EMBUTIDOS - FILIAL', 2, 1)
ON CONFLICT DO NOTHING;

-- Chambers and their address layouts:
--   A 'C01 R02 C03 N1 A2'   chamber, aisle, column, level, slot
--   B 'C02 RUA 03 NIVEL 2'  chamber, aisle, level
--   C 'RUA 1 COL 05'        aisle, column
--   D 'NIVEL 1 APTO 03'     level, slot
--   E 'DOCA 02'             aisle only
INSERT INTO vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao, ativo,
                              posicao_camara, tamanho_camara, posicao_rua, tamanho_rua, posicao_coluna, tamanho_coluna,
                              posicao_nivel, tamanho_nivel, posicao_apto, tamanho_apto) VALUES
    (1, 1, 1, 'CÂMARA 01 - RESFRIADOS', 1, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1),
    (2, 1, 2, 'CÂMARA 02 - CONGELADOS', 1, 2, 2, 9, 2, NULL, NULL, 18, 1, NULL, NULL),
    (3, 1, 9, 'CÂMARA 09 - DESATIVADA', 0, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1),
    (4, 2, 1, 'ANTECÂMARA DE EXPEDIÇÃO', 1, NULL, NULL, 5, 1, 11, 2, NULL, NULL, NULL, NULL),
    (5, 3, 3, 'CÂMARA 03 - TÚNEL DE CONGELADOS', 1, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1),
    (6, 4, 4, 'CÂMARA 04 - MIÚDOS E EMBUTIDOS', 1, NULL, NULL, NULL, NULL, NULL, NULL, 7, 1, 14, 2),
    (7, 11, 1, 'CÂMARA 01 - FILIAL', 1, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1),
    (8, 12, 1, 'DOCAS DE EXPEDIÇÃO - FILIAL', 1, NULL, NULL, 6, 2, NULL, NULL, NULL, NULL, NULL, NULL),
    (9, 5, 1, 'ÁREA DE AVARIAS', 1, NULL, NULL, 6, 2, NULL, NULL, NULL, NULL, NULL, NULL),
    (10, 13, 2, 'CÂMARA 02 - EMBUTIDOS FILIAL', 1, NULL, NULL, NULL, NULL, NULL, NULL, 7, 1, 14, 2)
ON CONFLICT DO NOTHING;

-- Addresses; the id (also the code typed, BUSCA) is the chamber id * 100 + a number.
INSERT INTO vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, busca, descricao, ativo)
SELECT e.id, e.almox, e.camara, e.id, e.descricao, e.ativo
  FROM (
        -- chamber 1 (layout A): aisles 01-02, columns 01-03, levels 1-2, slot 1
        SELECT 100 + (r - 1) * 6 + (c - 1) * 2 + n AS id, 1 AS almox, 1 AS camara,
               format('C01 R%s C%s N%s A1', lpad(r::text, 2, '0'), lpad(c::text, 2, '0'), n) AS descricao, 1 AS ativo
          FROM generate_series(1, 2) r, generate_series(1, 3) c, generate_series(1, 2) n
        UNION ALL SELECT 113, 1, 1, 'C01 R03 C01 N1 A1', 0        -- inactive address
        UNION ALL SELECT 199, 1, 1, 'C01 R99 C99 N9 A9', 1        -- address of the address-counting operations
        -- chamber 2 (layout B): aisles 01-03, levels 1-2
        UNION ALL
        SELECT 200 + (r - 1) * 2 + n, 1, 2, format('C02 RUA %s NIVEL %s', lpad(r::text, 2, '0'), n), 1
          FROM generate_series(1, 3) r, generate_series(1, 2) n
        -- chamber 3 (inactive chamber)
        UNION ALL SELECT 301, 1, 3, 'C09 R01 C01 N1 A1', 1
        UNION ALL SELECT 302, 1, 3, 'C09 R01 C02 N1 A1', 1
        -- chamber 4 (layout C): aisles 1-2, columns 01-02
        UNION ALL
        SELECT 400 + (r - 1) * 2 + c, 2, 4, format('RUA %s COL %s', r, lpad(c::text, 2, '0')), 1
          FROM generate_series(1, 2) r, generate_series(1, 2) c
        -- chamber 5 (layout A): aisles 01-02, columns 01-02, level 1
        UNION ALL
        SELECT 500 + (r - 1) * 2 + c, 3, 5, format('C03 R%s C%s N1 A1', lpad(r::text, 2, '0'), lpad(c::text, 2, '0')), 1
          FROM generate_series(1, 2) r, generate_series(1, 2) c
        -- chamber 6 (layout D): levels 1-2, slots 01-03
        UNION ALL
        SELECT 600 + (n - 1) * 3 + a, 4, 6, format('NIVEL %s APTO %s', n, lpad(a::text, 2, '0')), 1
          FROM generate_series(1, 2) n, generate_series(1, 3) a
        -- chamber 7 (layout A): aisles 01-02, columns 01-02, levels 1-2
        UNION ALL
        SELECT 700 + (r - 1) * 4 + (c - 1) * 2 + n, 11, 7,
               format('C01 R%s C%s N%s A1', lpad(r::text, 2, '0'), lpad(c::text, 2, '0'), n), 1
          FROM generate_series(1, 2) r, generate_series(1, 2) c, generate_series(1, 2) n
        -- chamber 8 (layout E): docks 01-03
        UNION ALL
        SELECT 800 + r, 12, 8, format('DOCA %s', lpad(r::text, 2, '0')), 1 FROM generate_series(1, 3) r
        -- chamber 9 (layout E): damaged goods area
        UNION ALL
        SELECT 900 + r, 5, 9, format('DOCA %s', lpad(r::text, 2, '0')), 1 FROM generate_series(1, 2) r
        -- chamber 10 (layout D): level 1, slots 01-03
        UNION ALL
        SELECT 1000 + a, 13, 10, format('NIVEL 1 APTO %s', lpad(a::text, 2, '0')), 1 FROM generate_series(1, 3) a
       ) e
ON CONFLICT DO NOTHING;

-- Sectors, block reasons, inventory operations and reasons.
INSERT INTO vorna_pcp.setor_industria (id_setor_industria, descricao) VALUES
    (1, 'ESTOCAGEM'),
    (2, 'EXPEDIÇÃO'),
    (3, 'GARANTIA DA QUALIDADE')
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.motivo_bloqueio (id_motivo_bloqueio, descricao) VALUES
    (1, 'BLOQUEIO PARA INVENTÁRIO'),
    (2, 'LIBERAÇÃO APÓS INVENTÁRIO')
ON CONFLICT DO NOTHING;

-- Operations 1-16: every type (C, R, B, P) with every way of counting (by product, by pallet, by
-- address, by address and pallet); 17 counts by address but lacks its sector and block reasons;
-- 18 is inactive.
INSERT INTO vorna_pcp.operacao_inventario (codigo_operacao, descricao, tipo_operacao, numero_contagem,
                                           realizar_contagem_pallet, realizar_contagem_endereco, id_endereco_almoxarifado,
                                           id_setor_industria, id_motivo_bloqueio, id_motivo_desbloqueio, ativo)
SELECT (t.ordem - 1) * 4 + m.ordem,
       t.nome || ' ' || m.nome,
       t.tipo,
       t.contagens,
       m.pallet,
       m.endereco,
       CASE WHEN m.endereco = 1 THEN 199 END,
       CASE WHEN m.endereco = 1 THEN 1 END,
       CASE WHEN m.endereco = 1 THEN 1 END,
       CASE WHEN m.endereco = 1 THEN 2 END,
       1
  FROM (VALUES (1, 'C', 'CONTAGEM', 3), (2, 'R', 'RETORNO ETIQUETA', 2), (3, 'B', 'BAIXA ETIQUETA', 2),
               (4, 'P', 'CORREÇÃO DE PALLET', 2)) AS t(ordem, tipo, nome, contagens),
       (VALUES (1, 'POR PRODUTO', 0, 0), (2, 'POR PALLET', 1, 0), (3, 'POR ENDEREÇO', 0, 1),
               (4, 'POR ENDEREÇO E PALLET', 1, 1)) AS m(ordem, nome, pallet, endereco)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.operacao_inventario (codigo_operacao, descricao, tipo_operacao, numero_contagem,
                                           realizar_contagem_pallet, realizar_contagem_endereco, ativo) VALUES
    (17, 'CONTAGEM POR ENDEREÇO (SEM SETOR)', 'C', 2, 0, 1, 1),
    (18, 'CONTAGEM ANUAL (DESATIVADA)', 'C', 1, 0, 0, 0)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.motivo_inventario (id_motivo_inventario, descricao, tipo_operacao, ativo) VALUES
    (1, 'INVENTÁRIO MENSAL', 'I', 1),
    (2, 'INVENTÁRIO ROTATIVO', 'I', 1),
    (3, 'ETIQUETA EXPEDIDA INDEVIDAMENTE', 'R', 1),
    (4, 'AVARIA NA CÂMARA', 'B', 1),
    (5, 'PRODUTO VENCIDO', 'B', 1),
    (6, 'PALLET MONTADO INCORRETAMENTE', 'P', 1),
    (7, 'DEVOLUÇÃO DE CLIENTE (DESATIVADO)', 'R', 0)
ON CONFLICT DO NOTHING;

-- Labelled boxes: groups of boxes of one product on one pallet at one address.
-- Box ids: group start + 1..quantity of boxes. Box weights vary a little around the group's weight.
INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_endereco_almoxarifado,
                                    id_pallet, cancelado, expedido, bloqueado, data_etiqueta, data_expedicao,
                                    data_producao, data_validade, numero_caixa, peso, quantidade)
SELECT g.inicio + n,
       g.produto, g.almox, g.endereco, g.pallet,
       g.cancelado, g.expedido, g.bloqueado,
       (current_date - 75) + time '06:00' + n * interval '3 minutes',
       CASE WHEN g.expedido = 1 THEN (current_date - 5) + time '14:00' END,
       (current_date - 76)::timestamp,
       (current_date - 76 + CASE WHEN p.codigo_unidade_medida = 'KG' AND p.descricao LIKE '%RESFRIAD%' THEN 90 ELSE 365 END)::timestamp,
       n,
       round(g.peso + ((n * 37) % 10) * 0.1, 2),
       g.quantidade
  FROM (VALUES
        -- start, boxes, product, warehouse, address, pallet, weight, quantity, cancelled, shipped, blocked
        (1000, 6, 1, 1, 101, 1001, 19.0, 1, 0, 0, 0),
        (1010, 6, 2, 1, 103, 1002, 22.0, 1, 0, 0, 0),
        (1020, 5, 5, 1, 105, 1003, 20.0, 4, 0, 0, 0),
        (1030, 4, 6, 1, 107, 1004, 4.32, 36, 0, 0, 0),
        (1040, 6, 3, 1, 201, 1005, 24.0, 1, 0, 0, 0),
        (1050, 5, 4, 1, 203, 1006, 28.0, 1, 0, 0, 0),
        (1060, 2, 1, 1, NULL, NULL, 19.5, 1, 0, 1, 0),   -- shipped five days ago
        (1070, 1, 2, 1, 104, NULL, 21.0, 1, 1, 0, 0),    -- cancelled label
        (2000, 4, 1, 2, 401, 2001, 18.8, 1, 0, 0, 0),
        (2010, 3, 6, 2, 402, 2002, 4.32, 36, 0, 0, 0),
        (3000, 4, 3, 3, 501, 3001, 25.0, 1, 0, 0, 1),    -- blocked by the started address inventory 2
        (3010, 3, 4, 3, 502, 3002, 27.5, 1, 0, 0, 1),
        (3020, 3, 7, 3, 503, 3003, 15.0, 1, 0, 0, 1),
        (4000, 4, 7, 4, 601, 4001, 14.5, 1, 0, 0, 0),
        (4010, 3, 5, 4, 602, 4002, 20.0, 4, 0, 0, 0),
        (4020, 3, 6, 4, 603, 4003, 4.32, 36, 0, 0, 0),
        (4030, 2, 9, 4, 604, NULL, 25.0, 1, 0, 0, 0),
        (4040, 2, 1, 4, 605, NULL, 19.2, 1, 0, 0, 0),
        (5000, 2, 1, 5, 901, NULL, 18.0, 1, 0, 0, 0),
        (5010, 1, 4, 5, 902, NULL, 26.0, 1, 0, 0, 0),
        (11000, 5, 8, 11, 701, 11001, 22.0, 1, 0, 0, 0),
        (11010, 4, 1, 11, 703, 11002, 19.0, 1, 0, 0, 0),
        (12000, 3, 8, 12, 801, NULL, 23.0, 1, 0, 0, 0),
        (13000, 4, 5, 13, 1001, 13001, 20.0, 4, 0, 0, 0),
        (13010, 3, 6, 13, 1002, 13002, 4.32, 36, 0, 0, 0)
       ) AS g(inicio, caixas, produto, almox, endereco, pallet, peso, quantidade, cancelado, expedido, bloqueado)
  JOIN vorna_ven.produto p ON p.sequencial_produto = g.produto
 CROSS JOIN LATERAL generate_series(1, g.caixas) n
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.hist_bloqueio_lote_entrada (id_hist_bloqueio_lote_entrada, id_lote_entrada, id_setor_industria,
                                                  id_motivo_bloqueio, bloqueado, data_operacao, usuario)
SELECT le.id_lote_entrada, le.id_lote_entrada, 1, 1, 1, (current_date - 1) + time '07:31', 'OPERADOR'
  FROM vorna_pcp.lote_entrada le
 WHERE le.bloqueado = 1
ON CONFLICT DO NOTHING;

-- Inventories (one open inventory at most per warehouse):
--   1  finalized, by product, counts 1 and 2              (warehouse 1; inventory 10 is later)
--   2  started, by address, pallet counts in count 1      (warehouse 3)
--   3  finalized, by pallet, the latest of its warehouse  (warehouse 2: its finalization can be undone)
--   4  pending write-off with product lines, no counts    (warehouse 5)
--   5  finalized label return, earlier than inventory 2   (warehouse 3)
--   6  started, with bar-code readings of every kind      (warehouse 4)
--   7  started, by pallet, counts 1 and 2                 (warehouse 11, company 2)
--   8  pending pallet correction without lines            (warehouse 12, company 2)
--   9  finalized, by address and pallet                   (warehouse 11, company 2)
--  10  pending, by address, without lines                 (warehouse 1)
--  11  finalized, bar-code readings in counts 1 and 2     (warehouse 13, company 2: can be reopened)
INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, data_inicio_contagem, data_fim_contagem,
                                  data_base_estoque, custo_medio, tipo_operacao, id_motivo_inventario, codigo_operacao)
SELECT i.id, (current_date - i.dias)::timestamp, i.almox, i.situacao,
       CASE WHEN i.situacao > 0 THEN (current_date - i.dias) + time '07:30' END,
       CASE WHEN i.situacao = 2 THEN (current_date - i.dias + 1) + time '17:10' END,
       CASE WHEN a.codigo_empresa = 1 THEN (current_date - i.dias - 1)::timestamp END,
       i.custo, i.tipo, i.motivo, i.operacao
  FROM (VALUES
        (1, 60, 1, 2, 0, 'I', 1, 1),
        (2, 2, 3, 1, 0, 'I', 2, 3),
        (3, 30, 2, 2, 1, 'I', 1, 2),
        (4, 0, 5, 0, 0, 'B', 4, 9),
        (5, 10, 3, 2, 0, 'R', 3, 5),
        (6, 1, 4, 1, 0, 'I', 2, 1),
        (7, 3, 11, 1, 0, 'I', 2, 2),
        (8, 0, 12, 0, 0, 'P', 6, 13),
        (9, 45, 11, 2, 0, 'I', 1, 4),
        (10, 0, 1, 0, 0, 'I', 1, 3),
        (11, 5, 13, 2, 1, 'I', 2, 1)
       ) AS i(id, dias, almox, situacao, custo, tipo, motivo, operacao)
  JOIN vorna_mat.almoxarifado a ON a.codigo_almoxarifado = i.almox
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar) VALUES
    (1, 1, 1, 0), (2, 1, 2, 0), (3, 1, 5, 0), (4, 1, 6, 0),
    (5, 3, 1, 0), (6, 3, 6, 0),
    (7, 5, 3, 0), (8, 5, 7, 0),
    (9, 2, 3, 0), (10, 2, 4, 0), (11, 2, 7, 0),
    (12, 6, 7, 1), (13, 6, 5, 0), (14, 6, 6, 1), (15, 6, 9, 0),
    (16, 7, 1, 0), (17, 7, 8, 0),
    (18, 9, 8, 0), (19, 9, 1, 0),
    (20, 11, 5, 1), (21, 11, 6, 1),
    (22, 4, 1, 0), (23, 4, 4, 0)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, codigo_almoxarifado,
                                           id_endereco_almoxarifado, privado) VALUES
    (1, 2, 3, 501, 0), (2, 2, 3, 502, 0), (3, 2, 3, 503, 0), (4, 2, 3, 504, 0),
    (5, 9, 11, 701, 0), (6, 9, 11, 702, 0), (7, 9, 11, 703, 0), (8, 9, 11, 704, 0)
ON CONFLICT DO NOTHING;

-- Released counts.
INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, numero_contagem_liberada,
                                                    data_liberacao, usuario_liberacao)
SELECT c.id, c.inventario, c.contagem, (current_date - i.dias) + time '07:30' + (c.contagem - 1) * interval '26 hours',
       'OPERADOR'
  FROM (VALUES (1, 1, 1), (2, 1, 2), (3, 2, 1), (4, 3, 1), (5, 5, 1), (6, 6, 1), (7, 7, 1), (8, 7, 2), (9, 9, 1),
               (10, 11, 1), (11, 11, 2)) AS c(id, inventario, contagem)
  JOIN (SELECT id_inventario, current_date - data::date AS dias FROM vorna_pcp.inventario) i
    ON i.id_inventario = c.inventario
ON CONFLICT DO NOTHING;

-- Pallets counted at address lines (inventories 2 and 9).
INSERT INTO vorna_pcp.inventario_contagem_pallet (id_inventario_contagem_pallet, id_inventario_endereco, numero_contagem,
                                                  id_pallet, volume, peso, data_producao, data_validade, data_criacao,
                                                  usuario_criacao)
SELECT p.id, p.linha, 1, p.pallet, p.volume, p.peso, (current_date - 76)::timestamp, (current_date + 289)::timestamp,
       (current_date - p.dias) + time '09:15', 'OPERADOR'
  FROM (VALUES (1, 1, 3001, 4, 100.6, 1), (2, 2, 3002, 2, 55.5, 1),
               (3, 5, 11001, 5, 111.0, 44), (4, 7, 11002, 4, 76.6, 44)) AS p(id, linha, pallet, volume, peso, dias)
ON CONFLICT DO NOTHING;

-- Counted boxes: the boxes of a range, less one left out, for a product line and count.
INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, numero_contagem, id_lote_entrada,
                                           id_endereco_almoxarifado, id_inventario_contagem_pallet, id_pallet,
                                           data_contagem, usuario_contagem)
SELECT c.linha * 1000 + c.contagem * 100 + (le.id_lote_entrada - c.primeira + 1),
       c.linha, c.contagem, le.id_lote_entrada, le.id_endereco_almoxarifado, c.contagem_pallet, le.id_pallet,
       (current_date - c.dias) + time '10:00' + (le.id_lote_entrada - c.primeira) * interval '1 minute',
       c.usuario
  FROM (VALUES
        -- product line, count, first box, last box, box left out, pallet count, days ago, user
        (1, 1, 1001, 1006, NULL, NULL, 60, 'OPERADOR'),
        (2, 1, 1011, 1016, 1015, NULL, 60, 'OPERADOR'),
        (3, 1, 1021, 1025, NULL, NULL, 60, 'OPERADOR'),
        (4, 1, 1031, 1034, NULL, NULL, 60, 'OPERADOR'),
        (2, 2, 1011, 1016, NULL, NULL, 59, 'RESTRITO'),
        (5, 1, 2001, 2004, NULL, NULL, 30, 'OPERADOR'),
        (6, 1, 2011, 2013, NULL, NULL, 30, 'OPERADOR'),
        (7, 1, 3001, 3004, NULL, NULL, 10, 'OPERADOR'),
        (8, 1, 3021, 3023, NULL, NULL, 10, 'OPERADOR'),
        (9, 1, 3001, 3004, NULL, 1, 1, 'OPERADOR'),
        (10, 1, 3011, 3013, 3012, 2, 1, 'OPERADOR'),
        (16, 1, 11011, 11014, 11013, NULL, 3, 'OPERADOR'),
        (17, 1, 11001, 11005, NULL, NULL, 3, 'OPERADOR'),
        (16, 2, 11011, 11014, NULL, NULL, 2, 'RESTRITO'),
        (17, 2, 11001, 11005, NULL, NULL, 2, 'RESTRITO'),
        (18, 1, 11001, 11005, NULL, 3, 44, 'OPERADOR'),
        (19, 1, 11011, 11014, NULL, 4, 44, 'OPERADOR')
       ) AS c(linha, contagem, primeira, ultima, fora, contagem_pallet, dias, usuario)
  JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada BETWEEN c.primeira AND c.ultima
 WHERE le.id_lote_entrada IS DISTINCT FROM c.fora
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_ocorrencias (id_inventario_ocorrencias, id_inventario_produto, id_inventario_contagem_pallet,
                                              numero_contagem, descricao, data_ocorrencia, usuario) VALUES
    (1, 10, 2, 1, 'CAIXA 2 DO PALLET 3002 NÃO LOCALIZADA', (current_date - 1) + time '09:40', 'OPERADOR')
ON CONFLICT DO NOTHING;

-- Bar-code readings. Labels read as '2' + the box id in 12 digits; EAN codes read as they are.
-- Inventory 6 (count 1): liver labels (one with no count number), a liver EAN (weighed product),
-- sausage and burger EANs, picanha labels (not in the inventory), an unreadable code (no
-- product) and a salt sack (direct-application material).
-- Inventory 11: count 1 misses a sausage box, count 2 reads everything.
INSERT INTO vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, codbar, numero_contagem,
                                         peso, quantidade, data_leitura, usuario_leitura, maquina_leitura)
SELECT r.id, r.inventario, r.produto, r.codbar, r.contagem, r.peso, r.quantidade,
       (current_date - r.dias) + time '08:00' + r.id % 1000 * interval '1 minute', r.usuario, r.maquina
  FROM (
        SELECT 6000 + (le.id_lote_entrada - 4000) AS id, 6 AS inventario, le.sequencial_produto AS produto,
               '2' || lpad(le.id_lote_entrada::text, 12, '0') AS codbar,
               CASE WHEN le.id_lote_entrada = 4004 THEN NULL ELSE 1 END AS contagem,
               le.peso, 1::numeric AS quantidade, 1 AS dias, 'OPERADOR' AS usuario, 'COLETOR-01' AS maquina
          FROM vorna_pcp.lote_entrada le WHERE le.id_lote_entrada BETWEEN 4001 AND 4004
        UNION ALL SELECT 6101, 6, 7, '7891234500073', 1, 0, 1, 1, 'OPERADOR', 'COLETOR-01'
        UNION ALL
        SELECT 6110 + g, 6, 5, '7891234500059', 1, 20.0, 4, 1, 'OPERADOR', 'COLETOR-02' FROM generate_series(1, 3) g
        UNION ALL
        SELECT 6120 + g, 6, 6, '7891234500066', 1, 4.32, 1, 1, 'OPERADOR', 'COLETOR-02' FROM generate_series(1, 2) g
        UNION ALL
        SELECT 6200 + (le.id_lote_entrada - 4040), 6, le.sequencial_produto, '2' || lpad(le.id_lote_entrada::text, 12, '0'),
               1, le.peso, 1, 1, 'RESTRITO', 'COLETOR-03'
          FROM vorna_pcp.lote_entrada le WHERE le.id_lote_entrada BETWEEN 4041 AND 4042
        UNION ALL SELECT 6301, 6, NULL, 'ETQ-ILEGIVEL-0001', 1, 0, 1, 1, 'RESTRITO', 'COLETOR-03'
        UNION ALL SELECT 6401, 6, 9, '2' || lpad('4031', 12, '0'), 1, 25.0, 1, 1, 'RESTRITO', 'COLETOR-03'
        UNION ALL
        SELECT 11000 + c.contagem * 100 + (le.id_lote_entrada - 13000), 11, le.sequencial_produto,
               '2' || lpad(le.id_lote_entrada::text, 12, '0'), c.contagem, le.peso, le.quantidade, 6 - c.contagem,
               'OPERADOR', 'COLETOR-01'
          FROM (VALUES (1), (2)) AS c(contagem)
          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada BETWEEN 13001 AND 13013
         WHERE NOT (c.contagem = 1 AND le.id_lote_entrada = 13004)
       ) r
ON CONFLICT DO NOTHING;

-- Stock postings of finalized inventories.
INSERT INTO vorna_pcp.lancamento_estoque (id_lancamento_estoque, codigo_almoxarifado, sequencial_produto, id_lote_entrada,
                                          data_lancamento, quantidade, peso, id_inventario, numero_contagem, historico,
                                          usuario) VALUES
    (1, 1, 1, NULL, (current_date - 59) + time '17:10', 0, -0.40, 1, 2, 'AJUSTE DE PESO - INVENTÁRIO 1', 'OPERADOR'),
    (2, 3, 3, NULL, (current_date - 9) + time '17:10', 1, 25.00, 5, 1, 'RETORNO DE ETIQUETA - INVENTÁRIO 5', 'OPERADOR')
ON CONFLICT DO NOTHING;

-- Accounting entries: balanced ones, an unbalanced set per company and an entry without account.
INSERT INTO vorna_fis.lancamento_contabil (id_lancamento_contabil, codigo_empresa, data, chave, especie, documento,
                                           conta_contabil, historico, valor_debito, valor_credito) VALUES
    (1, 1, (current_date - 2)::timestamp, 5001, 'NFE', '000123', '1.1.04.001', 'ENTRADA DE INSUMOS', 1850.00, 0),
    (2, 1, (current_date - 2)::timestamp, 5001, 'NFE', '000123', '2.1.01.001', 'FORNECEDOR', 0, 1850.00),
    (3, 1, (current_date - 1)::timestamp, 5002, 'INV', '3', '1.1.04.002', 'AJUSTE DE ESTOQUE', 1500.00, 0),
    (4, 1, (current_date - 1)::timestamp, 5002, 'INV', '3', '3.1.09.001', 'AJUSTE DE ESTOQUE', 0, 1450.50),
    (5, 1, (current_date - 1)::timestamp, 5003, 'INV', '5', NULL, 'RETORNO DE ETIQUETA', 625.00, 0),
    (6, 1, (current_date - 1)::timestamp, 5003, 'INV', '5', '3.1.09.001', 'RETORNO DE ETIQUETA', 0, 625.00),
    (7, 2, (current_date - 1)::timestamp, 7001, 'NFS', '004567', '1.1.02.001', 'VENDA DE PERNIL', 980.00, 0),
    (8, 2, (current_date - 1)::timestamp, 7001, 'NFS', '004567', '4.1.01.001', 'VENDA DE PERNIL', 0, 890.00)
ON CONFLICT DO NOTHING;

-- Integration registry. The API password is never stored here (scripts/db.sh, VORNA_API_PASSWORD).
INSERT INTO vorna_mat.integracao_api (id_integracao_api, nome, url, usuario, senha) VALUES
    (1, 'MorvelinWebhooks', 'https://127.0.0.1:8443/api/', 'integracao', NULL),
    (2, 'PROTHEUS', NULL, NULL, NULL)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, stored_procedure,
                                          frequencia, id_job, resolve_automatico, ponteiro_integracao, ultima_mensagem) VALUES
    (1, 1, 'Inventario', 'inventario', 0, NULL, 0, (current_date - 29) + time '17:10', 'Integração OK'),
    (2, 2, 'INVENTARIO', 'vorna_mat_pkg_integracao_protheus.inventario', 0, NULL, 0, NULL, NULL)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.integracao_log (id_integracao_log, id_integracao_recurso, timestamp_log, identificador, chave, situacao,
                                      json_envio, json_retorno, mensagem_retorno, resolve_integracao) VALUES
    (1, 1, (current_date - 29) + time '17:10', 'INCLUSÃO', '3', 'Integração Concluida',
     format('{"documento":"Inventario","operacao":"insert","id_integracao":3,"dados":{"codigo_empresa":1,'
            '"documento":3,"data":"%s","itens":[{"codigo_produto":"100101","quantidade":4,"peso":77.2},'
            '{"codigo_produto":"200202","quantidade":3,"peso":14.16}]}}',
            to_char(current_date - 30, 'YYYY-MM-DD HH24:MI:SS')),
     '{"status":"OK","message":"Documento recebido (000001_inventario_POST_Inventario_3.json)"}',
     '{"status":"OK","message":"Documento recebido (000001_inventario_POST_Inventario_3.json)"}', 0)
ON CONFLICT DO NOTHING;

-- Each key sequence continues after the largest key its table holds (run after loading rows with
-- keys of their own, as the demo files do).
CREATE OR REPLACE PROCEDURE vorna.continua_sequencias()
    LANGUAGE plpgsql
AS $$
DECLARE
    s record;
    v_max bigint;
BEGIN
    FOR s IN SELECT * FROM (VALUES
        ('vorna_pcp.sq_inventario', 'vorna_pcp.inventario', 'id_inventario'),
        ('vorna_pcp.sq_inventario_produto', 'vorna_pcp.inventario_produto', 'id_inventario_produto'),
        ('vorna_pcp.sq_inventario_endereco', 'vorna_pcp.inventario_endereco', 'id_inventario_endereco'),
        ('vorna_pcp.sq_controle_contagem_inventari', 'vorna_pcp.controle_contagem_inventario', 'id_controle_contagem_inventari'),
        ('vorna_pcp.sq_hist_bloqueio_lote_entrada', 'vorna_pcp.hist_bloqueio_lote_entrada', 'id_hist_bloqueio_lote_entrada'),
        ('vorna_pcp.sq_lote_entrada', 'vorna_pcp.lote_entrada', 'id_lote_entrada'),
        ('vorna_pcp.sq_inventario_contagem', 'vorna_pcp.inventario_contagem', 'id_inventario_contagem'),
        ('vorna_pcp.sq_inventario_contagem_pallet', 'vorna_pcp.inventario_contagem_pallet', 'id_inventario_contagem_pallet'),
        ('vorna_pcp.sq_inventario_codbar', 'vorna_pcp.inventario_codbar', 'id_inventario_codbar'),
        ('vorna_pcp.sq_inventario_ocorrencias', 'vorna_pcp.inventario_ocorrencias', 'id_inventario_ocorrencias'),
        ('vorna_pcp.sq_lancamento_estoque', 'vorna_pcp.lancamento_estoque', 'id_lancamento_estoque'),
        ('vorna_fis.sq_lancamento_contabil', 'vorna_fis.lancamento_contabil', 'id_lancamento_contabil'),
        ('vorna_mat.sq_integracao_log', 'vorna_mat.integracao_log', 'id_integracao_log')
    ) AS t(seq, tab, col)
    LOOP
        EXECUTE format('SELECT max(%I) FROM %s', s.col, s.tab) INTO v_max;
        IF v_max IS NOT NULL THEN
            EXECUTE format('SELECT setval(%L, greatest(%s, (SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %s)))',
                           s.seq, v_max, s.seq);
        END IF;
    END LOOP;
END
$$;
CALL vorna.continua_sequencias();
