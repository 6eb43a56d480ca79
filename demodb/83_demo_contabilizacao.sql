-- Demo of the on-line accounting check (hostdb/README.md): company 2 accounts on-line and its
-- accounting holds an unbalanced entry set (key 7001, 01_demo.sql), so finalizing inventory 250
-- (warehouse 35, company 2) raises the accounting error and shows the accounting inconsistency screen.

INSERT INTO vorna_fis.parametro_contabilizacao (codigo_empresa, contabilizacao_online) VALUES
    (1, 0),
    (2, 1)
ON CONFLICT DO NOTHING;

-- A product of its own, so that balances of the other demo products stay as they were.
INSERT INTO vorna_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, codigo_material,
                               apuracao_quantidade_expedida) VALUES
    (160, '400460', 'PERNIL SUÍNO CONGELADO CX 20 KG', 'KG', 4, 1)
ON CONFLICT DO NOTHING;

-- Warehouse 35 of company 2 with chamber 50 and its docks.
INSERT INTO vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo) VALUES
    (35, 'CONGELADOS CONTÁBIL - FILIAL', 2, 1)
ON CONFLICT DO NOTHING;
INSERT INTO vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao, ativo,
                              posicao_camara, tamanho_camara, posicao_rua, tamanho_rua, posicao_coluna, tamanho_coluna,
                              posicao_nivel, tamanho_nivel, posicao_apto, tamanho_apto) VALUES
    (50, 35, 50, 'CÂMARA 50 - CONGELADOS FILIAL', 1, NULL, NULL, 6, 2, NULL, NULL, NULL, NULL, NULL, NULL)
ON CONFLICT DO NOTHING;
INSERT INTO vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, busca, descricao, ativo)
SELECT 5000 + r, 35, 50, 5000 + r, format('DOCA %s', lpad(r::text, 2, '0')), 1 FROM generate_series(1, 2) r
ON CONFLICT DO NOTHING;

-- Boxes of product 160 on pallet 930001.
INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_endereco_almoxarifado,
                                    id_pallet, cancelado, expedido, bloqueado, data_etiqueta, data_producao,
                                    data_validade, numero_caixa, peso, quantidade)
SELECT 930000 + n, 160, 35, 5001, 930001, 0, 0, 0, (current_date - 20) + time '06:00' + n * interval '3 minutes',
       (current_date - 21)::timestamp, (current_date + 344)::timestamp, n, 22.0 + n * 0.1, 1
  FROM generate_series(1, 4) n
ON CONFLICT DO NOTHING;

-- Inventory 250: started, by product, count 1 released and counted (one box missing).
INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, data_inicio_contagem,
                                  custo_medio, tipo_operacao, id_motivo_inventario, codigo_operacao)
VALUES (250, (current_date - 1)::timestamp, 35, 1, (current_date - 1) + time '07:30', 0, 'I', 1, 1)
ON CONFLICT DO NOTHING;
INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar) VALUES
    (2501, 250, 160, 0)
ON CONFLICT DO NOTHING;
INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, numero_contagem_liberada,
                                                    data_liberacao, usuario_liberacao) VALUES
    (2501, 250, 1, (current_date - 1) + time '07:30', 'OPERADOR')
ON CONFLICT DO NOTHING;
INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, numero_contagem, id_lote_entrada,
                                           id_endereco_almoxarifado, id_pallet, data_contagem, usuario_contagem)
SELECT 930000 + n, 2501, 1, 930000 + n, 5001, 930001, (current_date - 1) + time '10:00' + n * interval '1 minute',
       'OPERADOR'
  FROM generate_series(1, 3) n
ON CONFLICT DO NOTHING;

-- Sequences continue after the demo keys.
CALL vorna.continua_sequencias();
