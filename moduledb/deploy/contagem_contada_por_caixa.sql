-- Deploy vorna-inventario:contagem_contada_por_caixa to pg
-- A reader's count brings only its boxes' rows of the product closing working table up to date:
-- the rows of the counted boxes (and of the boxes on the same counted pallet) are made again and
-- written where they differ, without reading the count's sources as a whole. The next generation
-- still finds the boxes counted since and looks at them again.

BEGIN;
SET LOCAL client_min_messages = warning;

-- the boxes counted on one pallet of a count
CREATE INDEX IF NOT EXISTS ix_inventario_contagem_pallet_contado
    ON vorna_pcp.inventario_contagem (id_inventario_contagem_pallet)
    WHERE id_inventario_contagem_pallet IS NOT NULL;

-- The working-table rows of boxes p_caixas of an inventory and count made again (as a generation
-- makes them, the user's marks kept) and written where they differ from those the table holds.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(
    p_id_inventario integer, p_numero_contagem integer, p_caixas bigint[])
LANGUAGE plpgsql
SET jit = off
AS $$
DECLARE
    v_id           integer := p_id_inventario;
    v_contagem     integer := p_numero_contagem;
    v_caixas       bigint[] := p_caixas;
    v_pallet       integer;
    v_endereco     integer;
    v_almoxarifado integer;
    v_inseridas    bigint;
    v_removidas    bigint;
    v_mudadas      bigint;
BEGIN
    SELECT i.codigo_almoxarifado, coalesce(o.realizar_contagem_pallet, 0), coalesce(o.realizar_contagem_endereco, 0)
      INTO v_almoxarifado, v_pallet, v_endereco
      FROM vorna_pcp.inventario i
      LEFT JOIN vorna_pcp.operacao_inventario o ON o.codigo_operacao = i.codigo_operacao
     WHERE i.id_inventario = v_id;
    v_pallet := coalesce(v_pallet, 0);
    v_endereco := coalesce(v_endereco, 0);
    WITH par AS (
        SELECT n.*, a.id_lote_entrada AS caixa_atual, coalesce(a.atualizar_conforme_contagem, 0) AS atualizar,
               CASE WHEN n.id_end_almoxarifado_estoque <> n.id_end_almoxarifado_contagem
                     AND coalesce(a.atualizar_conforme_contagem, 0) = 0 THEN 1 ELSE 0 END AS reenderecar_novo
          FROM vorna_pcp_pkg_inventario.linhas_temp_contagem(v_id, v_contagem, v_almoxarifado, v_pallet,
                                                             v_endereco, v_caixas) n
          FULL JOIN (SELECT t.*
                       FROM vorna_pcp.temp_contagem_endereco_pallet t
                      WHERE t.id_inventario = v_id
                        AND t.numero_contagem = v_contagem
                        AND (v_caixas IS NULL OR t.id_lote_entrada = ANY (v_caixas))) a
            ON a.id_lote_entrada = n.id_lote_entrada
         WHERE n.id_lote_entrada IS NULL
            OR a.id_lote_entrada IS NULL
            OR (a.id_inventario_produto, a.sequencial_produto, a.codigo_almoxarifado,
                a.id_end_almoxarifado_estoque, a.id_camara_estoque, a.id_pallet_estoque, a.volume_estoque,
                a.peso_estoque, a.id_end_almoxarifado_contagem, a.id_camara_contagem, a.id_pallet_contagem,
                a.volume_contagem, a.peso_contagem, a.id_inventario_contagem_pallet, a.volume_contagem_pallet,
                a.peso_contagem_pallet, a.data_producao, a.data_validade, a.data_producao_contagem_pallet,
                a.data_validade_contagem_pallet, a.realizar_contagem_pallet, a.realizar_contagem_endereco,
                a.reenderecar, a.data_criacao, a.usuario_criacao)
               IS DISTINCT FROM
               (n.id_inventario_produto, n.sequencial_produto, v_almoxarifado,
                n.id_end_almoxarifado_estoque, n.id_camara_estoque, n.id_pallet_estoque, n.volume_estoque,
                n.peso_estoque, n.id_end_almoxarifado_contagem, n.id_camara_contagem, n.id_pallet_contagem,
                n.volume_contagem, n.peso_contagem, n.id_inventario_contagem_pallet, n.volume_contagem_pallet,
                n.peso_contagem_pallet, n.data_producao, n.data_validade, n.data_producao_contagem_pallet,
                n.data_validade_contagem_pallet, n.realizar_contagem_pallet, n.realizar_contagem_endereco,
                CASE WHEN n.id_end_almoxarifado_estoque <> n.id_end_almoxarifado_contagem
                      AND coalesce(a.atualizar_conforme_contagem, 0) = 0 THEN 1 ELSE 0 END,
                n.data_criacao, n.usuario_criacao)
    ), removidas AS (
        DELETE FROM vorna_pcp.temp_contagem_endereco_pallet t
         USING par p
         WHERE p.id_lote_entrada IS NULL
           AND t.id_inventario = v_id
           AND t.numero_contagem = v_contagem
           AND t.id_lote_entrada = p.caixa_atual
           -- the few rows by the box index, not the whole count's hashed
           AND t.id_lote_entrada = ANY (ARRAY(SELECT q.caixa_atual FROM par q WHERE q.id_lote_entrada IS NULL))
        RETURNING 1
    ), mudadas AS (
        UPDATE vorna_pcp.temp_contagem_endereco_pallet t
           SET id_inventario_produto = p.id_inventario_produto, sequencial_produto = p.sequencial_produto,
               codigo_almoxarifado = v_almoxarifado,
               id_end_almoxarifado_estoque = p.id_end_almoxarifado_estoque,
               id_camara_estoque = p.id_camara_estoque, id_pallet_estoque = p.id_pallet_estoque,
               volume_estoque = p.volume_estoque, peso_estoque = p.peso_estoque,
               id_end_almoxarifado_contagem = p.id_end_almoxarifado_contagem,
               id_camara_contagem = p.id_camara_contagem, id_pallet_contagem = p.id_pallet_contagem,
               volume_contagem = p.volume_contagem, peso_contagem = p.peso_contagem,
               id_inventario_contagem_pallet = p.id_inventario_contagem_pallet,
               volume_contagem_pallet = p.volume_contagem_pallet, peso_contagem_pallet = p.peso_contagem_pallet,
               data_producao = p.data_producao, data_validade = p.data_validade,
               data_producao_contagem_pallet = p.data_producao_contagem_pallet,
               data_validade_contagem_pallet = p.data_validade_contagem_pallet,
               realizar_contagem_pallet = p.realizar_contagem_pallet,
               realizar_contagem_endereco = p.realizar_contagem_endereco, reenderecar = p.reenderecar_novo,
               data_criacao = p.data_criacao, usuario_criacao = p.usuario_criacao
          FROM par p
         WHERE p.id_lote_entrada IS NOT NULL
           AND t.id_inventario = v_id
           AND t.numero_contagem = v_contagem
           AND t.id_lote_entrada = p.caixa_atual
           AND t.id_lote_entrada = ANY (ARRAY(SELECT q.caixa_atual FROM par q
                                               WHERE q.id_lote_entrada IS NOT NULL AND q.caixa_atual IS NOT NULL))
        RETURNING 1
    ), inseridas AS (
        INSERT INTO vorna_pcp.temp_contagem_endereco_pallet (
            id_inventario, numero_contagem, id_lote_entrada, id_inventario_produto, sequencial_produto,
            codigo_almoxarifado, id_end_almoxarifado_estoque, id_camara_estoque, id_pallet_estoque, volume_estoque,
            peso_estoque, id_end_almoxarifado_contagem, id_camara_contagem, id_pallet_contagem, volume_contagem,
            peso_contagem, id_inventario_contagem_pallet, volume_contagem_pallet, peso_contagem_pallet,
            data_producao, data_validade, data_producao_contagem_pallet, data_validade_contagem_pallet,
            realizar_contagem_pallet, realizar_contagem_endereco, reenderecar, atualizar_conforme_contagem,
            data_criacao, usuario_criacao)
        SELECT v_id, v_contagem, p.id_lote_entrada, p.id_inventario_produto, p.sequencial_produto,
               v_almoxarifado, p.id_end_almoxarifado_estoque, p.id_camara_estoque, p.id_pallet_estoque,
               p.volume_estoque, p.peso_estoque, p.id_end_almoxarifado_contagem, p.id_camara_contagem,
               p.id_pallet_contagem, p.volume_contagem, p.peso_contagem, p.id_inventario_contagem_pallet,
               p.volume_contagem_pallet, p.peso_contagem_pallet, p.data_producao, p.data_validade,
               p.data_producao_contagem_pallet, p.data_validade_contagem_pallet, p.realizar_contagem_pallet,
               p.realizar_contagem_endereco, p.reenderecar_novo, p.atualizar, p.data_criacao, p.usuario_criacao
          FROM par p
         WHERE p.caixa_atual IS NULL
        RETURNING 1
    )
    SELECT (SELECT count(*) FROM inseridas), (SELECT count(*) FROM removidas), (SELECT count(*) FROM mudadas)
      INTO v_inseridas, v_removidas, v_mudadas;
END
$$;

-- Boxes counted into a count whose working table is made: their rows are brought up to date, the
-- statement's boxes at once, while no generation of the count runs (a generation waits for them).
-- A count that added a product line to the inventory changes other boxes' rows: the generation
-- looks at it as before.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
DECLARE
    v       record;
    v_feita boolean;
    v_caixas bigint[];
BEGIN
    FOR v IN
        SELECT g.id_inventario, g.numero_contagem, array_agg(DISTINCT n.id_lote_entrada) AS caixas,
               array_agg(DISTINCT n.id_inventario_contagem_pallet)
                   FILTER (WHERE n.id_inventario_contagem_pallet IS NOT NULL) AS pallets
          FROM novas n
          JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = n.id_inventario_produto
          JOIN vorna_pcp.temp_contagem_geracao g
            ON g.id_inventario = ip.id_inventario
           AND g.numero_contagem = n.numero_contagem
         WHERE g.xmin_leitura IS NOT NULL
         GROUP BY g.id_inventario, g.numero_contagem
         ORDER BY g.id_inventario, g.numero_contagem
    LOOP
        IF EXISTS (SELECT 1 FROM vorna_pcp.inventario_produto ip
                    WHERE ip.id_inventario = v.id_inventario AND ip.xmin = pg_current_xact_id()::xid) THEN
            CALL vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(v.id_inventario, v.numero_contagem, true);
            CONTINUE;
        END IF;
        SELECT g.xmin_leitura IS NOT NULL INTO v_feita
          FROM vorna_pcp.temp_contagem_geracao g
         WHERE g.id_inventario = v.id_inventario AND g.numero_contagem = v.numero_contagem
           FOR SHARE;
        IF v_feita THEN
            v_caixas := v.caixas || ARRAY(SELECT ic.id_lote_entrada FROM vorna_pcp.inventario_contagem ic
                                           WHERE ic.id_inventario_contagem_pallet = ANY (v.pallets)
                                             AND ic.numero_contagem = v.numero_contagem);
            CALL vorna_pcp_pkg_inventario.atualiza_caixas_temp_contagem(v.id_inventario, v.numero_contagem, v_caixas);
        END IF;
    END LOOP;
    RETURN NULL;
END
$$;

COMMIT;
