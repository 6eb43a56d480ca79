-- Deploy vorna-inventario:fechamento_produto to pg
-- Product closing: the working table of one inventory and count, the product lines handed to the
-- finalization, and the box moves a finalization makes according to the closing marks.

BEGIN;
SET LOCAL client_min_messages = warning;

-- Working table of the product closing: one row per box in stock or counted, per inventory and count.
CREATE UNLOGGED TABLE IF NOT EXISTS vorna_pcp.temp_contagem_endereco_pallet (
    id_inventario                 integer NOT NULL,
    numero_contagem               integer,
    id_lote_entrada               bigint,
    id_inventario_produto         integer,
    sequencial_produto            integer,
    codigo_almoxarifado           integer,
    id_end_almoxarifado_estoque   integer,
    id_camara_estoque             integer,
    id_pallet_estoque             bigint,
    volume_estoque                numeric,
    peso_estoque                  numeric,
    id_end_almoxarifado_contagem  integer,
    id_camara_contagem            integer,
    id_pallet_contagem            bigint,
    volume_contagem               numeric,
    peso_contagem                 numeric,
    id_inventario_contagem_pallet bigint,
    volume_contagem_pallet        numeric,
    peso_contagem_pallet          numeric,
    data_producao                 timestamp(0),
    data_validade                 timestamp(0),
    data_producao_contagem_pallet timestamp(0),
    data_validade_contagem_pallet timestamp(0),
    realizar_contagem_pallet      integer,
    realizar_contagem_endereco    integer,
    reenderecar                   integer DEFAULT 0,
    atualizar_conforme_contagem   integer DEFAULT 0,
    data_criacao                  timestamp(0),
    usuario_criacao               varchar(63)
);
-- Rebuilt on every look at a count: nothing in it needs to survive a crash.
ALTER TABLE vorna_pcp.temp_contagem_endereco_pallet SET UNLOGGED;
-- The screens look a count up by the numeric key they are given, a chamber at a time.
CREATE INDEX IF NOT EXISTS ix_temp_contagem_inventario_camara
    ON vorna_pcp.temp_contagem_endereco_pallet ((id_inventario::numeric), (id_camara_estoque::numeric));
CREATE INDEX IF NOT EXISTS ix_inventario_contagem_contagem
    ON vorna_pcp.inventario_contagem (id_inventario_produto, numero_contagem);

-- When each count's working table was last generated: the oldest transaction still running when
-- its sources were read and how many rows each source had. Cleared with the working table.
CREATE UNLOGGED TABLE IF NOT EXISTS vorna_pcp.temp_contagem_geracao (
    id_inventario   integer  NOT NULL,
    numero_contagem integer  NOT NULL,
    xmin_leitura    xid8,
    linhas_fontes   bigint[] NOT NULL DEFAULT '{}',
    CONSTRAINT pk_temp_contagem_geracao PRIMARY KEY (id_inventario, numero_contagem)
);
-- Rough statistics of the key columns are enough: each rebuild samples few rows.
ALTER TABLE vorna_pcp.temp_contagem_endereco_pallet
    ALTER COLUMN id_inventario SET STATISTICS 10,
    ALTER COLUMN numero_contagem SET STATISTICS 10,
    ALTER COLUMN id_lote_entrada SET STATISTICS 10,
    ALTER COLUMN id_camara_estoque SET STATISTICS 10;
-- A count's rows, and a box's row within them.
CREATE INDEX IF NOT EXISTS ix_temp_contagem_caixa
    ON vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, id_lote_entrada);
-- Superseded by the index above (databases of an earlier layout have it).
DROP INDEX IF EXISTS vorna_pcp.ix_temp_contagem_endereco_pallet;
-- Boxes counted without stock (their label weight comes from the box) and boxes counted at another
-- address than their stock: few rows, looked up on every regeneration.
CREATE INDEX IF NOT EXISTS ix_temp_contagem_sem_estoque
    ON vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem)
    WHERE volume_estoque = 0;
CREATE INDEX IF NOT EXISTS ix_temp_contagem_outro_endereco
    ON vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem)
    WHERE id_end_almoxarifado_estoque <> id_end_almoxarifado_contagem;

-- Boxes whose counted row was removed or changed: a deletion leaves no row version to find it by,
-- so the counted boxes' writes note them here for the next generation of their count (which
-- takes them). Lost with the working table on a crash.
CREATE UNLOGGED TABLE IF NOT EXISTS vorna_pcp.temp_contagem_caixa_alterada (
    id_inventario   integer NOT NULL,
    numero_contagem integer NOT NULL,
    id_lote_entrada bigint  NOT NULL,
    removida        boolean NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_temp_contagem_caixa_alterada
    ON vorna_pcp.temp_contagem_caixa_alterada (id_inventario, numero_contagem);

CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.anota_contagem_alterada()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        -- nothing says which boxes went: every count is rebuilt whole
        UPDATE vorna_pcp.temp_contagem_geracao SET xmin_leitura = NULL WHERE xmin_leitura IS NOT NULL;
        RETURN NULL;
    END IF;
    INSERT INTO vorna_pcp.temp_contagem_caixa_alterada (id_inventario, numero_contagem, id_lote_entrada, removida)
    SELECT ip.id_inventario, a.numero_contagem, a.id_lote_entrada, TG_OP = 'DELETE'
      FROM antigas a
      JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = a.id_inventario_produto
     WHERE a.numero_contagem IS NOT NULL
       AND a.id_lote_entrada IS NOT NULL;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER tg_inventario_contagem_alterada_update
    AFTER UPDATE ON vorna_pcp.inventario_contagem
    REFERENCING OLD TABLE AS antigas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.anota_contagem_alterada();
CREATE OR REPLACE TRIGGER tg_inventario_contagem_alterada_delete
    AFTER DELETE ON vorna_pcp.inventario_contagem
    REFERENCING OLD TABLE AS antigas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.anota_contagem_alterada();
CREATE OR REPLACE TRIGGER tg_inventario_contagem_alterada_truncate
    AFTER TRUNCATE ON vorna_pcp.inventario_contagem
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.anota_contagem_alterada();

-- Row counts of everything the working table of a count is made from (numbered 1-9 below), how
-- many of those rows were written at most `p_limite` transactions ago, and the boxes of such rows
-- among the counted boxes (6) and the warehouse's boxes (7). Every insert or update writes a row
-- version with the id of its transaction, so equal counts and no such rows mean the sources are
-- as they were read by a generation whose oldest running transaction is that old.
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
           pg_snapshot_xmin(pg_current_snapshot())
      INTO linhas, novas, caixas_novas, xmin_atual
      FROM fontes f;
END
$$;

-- The re-addressing flags of a count's working table as a generation would set them: boxes
-- counted at another address than their stock address, unless marked to follow the count.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.acerta_reenderecar(
    p_id_inventario integer, p_numero_contagem integer)
LANGUAGE sql
-- few rows differ in address: the partial index finds them (the planner cannot tell how few)
SET enable_seqscan = off
AS $$
    UPDATE vorna_pcp.temp_contagem_endereco_pallet t
       SET reenderecar = CASE WHEN coalesce(t.atualizar_conforme_contagem, 0) = 0 THEN 1 ELSE 0 END
     WHERE t.id_inventario = p_id_inventario
       AND t.numero_contagem = p_numero_contagem
       AND t.id_end_almoxarifado_estoque <> t.id_end_almoxarifado_contagem
       AND t.reenderecar IS DISTINCT FROM
           CASE WHEN coalesce(t.atualizar_conforme_contagem, 0) = 0 THEN 1 ELSE 0 END;
$$;

-- Statistics of the working table's keys. Only the table's owner may gather them, and the screens'
-- users are not: this routine runs as its owner and takes no input.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.analisa_temp_contagem()
LANGUAGE sql
SECURITY DEFINER
SET search_path = pg_catalog
AS $$
    ANALYZE vorna_pcp.temp_contagem_endereco_pallet (id_inventario, numero_contagem, id_lote_entrada,
                                                     id_camara_estoque);
$$;

-- One working-table row per box of the inventory and count: every box in stock within the
-- inventory (at its address lines when the operation counts by address, else of its product
-- lines) and every box counted in that count, with its stock position beside its counted one.
-- A box counted at another address than its stock address is flagged for re-addressing unless
-- the user marked it to be updated according to the count. The user's marks of an earlier
-- generation of the same count are kept, box by box. When nothing the rows are made from changed
-- since the last generation, the rows stay and only the re-addressing flags follow the marks; when
-- boxes were only counted, uncounted, recounted or labelled since, only their rows are rebuilt.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(
    p_id_inventario numeric, p_numero_contagem numeric)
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
    v_caixas     bigint[]; -- the boxes whose rows are rebuilt; null: all
    v_alteradas  record;   -- counted boxes removed or changed since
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
           count(*) FILTER (WHERE t.removida) AS removidas, count(*) FILTER (WHERE NOT t.removida) AS mudadas
      INTO v_alteradas
      FROM tomadas t;
    IF v_limite IS NOT NULL AND cardinality(v_geracao.linhas_fontes) = cardinality(v_fontes.linhas)
       AND NOT EXISTS (SELECT 1 FROM generate_subscripts(v_fontes.linhas, 1) f
                        WHERE f NOT IN (6, 7)
                          AND (v_fontes.linhas[f] <> v_geracao.linhas_fontes[f] OR v_fontes.novas[f] > 0)) THEN
        IF v_fontes.linhas = v_geracao.linhas_fontes AND v_fontes.novas[6] = 0 AND v_fontes.novas[7] = 0
           AND cardinality(v_alteradas.caixas) = 0 THEN
            CALL vorna_pcp_pkg_inventario.acerta_reenderecar(v_id, v_contagem);
            RETURN;
        END IF;
        -- boxes counted, uncounted, recounted or labelled since, and no label changed or removed:
        -- only their rows (the counted rows add up to what was noted and written since)
        IF v_fontes.linhas[6] - v_geracao.linhas_fontes[6]
               = v_fontes.novas[6] - v_alteradas.mudadas - v_alteradas.removidas
           AND v_fontes.linhas[7] - v_geracao.linhas_fontes[7] = v_fontes.novas[7] THEN
            v_caixas := v_fontes.caixas_novas || v_alteradas.caixas;
        END IF;
    END IF;

    WITH antigas AS (
        DELETE FROM vorna_pcp.temp_contagem_endereco_pallet t
         WHERE t.id_inventario = v_id
           AND t.numero_contagem = v_contagem
           AND (v_caixas IS NULL OR t.id_lote_entrada = ANY (v_caixas))
        RETURNING t.id_lote_entrada, t.atualizar_conforme_contagem
    ), marcas AS (
        SELECT DISTINCT id_lote_entrada, 1 AS atualizar
          FROM antigas
         WHERE atualizar_conforme_contagem = 1
    ), contagem AS (
        SELECT DISTINCT ON (ic.id_lote_entrada)
               ic.id_lote_entrada, ic.id_inventario_produto, ip.sequencial_produto,
               ic.id_endereco_almoxarifado, ec.id_camara, coalesce(ic.id_pallet, cp.id_pallet) AS id_pallet,
               ic.id_inventario_contagem_pallet, cp.volume, cp.peso, cp.data_producao, cp.data_validade,
               cp.data_criacao, cp.usuario_criacao
          FROM vorna_pcp.inventario_produto ip
          JOIN vorna_pcp.inventario_contagem ic
            ON ic.id_inventario_produto = ip.id_inventario_produto
           AND ic.numero_contagem = v_contagem
          LEFT JOIN vorna_mat.endereco_almoxarifado ec ON ec.id_endereco_almoxarifado = ic.id_endereco_almoxarifado
          LEFT JOIN vorna_pcp.inventario_contagem_pallet cp
            ON cp.id_inventario_contagem_pallet = ic.id_inventario_contagem_pallet
           AND cp.numero_contagem = ic.numero_contagem
         WHERE ip.id_inventario = v_id
           AND (v_caixas IS NULL OR ic.id_lote_entrada = ANY (v_caixas))
         ORDER BY ic.id_lote_entrada, ic.id_inventario_contagem
    ), estoque AS (
        SELECT le.id_lote_entrada, le.sequencial_produto, le.id_endereco_almoxarifado, ee.id_camara, le.id_pallet,
               le.peso, le.data_producao, le.data_validade
          FROM vorna_pcp.lote_entrada le
          LEFT JOIN vorna_mat.endereco_almoxarifado ee ON ee.id_endereco_almoxarifado = le.id_endereco_almoxarifado
         WHERE le.codigo_almoxarifado = v_inventario.codigo_almoxarifado
           AND (v_caixas IS NULL OR le.id_lote_entrada = ANY (v_caixas))
           AND le.cancelado = 0
           AND le.expedido = 0
           AND (CASE WHEN v_endereco <> 0
                     THEN le.id_endereco_almoxarifado IN (SELECT ie.id_endereco_almoxarifado
                                                            FROM vorna_pcp.inventario_endereco ie
                                                           WHERE ie.id_inventario = v_id)
                     ELSE le.sequencial_produto IN (SELECT ip.sequencial_produto
                                                      FROM vorna_pcp.inventario_produto ip
                                                     WHERE ip.id_inventario = v_id)
                END
                OR le.id_lote_entrada IN (SELECT c.id_lote_entrada FROM contagem c))
    )
    INSERT INTO vorna_pcp.temp_contagem_endereco_pallet (
        id_inventario, numero_contagem, id_lote_entrada, id_inventario_produto, sequencial_produto,
        codigo_almoxarifado, id_end_almoxarifado_estoque, id_camara_estoque, id_pallet_estoque, volume_estoque,
        peso_estoque, id_end_almoxarifado_contagem, id_camara_contagem, id_pallet_contagem, volume_contagem,
        peso_contagem, id_inventario_contagem_pallet, volume_contagem_pallet, peso_contagem_pallet, data_producao,
        data_validade, data_producao_contagem_pallet, data_validade_contagem_pallet, realizar_contagem_pallet,
        realizar_contagem_endereco, reenderecar, atualizar_conforme_contagem, data_criacao, usuario_criacao)
    SELECT v_id, v_contagem, coalesce(s.id_lote_entrada, c.id_lote_entrada),
           coalesce(c.id_inventario_produto, ip.id_inventario_produto),
           coalesce(s.sequencial_produto, c.sequencial_produto), v_inventario.codigo_almoxarifado,
           s.id_endereco_almoxarifado, s.id_camara, s.id_pallet,
           CASE WHEN s.id_lote_entrada IS NOT NULL THEN 1 ELSE 0 END, coalesce(s.peso, 0),
           c.id_endereco_almoxarifado, c.id_camara, c.id_pallet,
           CASE WHEN c.id_lote_entrada IS NOT NULL THEN 1 ELSE 0 END,
           -- the label of a counted box that is not in stock
           CASE WHEN c.id_lote_entrada IS NULL THEN 0
                ELSE coalesce(s.peso, (SELECT x.peso FROM vorna_pcp.lote_entrada x
                                        WHERE x.id_lote_entrada = c.id_lote_entrada), 0) END,
           c.id_inventario_contagem_pallet, c.volume, c.peso, s.data_producao, s.data_validade,
           c.data_producao, c.data_validade, v_pallet, v_endereco,
           CASE WHEN s.id_endereco_almoxarifado <> c.id_endereco_almoxarifado
                 AND coalesce(m.atualizar, 0) = 0 THEN 1 ELSE 0 END,
           coalesce(m.atualizar, 0), c.data_criacao, c.usuario_criacao
      FROM estoque s
      FULL JOIN contagem c ON c.id_lote_entrada = s.id_lote_entrada
      LEFT JOIN vorna_pcp.inventario_produto ip
        ON ip.id_inventario = v_id
       AND ip.sequencial_produto = s.sequencial_produto
      LEFT JOIN marcas m ON m.id_lote_entrada = coalesce(s.id_lote_entrada, c.id_lote_entrada)
     -- a chamber's rows side by side: the screen reads one chamber at a time
     ORDER BY s.id_camara;

    IF v_caixas IS NOT NULL THEN
        CALL vorna_pcp_pkg_inventario.acerta_reenderecar(v_id, v_contagem);
    ELSE
        -- statistics of the new rows, for the screens' plans and the next box-by-box rebuild
        CALL vorna_pcp_pkg_inventario.analisa_temp_contagem();
    END IF;
    -- the sources as read before the rows (a change in between regenerates next time); the labels
    -- of counted boxes without stock are those of the new rows
    v_fontes.linhas[9] := (SELECT count(*)
                             FROM vorna_pcp.temp_contagem_endereco_pallet t
                             JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = t.id_lote_entrada
                            WHERE t.id_inventario = v_id
                              AND t.numero_contagem = v_contagem
                              AND t.volume_estoque = 0);
    UPDATE vorna_pcp.temp_contagem_geracao
       SET xmin_leitura = v_fontes.xmin_atual, linhas_fontes = v_fontes.linhas
     WHERE id_inventario = v_id AND numero_contagem = v_contagem;
END
$$;

-- The product lines the finalization works on: every product of the working table and every
-- product in stock at the inventory's address lines gets a line. Running it again adds nothing.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(id_inventario numeric)
LANGUAGE plpgsql AS $$
DECLARE
    p_id ALIAS FOR id_inventario;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario i WHERE i.id_inventario = p_id) THEN
        RAISE EXCEPTION 'Inventário % não cadastrado.', p_id;
    END IF;
    INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar)
    SELECT nextval('vorna_pcp.sq_inventario_produto'), p_id, n.sequencial_produto, 0
      FROM (SELECT t.sequencial_produto
              FROM vorna_pcp.temp_contagem_endereco_pallet t
             WHERE t.id_inventario = p_id
               AND t.sequencial_produto IS NOT NULL
            UNION
            SELECT le.sequencial_produto
              FROM vorna_pcp.inventario i
              JOIN vorna_pcp.inventario_endereco ie ON ie.id_inventario = i.id_inventario
              JOIN vorna_pcp.lote_entrada le
                ON le.codigo_almoxarifado = i.codigo_almoxarifado
               AND le.id_endereco_almoxarifado = ie.id_endereco_almoxarifado
             WHERE i.id_inventario = p_id
               AND le.cancelado = 0
               AND le.expedido = 0) n
     WHERE NOT EXISTS (SELECT 1
                         FROM vorna_pcp.inventario_produto ip
                        WHERE ip.id_inventario = p_id
                          AND ip.sequencial_produto = n.sequencial_produto)
     ORDER BY n.sequencial_produto
    ON CONFLICT DO NOTHING;
END
$$;

COMMIT;
