-- Demo data of the differences by date: inventory 155 of company 1 (warehouse 24, chamber 38),
-- counted by address in count 1. Picanha: four boxes produced 21 days ago at 3801, one of them
-- (910504) not counted, and box 910521, produced 9 days ago and shipped, found at 3801. Alcatra:
-- both boxes counted at 3802. Rows are inserted only when missing.

INSERT INTO vorna_mat.almoxarifado (codigo_almoxarifado, nome, codigo_empresa, ativo) VALUES
    (24, 'CÂMARA 38 - CONTAGEM POR DATAS', 1, 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.camara (id_camara, codigo_almoxarifado, codigo_camara, descricao, ativo,
                              posicao_camara, tamanho_camara, posicao_rua, tamanho_rua, posicao_coluna, tamanho_coluna,
                              posicao_nivel, tamanho_nivel, posicao_apto, tamanho_apto) VALUES
    (38, 24, 38, 'CÂMARA 38 - RESFRIADOS DATAS', 1, 2, 2, 6, 2, 10, 2, 14, 1, 17, 1)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado, id_camara, busca, descricao, ativo)
SELECT 3800 + n, 24, 38, 3800 + n, format('C38 R01 C%s N1 A1', lpad(n::text, 2, '0')), 1
  FROM (SELECT generate_series(1, 4) UNION ALL SELECT 99) AS e(n)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.operacao_inventario (codigo_operacao, descricao, tipo_operacao, numero_contagem,
                                           realizar_contagem_pallet, realizar_contagem_endereco, id_endereco_almoxarifado,
                                           id_setor_industria, id_motivo_bloqueio, id_motivo_desbloqueio, ativo) VALUES
    (152, 'CONTAGEM POR ENDEREÇO - DATAS', 'C', 2, 0, 1, 3899, 1, 1, 2, 1)
ON CONFLICT DO NOTHING;

-- Boxes: id, product, address, pallet, produced (days ago), weight, shipped.
INSERT INTO vorna_pcp.lote_entrada (id_lote_entrada, sequencial_produto, codigo_almoxarifado, id_endereco_almoxarifado,
                                    id_pallet, cancelado, expedido, bloqueado, data_etiqueta, data_expedicao,
                                    data_producao, data_validade, numero_caixa, peso, quantidade)
SELECT b.id, b.produto, 24, b.endereco, b.pallet, 0, b.expedido, 0,
       (current_date - b.dias + 1) + time '06:00', CASE WHEN b.expedido = 1 THEN (current_date - 5) + time '15:00' END,
       (current_date - b.dias)::timestamp, (current_date - b.dias + 180)::timestamp, b.id - 910500, b.peso, 1
  FROM (VALUES (910501, 1, 3801, 910501, 21, 19.2, 0), (910502, 1, 3801, 910501, 21, 19.5, 0),
               (910503, 1, 3801, 910501, 21, 19.8, 0), (910504, 1, 3801, 910501, 21, 19.1, 0),
               (910511, 3, 3802, 910502, 14, 24.3, 0), (910512, 3, 3802, 910502, 14, 24.6, 0),
               (910521, 1, NULL, NULL, 9, 19.6, 1)) AS b(id, produto, endereco, pallet, dias, peso, expedido)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, data_inicio_contagem,
                                  data_fim_contagem, data_base_estoque, custo_medio, tipo_operacao,
                                  id_motivo_inventario, codigo_operacao)
VALUES (155, (current_date - 1)::timestamp, 24, 1, (current_date - 1) + time '07:30', NULL,
        (current_date - 2)::timestamp, 0, 'I', 2, 152)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, codigo_almoxarifado,
                                           id_endereco_almoxarifado, privado) VALUES
    (15501, 155, 24, 3801, 0), (15502, 155, 24, 3802, 0)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar) VALUES
    (15501, 155, 1, 0), (15503, 155, 3, 0)
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario,
                                                    numero_contagem_liberada, data_liberacao, usuario_liberacao)
VALUES (15501, 155, 1, (current_date - 1) + time '07:30', 'OPERADOR')
ON CONFLICT DO NOTHING;

INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, numero_contagem, id_lote_entrada,
                                           id_endereco_almoxarifado, id_pallet, data_contagem, usuario_contagem)
SELECT c.caixa * 10 + 1, c.linha, 1, c.caixa, c.endereco, c.pallet,
       (current_date - 1) + time '10:00' + (c.caixa % 100) * interval '1 minute', 'OPERADOR'
  FROM (VALUES (910501, 15501, 3801, 910501), (910502, 15501, 3801, 910501), (910503, 15501, 3801, 910501),
               (910521, 15501, 3801, 910501), (910511, 15503, 3802, 910502), (910512, 15503, 3802, 910502))
       AS c(caixa, linha, endereco, pallet)
ON CONFLICT DO NOTHING;

CALL vorna.continua_sequencias();
