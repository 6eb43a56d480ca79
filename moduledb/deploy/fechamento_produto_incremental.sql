-- Deploy vorna-inventario:fechamento_produto_incremental to pg
-- Product closing, kept current: the working table of a count is generated when the count is
-- released and brought up to date as the readers' counts arrive, so the closing screen finds it
-- current. A rebuild writes only the rows that differ from what the table holds. Overrides the
-- generation of the change fechamento_produto.

BEGIN;
SET LOCAL client_min_messages = warning;

-- The inventory list is ordered by date and key.
CREATE INDEX IF NOT EXISTS ix_inventario_data ON vorna_pcp.inventario (data, id_inventario);

-- Row counts of everything the working table of a count is made from (numbered 1-9 below), how
-- many of those rows were written at most `p_limite` transactions ago, and the boxes of such rows
-- among the counted boxes (6) and the warehouse's boxes (7). Every insert or update writes a row
-- version with the id of its transaction, so equal counts and no such rows mean the sources are
-- as they were read by a generation whose oldest running transaction is that old. Redefined from
-- the change fechamento_produto: the transaction it runs in is no longer counted among those
-- running (nor, when it took its id after the statement's snapshot, as one to come): what it wrote
-- itself before (a reader's count, whose rows the generation in that transaction takes) is seen,
-- not new to the next generation.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.fontes_temp_contagem(
    p_id_inventario integer, p_numero_contagem integer, p_almoxarifado integer, p_operacao integer,
    p_limite integer, OUT linhas bigint[], OUT novas bigint[], OUT caixas_novas bigint[], OUT xmin_atual xid8)
LANGUAGE plpgsql STABLE AS $$
BEGIN
    WITH fontes AS (
        SELECT 1 AS fonte, count(*) AS n, count(*) FILTER (WHERE age(i.xmin) <= p_limite) AS novas,
               NULL::bigint[] AS caixas
          FROM vorna_pcp.inventario i WHERE i.id_inventario = p_id_inventario
        UNION ALL
        SELECT 2, count(*), count(*) FILTER (WHERE age(o.xmin) <= p_limite), NULL
          FROM vorna_pcp.operacao_inventario o WHERE o.codigo_operacao = p_operacao
        UNION ALL
        SELECT 3, count(*), count(*) FILTER (WHERE age(ip.xmin) <= p_limite), NULL
          FROM vorna_pcp.inventario_produto ip WHERE ip.id_inventario = p_id_inventario
        UNION ALL
        SELECT 4, count(*), count(*) FILTER (WHERE age(ie.xmin) <= p_limite), NULL
          FROM vorna_pcp.inventario_endereco ie WHERE ie.id_inventario = p_id_inventario
        UNION ALL
        SELECT 5, count(*), count(*) FILTER (WHERE age(cp.xmin) <= p_limite), NULL
          FROM vorna_pcp.inventario_contagem_pallet cp
         WHERE cp.numero_contagem = p_numero_contagem
           AND cp.id_inventario_endereco IN (SELECT ie.id_inventario_endereco FROM vorna_pcp.inventario_endereco ie
                                              WHERE ie.id_inventario = p_id_inventario)
        UNION ALL
        SELECT 6, count(*), NULL, array_agg(ic.id_lote_entrada) FILTER (WHERE age(ic.xmin) <= p_limite)
          FROM vorna_pcp.inventario_contagem ic
         WHERE ic.numero_contagem = p_numero_contagem
           AND ic.id_inventario_produto = ANY (ARRAY(SELECT ip.id_inventario_produto
                                                       FROM vorna_pcp.inventario_produto ip
                                                      WHERE ip.id_inventario = p_id_inventario))
        UNION ALL
        SELECT 7, count(*), NULL, array_agg(le.id_lote_entrada) FILTER (WHERE age(le.xmin) <= p_limite)
          FROM vorna_pcp.lote_entrada le WHERE le.codigo_almoxarifado = p_almoxarifado
        UNION ALL
        SELECT 8, count(*), count(*) FILTER (WHERE age(ea.xmin) <= p_limite), NULL
          FROM vorna_mat.endereco_almoxarifado ea
        UNION ALL
        -- counted boxes that were not in stock: their labels
        SELECT 9, count(*), count(*) FILTER (WHERE age(le.xmin) <= p_limite), NULL
          FROM vorna_pcp.temp_contagem_endereco_pallet t
          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = t.id_lote_entrada
         WHERE t.id_inventario = p_id_inventario
           AND t.numero_contagem = p_numero_contagem
           AND t.volume_estoque = 0
    )
    SELECT array_agg(f.n ORDER BY f.fonte),
           array_agg(coalesce(f.novas, cardinality(f.caixas), 0) ORDER BY f.fonte),
           coalesce((SELECT array_agg(c) FROM fontes g, unnest(g.caixas) c), '{}'),
           (SELECT CASE WHEN v.x = pg_current_xact_id_if_assigned()
                        THEN (v.x::text::numeric + 1)::text::xid8 ELSE v.x END
              FROM (SELECT coalesce((SELECT min(x) FROM pg_snapshot_xip(pg_current_snapshot()) x
                                      WHERE x IS DISTINCT FROM pg_current_xact_id_if_assigned()),
                                    pg_snapshot_xmax(pg_current_snapshot())) AS x) v)
      INTO linhas, novas, caixas_novas, xmin_atual
      FROM fontes f;
END
$$;

-- The rows of one inventory and count as a generation writes them, before the user's marks: every
-- box in stock within the inventory (at its address lines when p_endereco, else of its product
-- lines) and every box counted in that count, with its stock position beside its counted one.
-- p_caixas limits them to those boxes (null: all). The operation's flags and the warehouse come as
-- arguments so that each call is planned for them.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.linhas_temp_contagem(
    p_id_inventario integer, p_numero_contagem integer, p_almoxarifado integer, p_pallet integer,
    p_endereco integer, p_caixas bigint[])
    RETURNS TABLE (
        id_lote_entrada bigint, id_inventario_produto integer, sequencial_produto integer,
        id_end_almoxarifado_estoque integer, id_camara_estoque integer, id_pallet_estoque bigint,
        volume_estoque numeric, peso_estoque numeric, id_end_almoxarifado_contagem integer,
        id_camara_contagem integer, id_pallet_contagem bigint, volume_contagem numeric, peso_contagem numeric,
        id_inventario_contagem_pallet bigint, volume_contagem_pallet numeric, peso_contagem_pallet numeric,
        data_producao timestamp(0), data_validade timestamp(0), data_producao_contagem_pallet timestamp(0),
        data_validade_contagem_pallet timestamp(0), realizar_contagem_pallet integer,
        realizar_contagem_endereco integer, data_criacao timestamp(0), usuario_criacao varchar(63))
    LANGUAGE sql
    STABLE
AS $$
    WITH contada AS (
        -- the first reading of each box in the count (a box counted on two product lines)
        SELECT DISTINCT ON (ic.id_lote_entrada)
               ic.id_lote_entrada, ic.id_inventario_produto, ip.sequencial_produto, ic.id_endereco_almoxarifado,
               ic.id_pallet, ic.id_inventario_contagem_pallet, ic.numero_contagem
          FROM vorna_pcp.inventario_produto ip
          JOIN vorna_pcp.inventario_contagem ic
            ON ic.id_inventario_produto = ip.id_inventario_produto
           AND ic.numero_contagem = p_numero_contagem
         WHERE ip.id_inventario = p_id_inventario
           AND (p_caixas IS NULL OR ic.id_lote_entrada = ANY (p_caixas))
         ORDER BY ic.id_lote_entrada, ic.id_inventario_contagem
    ), contagem AS (
        SELECT ic.id_lote_entrada, ic.id_inventario_produto, ic.sequencial_produto,
               ic.id_endereco_almoxarifado, ec.id_camara, coalesce(ic.id_pallet, cp.id_pallet) AS id_pallet,
               ic.id_inventario_contagem_pallet, cp.volume, cp.peso, cp.data_producao, cp.data_validade,
               cp.data_criacao, cp.usuario_criacao
          FROM contada ic
          LEFT JOIN vorna_mat.endereco_almoxarifado ec ON ec.id_endereco_almoxarifado = ic.id_endereco_almoxarifado
          LEFT JOIN vorna_pcp.inventario_contagem_pallet cp
            ON cp.id_inventario_contagem_pallet = ic.id_inventario_contagem_pallet
           AND cp.numero_contagem = ic.numero_contagem
    ), estoque AS (
        SELECT le.id_lote_entrada, le.sequencial_produto, le.id_endereco_almoxarifado, ee.id_camara, le.id_pallet,
               le.peso, le.data_producao, le.data_validade
          FROM vorna_pcp.lote_entrada le
          LEFT JOIN vorna_mat.endereco_almoxarifado ee ON ee.id_endereco_almoxarifado = le.id_endereco_almoxarifado
         WHERE le.codigo_almoxarifado = p_almoxarifado
           AND (p_caixas IS NULL OR le.id_lote_entrada = ANY (p_caixas))
           AND le.cancelado = 0
           AND le.expedido = 0
           AND (CASE WHEN p_endereco <> 0
                     THEN le.id_endereco_almoxarifado IN (SELECT ie.id_endereco_almoxarifado
                                                            FROM vorna_pcp.inventario_endereco ie
                                                           WHERE ie.id_inventario = p_id_inventario)
                     ELSE le.sequencial_produto IN (SELECT ip.sequencial_produto
                                                      FROM vorna_pcp.inventario_produto ip
                                                     WHERE ip.id_inventario = p_id_inventario)
                END
                OR le.id_lote_entrada IN (SELECT c.id_lote_entrada FROM contagem c))
    )
    SELECT coalesce(s.id_lote_entrada, c.id_lote_entrada),
           coalesce(c.id_inventario_produto, ip.id_inventario_produto),
           coalesce(s.sequencial_produto, c.sequencial_produto),
           s.id_endereco_almoxarifado, s.id_camara, s.id_pallet,
           CASE WHEN s.id_lote_entrada IS NOT NULL THEN 1 ELSE 0 END::numeric, coalesce(s.peso, 0),
           c.id_endereco_almoxarifado, c.id_camara, c.id_pallet,
           CASE WHEN c.id_lote_entrada IS NOT NULL THEN 1 ELSE 0 END::numeric,
           -- the label of a counted box that is not in stock
           CASE WHEN c.id_lote_entrada IS NULL THEN 0
                ELSE coalesce(s.peso, (SELECT x.peso FROM vorna_pcp.lote_entrada x
                                        WHERE x.id_lote_entrada = c.id_lote_entrada), 0) END,
           c.id_inventario_contagem_pallet, c.volume, c.peso, s.data_producao, s.data_validade,
           c.data_producao, c.data_validade, p_pallet, p_endereco, c.data_criacao, c.usuario_criacao
      FROM estoque s
      FULL JOIN contagem c ON c.id_lote_entrada = s.id_lote_entrada
      LEFT JOIN vorna_pcp.inventario_produto ip
        ON ip.id_inventario = p_id_inventario
       AND ip.sequencial_produto = s.sequencial_produto
$$;

-- One working-table row per box of the inventory and count (linhas_temp_contagem). A box counted
-- at another address than its stock address is flagged for re-addressing unless the user marked it
-- to be updated according to the count; the marks of an earlier generation of the same count are
-- kept, box by box. When nothing the rows are made from changed since the last generation, the
-- rows stay and only the re-addressing flags follow the marks; when boxes were only counted,
-- uncounted, recounted, labelled or their labels changed since, only their rows are looked at.
-- Either way the rows are compared with those the table holds and only the differences are
-- written: a row changed in place, a row added, a row removed.
-- With p_somente_caixas nothing is written unless only some boxes' rows are to be looked at and no
-- label changed (as the readers' counts arrive: the rest is left to the closing screen).
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(numeric, numeric);
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(
    p_id_inventario numeric, p_numero_contagem numeric, p_somente_caixas boolean DEFAULT false)
LANGUAGE plpgsql
SET work_mem = '64MB'
SET jit = off
-- a plan for all boxes and one for a few
SET plan_cache_mode = force_custom_plan
AS $$
DECLARE
    v_id         integer := p_id_inventario::integer;
    v_inventario vorna_pcp.inventario%ROWTYPE;
    v_pallet     integer;
    v_endereco   integer;
    v_contagem   integer := coalesce(p_numero_contagem, 1)::integer;
    v_geracao    vorna_pcp.temp_contagem_geracao%ROWTYPE;
    v_fontes     record;
    v_limite     integer;
    v_caixas     bigint[]; -- the boxes whose rows are looked at; null: all
    v_rotulos    bigint;
    v_novas      bigint[]; -- per source, rows written since the last generation
    v_alteradas  record;   -- counted boxes removed or changed since
    v_almoxarifado integer;
    v_inseridas  bigint := 0;
    v_removidas  bigint := 0;
    v_mudadas    bigint := 0;
BEGIN
    SELECT * INTO v_inventario FROM vorna_pcp.inventario WHERE id_inventario = v_id;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Inventário % não cadastrado.', p_id_inventario;
    END IF;
    SELECT coalesce(o.realizar_contagem_pallet, 0), coalesce(o.realizar_contagem_endereco, 0)
      INTO v_pallet, v_endereco
      FROM vorna_pcp.operacao_inventario o
     WHERE o.codigo_operacao = v_inventario.codigo_operacao;
    v_pallet := coalesce(v_pallet, 0);
    v_endereco := coalesce(v_endereco, 0);
    v_almoxarifado := v_inventario.codigo_almoxarifado;

    -- one generation of a count at a time
    INSERT INTO vorna_pcp.temp_contagem_geracao (id_inventario, numero_contagem)
    VALUES (v_id, v_contagem) ON CONFLICT DO NOTHING;
    SELECT * INTO v_geracao FROM vorna_pcp.temp_contagem_geracao
     WHERE id_inventario = v_id AND numero_contagem = v_contagem FOR UPDATE;

    -- row versions at most as old as the oldest transaction running at the last generation may
    -- not have been seen by it
    IF v_geracao.xmin_leitura IS NOT NULL
       AND pg_snapshot_xmin(pg_current_snapshot())::text::numeric - v_geracao.xmin_leitura::text::numeric
           < 1000000000 THEN
        v_limite := age((v_geracao.xmin_leitura::text::numeric % 4294967296)::text::xid);
    END IF;
    SELECT * INTO v_fontes
      FROM vorna_pcp_pkg_inventario.fontes_temp_contagem(v_id, v_contagem, v_inventario.codigo_almoxarifado,
                                                         v_inventario.codigo_operacao, coalesce(v_limite, -1));
    -- taken now: the rows built below are read after this, so they see those changes
    WITH tomadas AS (
        DELETE FROM vorna_pcp.temp_contagem_caixa_alterada a
         WHERE a.id_inventario = v_id AND a.numero_contagem = v_contagem
        RETURNING a.id_lote_entrada, a.removida
    )
    SELECT coalesce(array_agg(DISTINCT t.id_lote_entrada), '{}') AS caixas,
           count(*) FILTER (WHERE t.removida) AS removidas, count(*) FILTER (WHERE NOT t.removida) AS mudadas,
           coalesce(array_agg(t.id_lote_entrada), '{}') AS notadas, coalesce(array_agg(t.removida), '{}') AS notadas_removidas
      INTO v_alteradas
      FROM tomadas t;
    v_novas := v_fontes.novas;
    IF v_limite IS NOT NULL AND cardinality(v_geracao.linhas_fontes) = cardinality(v_fontes.linhas)
       AND NOT EXISTS (SELECT 1 FROM generate_subscripts(v_fontes.linhas, 1) f
                        WHERE f NOT IN (6, 7, 9)
                          AND (v_fontes.linhas[f] <> v_geracao.linhas_fontes[f] OR v_novas[f] > 0)) THEN
        IF v_fontes.linhas = v_geracao.linhas_fontes AND v_novas[6] = 0 AND v_novas[7] = 0 AND v_novas[9] = 0
           AND cardinality(v_alteradas.caixas) = 0 THEN
            CALL vorna_pcp_pkg_inventario.acerta_reenderecar(v_id, v_contagem);
            RETURN;
        END IF;
        -- boxes counted, uncounted, recounted or labelled since: only their rows (the counted rows
        -- add up to what was noted and written since)
        IF v_fontes.linhas[6] - v_geracao.linhas_fontes[6]
               = v_novas[6] - v_alteradas.mudadas - v_alteradas.removidas THEN
            IF v_fontes.linhas[7] - v_geracao.linhas_fontes[7] = v_novas[7]
               AND v_fontes.linhas[9] = v_geracao.linhas_fontes[9] AND v_novas[9] = 0 THEN
                -- no label changed, left the warehouse or was removed
                v_caixas := v_fontes.caixas_novas || v_alteradas.caixas;
            ELSIF NOT p_somente_caixas THEN
                -- labels changed too: the new versions of the warehouse's are among the new boxes;
                -- the boxes whose label is no longer in the warehouse and the counted boxes without
                -- stock (their labels may be anywhere) are taken from the table's rows
                v_caixas := v_fontes.caixas_novas || v_alteradas.caixas
                            || ARRAY(SELECT t.id_lote_entrada
                                       FROM vorna_pcp.temp_contagem_endereco_pallet t
                                      WHERE t.id_inventario = v_id
                                        AND t.numero_contagem = v_contagem
                                        AND NOT EXISTS (SELECT 1 FROM vorna_pcp.lote_entrada le
                                                         WHERE le.id_lote_entrada = t.id_lote_entrada
                                                           AND le.codigo_almoxarifado = v_almoxarifado))
                            || ARRAY(SELECT t.id_lote_entrada
                                       FROM vorna_pcp.temp_contagem_endereco_pallet t
                                      WHERE t.id_inventario = v_id
                                        AND t.numero_contagem = v_contagem
                                        AND t.volume_estoque = 0);
                IF cardinality(v_caixas) > 20000 THEN
                    -- so many boxes are cheaper to look at all at once
                    v_caixas := NULL;
                END IF;
            END IF;
        END IF;
    END IF;
    IF v_caixas IS NULL AND p_somente_caixas THEN
        -- the changes taken above are given back for the whole rebuild
        INSERT INTO vorna_pcp.temp_contagem_caixa_alterada (id_inventario, numero_contagem, id_lote_entrada, removida)
        SELECT v_id, v_contagem, c.caixa, c.removida
          FROM unnest(v_alteradas.notadas, v_alteradas.notadas_removidas) AS c(caixa, removida);
        RETURN;
    END IF;

    IF v_caixas IS NULL AND NOT EXISTS (SELECT 1 FROM vorna_pcp.temp_contagem_endereco_pallet t
                                         WHERE t.id_inventario = v_id AND t.numero_contagem = v_contagem) THEN
        -- the count's first generation: every row is new, none has a mark
        INSERT INTO vorna_pcp.temp_contagem_endereco_pallet (
            id_inventario, numero_contagem, id_lote_entrada, id_inventario_produto, sequencial_produto,
            codigo_almoxarifado, id_end_almoxarifado_estoque, id_camara_estoque, id_pallet_estoque, volume_estoque,
            peso_estoque, id_end_almoxarifado_contagem, id_camara_contagem, id_pallet_contagem, volume_contagem,
            peso_contagem, id_inventario_contagem_pallet, volume_contagem_pallet, peso_contagem_pallet,
            data_producao, data_validade, data_producao_contagem_pallet, data_validade_contagem_pallet,
            realizar_contagem_pallet, realizar_contagem_endereco, reenderecar, atualizar_conforme_contagem,
            data_criacao, usuario_criacao)
        SELECT v_id, v_contagem, n.id_lote_entrada, n.id_inventario_produto, n.sequencial_produto,
               v_almoxarifado, n.id_end_almoxarifado_estoque, n.id_camara_estoque, n.id_pallet_estoque,
               n.volume_estoque, n.peso_estoque, n.id_end_almoxarifado_contagem, n.id_camara_contagem,
               n.id_pallet_contagem, n.volume_contagem, n.peso_contagem, n.id_inventario_contagem_pallet,
               n.volume_contagem_pallet, n.peso_contagem_pallet, n.data_producao, n.data_validade,
               n.data_producao_contagem_pallet, n.data_validade_contagem_pallet, n.realizar_contagem_pallet,
               n.realizar_contagem_endereco,
               CASE WHEN n.id_end_almoxarifado_estoque <> n.id_end_almoxarifado_contagem THEN 1 ELSE 0 END, 0,
               n.data_criacao, n.usuario_criacao
          FROM vorna_pcp_pkg_inventario.linhas_temp_contagem(v_id, v_contagem, v_almoxarifado, v_pallet,
                                                             v_endereco, NULL) n;
        GET DIAGNOSTICS v_inseridas = ROW_COUNT;
    ELSE
        -- each box's new row beside the row the table holds (the mark stays with the box), where
        -- they differ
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
    END IF;

    IF v_caixas IS NOT NULL THEN
        CALL vorna_pcp_pkg_inventario.acerta_reenderecar(v_id, v_contagem);
    ELSIF v_inseridas + v_removidas >= 1000 OR v_geracao.xmin_leitura IS NULL THEN
        -- statistics of the new rows, for the screens' plans and the next box-by-box rebuild
        CALL vorna_pcp_pkg_inventario.analisa_temp_contagem();
    END IF;
    -- the sources as read before the rows (a change in between regenerates next time); the labels
    -- of counted boxes without stock are those of the new rows
    SELECT count(*)
      INTO v_rotulos
      FROM vorna_pcp.temp_contagem_endereco_pallet t
      JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = t.id_lote_entrada
     WHERE t.id_inventario = v_id
       AND t.numero_contagem = v_contagem
       AND t.volume_estoque = 0;
    v_fontes.linhas[9] := v_rotulos;
    UPDATE vorna_pcp.temp_contagem_geracao
       SET xmin_leitura = v_fontes.xmin_atual, linhas_fontes = v_fontes.linhas
     WHERE id_inventario = v_id AND numero_contagem = v_contagem;
END
$$;

-- A released count's working table is generated as the release is committed (count 1 when the
-- inventory starts, the next one when the closing releases it), so the closing finds it made.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.gera_contagem_liberada()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM vorna_pcp.controle_contagem_inventario c
                WHERE c.id_controle_contagem_inventari = NEW.id_controle_contagem_inventari
                  AND c.numero_contagem_liberada = NEW.numero_contagem_liberada)
       AND EXISTS (SELECT 1 FROM vorna_pcp.inventario i WHERE i.id_inventario = NEW.id_inventario AND i.situacao = 1) THEN
        CALL vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(NEW.id_inventario, NEW.numero_contagem_liberada);
    END IF;
    RETURN NULL;
END
$$;

DROP TRIGGER IF EXISTS tg_controle_contagem_gera ON vorna_pcp.controle_contagem_inventario;
CREATE CONSTRAINT TRIGGER tg_controle_contagem_gera
    AFTER INSERT OR UPDATE ON vorna_pcp.controle_contagem_inventario
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION vorna_pcp_pkg_inventario.gera_contagem_liberada();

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

CREATE OR REPLACE TRIGGER tg_inventario_contagem_contada
    AFTER INSERT ON vorna_pcp.inventario_contagem
    REFERENCING NEW TABLE AS novas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.atualiza_contagem_contada();

-- The divergent positions of a count over all chambers, for the closing's finalization: the rows
-- of the working table grouped by stock and counted position (the counted one only at count 1
-- of an operation by pallet), and those whose weight, volume or position differ. The groups fit
-- in memory: they are hashed, never sorted.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.divergencias_contagem(
    p_id_inventario integer, p_numero_contagem integer)
    RETURNS TABLE (
        id_end_almoxarifado_estoque integer, id_camara_estoque integer, id_pallet_estoque bigint,
        id_end_almoxarifado_contagem integer, id_camara_contagem integer, id_pallet_contagem bigint,
        diferenca text)
    LANGUAGE sql
    STABLE
    SET work_mem = '64MB'
    SET enable_sort = off
    SET jit = off
AS $$
    select l.id_end_almoxarifado_estoque, l.id_camara_estoque, l.id_pallet_estoque,
           l.id_end_almoxarifado_contagem, l.id_camara_contagem, l.id_pallet_contagem,
           case when l.id_end_almoxarifado_estoque <> l.id_end_almoxarifado_contagem
           or l.peso_estoque <> l.peso_contagem
           or l.volume_estoque <> l.volume_contagem
           or l.id_camara_estoque <> l.id_camara_contagem
           or l.id_pallet_estoque <> l.id_pallet_contagem
         then 'S' else 'N' end diferenca
      from (select r.id_end_almoxarifado_estoque, r.id_camara_estoque, r.id_pallet_estoque,
                   r.id_end_almoxarifado_contagem, r.id_camara_contagem, r.id_pallet_contagem,
                   sum(coalesce(r.volume_estoque, 0)) volume_estoque,
                   sum(coalesce(r.peso_estoque, 0)) peso_estoque,
                   case when r.volume_contagem_pallet > 0 then r.volume_contagem_pallet
                        else sum(coalesce(r.volume_contagem, 0)) end volume_contagem,
                   case when r.peso_contagem_pallet > 0 then r.peso_contagem_pallet
                        else sum(coalesce(r.peso_contagem, 0)) end peso_contagem
              from (select case when cep.realizar_contagem_endereco = 1
                                then cep.id_end_almoxarifado_estoque end id_end_almoxarifado_estoque,
                           case when cep.realizar_contagem_endereco = 1
                                then cep.id_camara_estoque end id_camara_estoque,
                           case when cep.realizar_contagem_endereco = 1
                                then cep.id_pallet_estoque end id_pallet_estoque,
                           case when cep.realizar_contagem_pallet = 1 and cep.numero_contagem = 1
                                then cep.id_end_almoxarifado_contagem end id_end_almoxarifado_contagem,
                           case when cep.realizar_contagem_pallet = 1 and cep.numero_contagem = 1
                                then cep.id_camara_contagem end id_camara_contagem,
                           case when cep.realizar_contagem_pallet = 1 and cep.numero_contagem = 1
                                then cep.id_pallet_contagem end id_pallet_contagem,
                           case when cep.numero_contagem = 1
                                then coalesce(cep.volume_contagem_pallet, 0) else 0 end volume_contagem_pallet,
                           case when cep.numero_contagem = 1
                                then coalesce(cep.peso_contagem_pallet, 0) else 0 end peso_contagem_pallet,
                           cep.volume_estoque, cep.peso_estoque, cep.volume_contagem, cep.peso_contagem
                      from vorna_pcp.temp_contagem_endereco_pallet cep
                     where cep.id_inventario = p_id_inventario
       and (cep.numero_contagem = p_numero_contagem
            or (p_numero_contagem = 0 and cep.numero_contagem is not null))
                   ) r
             group by r.id_end_almoxarifado_estoque, r.id_camara_estoque, r.id_pallet_estoque,
                      r.id_end_almoxarifado_contagem, r.id_camara_contagem, r.id_pallet_contagem,
                      r.volume_contagem_pallet, r.peso_contagem_pallet
           ) l
      left join vorna_mat.endereco_almoxarifado ee
        on ee.id_endereco_almoxarifado = l.id_end_almoxarifado_estoque
     where l.peso_estoque + l.peso_contagem > 0
       and case when l.id_end_almoxarifado_estoque <> l.id_end_almoxarifado_contagem
           or l.peso_estoque <> l.peso_contagem
           or l.volume_estoque <> l.volume_contagem
           or l.id_camara_estoque <> l.id_camara_contagem
           or l.id_pallet_estoque <> l.id_pallet_contagem
         then 'S' else 'N' end = 'S'
$$;

COMMIT;
