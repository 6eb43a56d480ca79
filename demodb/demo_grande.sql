-- Large demo inventory (applied on request: scripts/db.sh with VORNA_DEMO_GRANDE=1): inventory
-- 900 in warehouse 60 of company 1, counted by address and pallet, 100,000 boxes over 20 chambers
-- of 50 addresses (a pallet per address), started with count 1 released. Every box is counted
-- where the stock has it, but one box in a hundred (box numbers ending in 01, left for
-- vorna-coleta to count) and one in a hundred counted at the next address (numbers ending in 00).
-- Boxes are 600000001-600100000 (labels 2000600000001...). Loaded once: nothing is done when
-- inventory 900 exists.

SELECT NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario WHERE id_inventario = 900) AS falta_grande \gset
\if :falta_grande

INSERT INTO vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo)
VALUES (60, 'CÂMARAS GRANDES - 100 MIL CAIXAS', 1, 1)
ON CONFLICT DO NOTHING;

-- Layout 'C6001 R01 C01 N1 A1': chamber, aisle, column, level, slot.
INSERT INTO vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao, ativo,
                              posicao_camara, tamanho_camara, posicao_rua, tamanho_rua, posicao_coluna, tamanho_coluna,
                              posicao_nivel, tamanho_nivel, posicao_apto, tamanho_apto)
SELECT 6000 + c, 60, 6000 + c, format('CÂMARA %s - GRANDE', 6000 + c), 1, 2, 4, 8, 2, 12, 2, 16, 1, 19, 1
  FROM generate_series(1, 20) c
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, busca,
                                             descricao, ativo)
SELECT 6000000 + c * 100 + e, 60, 6000 + c, 6000000 + c * 100 + e,
       format('C%s R01 C%s N1 A1', 6000 + c, lpad(e::text, 2, '0')), 1
  FROM generate_series(1, 20) c, generate_series(1, 50) e
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, data_inicio_contagem,
                                  data_base_estoque, custo_medio, tipo_operacao, id_motivo_inventario, codigo_operacao)
VALUES (900, current_date, 60, 1, current_date + time '07:00', (current_date - 1)::timestamp, 0, 'I', 1, 4)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, codigo_almoxarifado,
                                           id_endereco_almoxarifado)
SELECT 9000000 + row_number() OVER (ORDER BY e.id_endereco_almoxarifado), 900, 60, e.id_endereco_almoxarifado
  FROM vorna_mat.endereco_almoxarifado e
 WHERE e.codigo_almoxarifado = 60
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar)
SELECT 90000 + p, 900, p, 0 FROM generate_series(1, 4) p
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_endereco_almoxarifado,
                                    id_pallet, cancelado, expedido, bloqueado, data_etiqueta, data_producao,
                                    data_validade, numero_caixa, peso, quantidade)
SELECT 600000000 + g, g % 4 + 1, 60, a.endereco, a.endereco, 0, 0, 1,
       (current_date - 10 - g % 20) + time '06:00', (current_date - 11 - g % 20)::timestamp,
       (current_date + 170 - g % 20)::timestamp, g, 20 + g % 7 + (g % 10) * 0.1, 1
  FROM generate_series(1, 100000) g
 CROSS JOIN LATERAL (SELECT 6000000 + (g % 20 + 1) * 100 + (g / 20) % 50 + 1 AS endereco) a
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, numero_contagem,
                                           id_lote_entrada, id_endereco_almoxarifado, id_pallet)
SELECT le.id_lote_entrada, 90000 + le.sequencial_produto, 1, le.id_lote_entrada,
       CASE WHEN le.id_lote_entrada % 100 = 0 AND le.id_endereco_almoxarifado % 100 < 50
            THEN le.id_endereco_almoxarifado + 1 ELSE le.id_endereco_almoxarifado END,
       le.id_pallet
  FROM vorna_pcp.lote_entrada le
 WHERE le.codigo_almoxarifado = 60
   AND le.id_lote_entrada % 100 <> 1
ON CONFLICT DO NOTHING;

-- Count 1 released at the start: its working table is generated as the release is committed.
INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario,
                                                    numero_contagem_liberada, data_liberacao, usuario_liberacao)
SELECT 900, 900, 1, current_date + time '07:00', 'OPERADOR'
 WHERE NOT EXISTS (SELECT 1 FROM vorna_pcp.controle_contagem_inventario c
                    WHERE c.id_inventario = 900 AND c.numero_contagem_liberada = 1);

CALL vorna.continua_sequencias();
ANALYZE vorna_pcp.lote_entrada;
ANALYZE vorna_pcp.inventario_contagem;
\endif
