-- Deploy vorna-inventario:ciclo_inventario to pg
-- Life cycle of an inventory: stock adjustment of a finalization and its undo, address blocks,
-- release of further counts, and the counting routines of the handheld readers (used by
-- vorna-coleta). None of these routines commits: they go with the caller's transaction, and they
-- lock the inventory row they work on.

BEGIN;
SET LOCAL client_min_messages = warning;

-- The checks this change adds (end of the script) over rows written before them. A reading with
-- quantity 0 (the column's default then) is a reading without quantity: it gets what a reading
-- without quantity gets now (the box's quantity, or 1). Rows that cannot be converted stop the
-- change before anything is written, named by their ids.
DO $$
DECLARE
    v_erros text[] := '{}';
    v_ids   text;
BEGIN
    SELECT string_agg(id::text, ', ' ORDER BY id) FILTER (WHERE n <= 100)
           || CASE WHEN count(*) > 100 THEN format(' e mais %s', count(*) - 100) ELSE '' END INTO v_ids
      FROM (SELECT id_inventario_codbar AS id, row_number() OVER (ORDER BY id_inventario_codbar) AS n
              FROM vorna_pcp.inventario_codbar
             WHERE NOT (peso >= 0 AND peso < 1000000)
                OR (quantidade <> 0 AND NOT (quantidade > 0 AND quantidade < 1000000))) t;
    IF v_ids IS NOT NULL THEN
        v_erros := v_erros || ('leituras (vorna_pcp.inventario_codbar, peso a partir de 0 e abaixo de 1000000, quantidade acima de 0 e abaixo de 1000000) '
                               || 'id_inventario_codbar ' || v_ids);
    END IF;
    SELECT string_agg(id::text, ', ' ORDER BY id) FILTER (WHERE n <= 100)
           || CASE WHEN count(*) > 100 THEN format(' e mais %s', count(*) - 100) ELSE '' END INTO v_ids
      FROM (SELECT id_inventario_contagem_pallet AS id, row_number() OVER (ORDER BY id_inventario_contagem_pallet) AS n
              FROM vorna_pcp.inventario_contagem_pallet
             WHERE NOT (peso >= 0 AND peso < 1000000)
                OR (volume <> 0 AND NOT (volume > 0 AND volume < 1000000 AND volume = trunc(volume)))) t;
    IF v_ids IS NOT NULL THEN
        v_erros := v_erros || ('pallets contados (vorna_pcp.inventario_contagem_pallet, volume inteiro acima de 0 e abaixo de 1000000, '
                               || 'peso a partir de 0 e abaixo de 1000000) id_inventario_contagem_pallet ' || v_ids);
    END IF;
    IF to_regclass('vorna_pcp.inventario_movimento_lote') IS NOT NULL
       AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass('vorna_pcp.inventario_movimento_lote')
                                                AND attname = 'origem' AND NOT attisdropped) THEN
        EXECUTE $q$SELECT string_agg(id::text, ', ' ORDER BY id) FILTER (WHERE n <= 100)
                          || CASE WHEN count(*) > 100 THEN format(' e mais %s', count(*) - 100) ELSE '' END
                     FROM (SELECT id_inventario_movimento_lote AS id,
                                  row_number() OVER (ORDER BY id_inventario_movimento_lote) AS n
                             FROM vorna_pcp.inventario_movimento_lote WHERE NOT (origem IN ('F', 'L'))) t$q$ INTO v_ids;
        IF v_ids IS NOT NULL THEN
            v_erros := v_erros || ('movimentos de caixas (vorna_pcp.inventario_movimento_lote, origem F ou L) '
                                   || 'id_inventario_movimento_lote ' || v_ids);
        END IF;
    END IF;
    IF cardinality(v_erros) > 0 THEN
        RAISE EXCEPTION 'Há registros fora das regras do módulo de inventário; nada foi alterado. Corrija-os e implante de novo: %.',
            array_to_string(v_erros, '; ');
    END IF;

    UPDATE vorna_pcp.inventario_codbar c
       SET quantidade = coalesce((SELECT le.quantidade FROM vorna_pcp.lote_entrada le
                                   WHERE c.codbar ~ '^2[0-9]{12}$' AND le.id_lote_entrada = substr(c.codbar, 2)::bigint
                                     AND le.quantidade > 0 AND le.quantidade < 1000000), 1)
     WHERE c.quantidade = 0;
END
$$;

CREATE SCHEMA IF NOT EXISTS vorna_pcp_pkg_coleta;

-- Boxes moved by a finalization (address and pallet before and after), so that its undo can move
-- them back.
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_movimento_lote (
    id_inventario_movimento_lote bigint       NOT NULL,
    id_inventario                integer      NOT NULL,
    numero_contagem              integer      NOT NULL,
    id_lote_entrada              bigint       NOT NULL,
    id_endereco_anterior         integer,
    id_pallet_anterior           bigint,
    id_endereco_novo             integer,
    id_pallet_novo               bigint,
    data_movimento               timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario                      varchar(63)  NOT NULL DEFAULT upper(session_user),
    CONSTRAINT pk_inventario_movimento_lote PRIMARY KEY (id_inventario_movimento_lote),
    CONSTRAINT fk_inventario_movimento_lote_inv FOREIGN KEY (id_inventario) REFERENCES vorna_pcp.inventario,
    CONSTRAINT fk_inventario_movimento_lote_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorna_pcp.lote_entrada
);
CREATE INDEX IF NOT EXISTS ix_inventario_movimento_lote_inv ON vorna_pcp.inventario_movimento_lote (id_inventario);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario_movimento_lote;
-- Who moved the box: 'F' the finalization, 'L' the release of the next count (the re-addressing
-- the user confirmed), which a new finalization keeps and only the undo moves back.
ALTER TABLE vorna_pcp.inventario_movimento_lote
    ADD COLUMN IF NOT EXISTS origem varchar(1) NOT NULL DEFAULT 'F';
ALTER TABLE vorna_pcp.inventario_movimento_lote
    DROP CONSTRAINT IF EXISTS ck_inventario_movimento_lote_origem,
    ADD CONSTRAINT ck_inventario_movimento_lote_origem CHECK (origem IN ('F', 'L'));

-- ---------------------------------------------------------------------------------------------
-- Stock balances
-- ---------------------------------------------------------------------------------------------

-- Balance of one product in one warehouse up to (not including) p_limite, NULL meaning now: the
-- boxes labelled before it, not cancelled and not shipped by then (one unit per box when the
-- product's apuracao_quantidade_expedida is 0), plus the stock postings dated before it. The same
-- rule as carrega_registros_est06.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.saldo_estoque(
    p_codigo_almoxarifado numeric, p_sequencial_produto numeric, p_limite timestamp DEFAULT NULL)
    RETURNS TABLE (quantidade numeric, peso numeric)
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce(sum(m.quantidade), 0), coalesce(sum(m.peso), 0)
      FROM (SELECT CASE WHEN p.apuracao_quantidade_expedida = 0 THEN 1 ELSE le.quantidade END AS quantidade, le.peso
              FROM vorna_pcp.lote_entrada le
              JOIN vorna_ven.produto p ON p.sequencial_produto = le.sequencial_produto
             WHERE le.codigo_almoxarifado = p_codigo_almoxarifado
               AND le.sequencial_produto = p_sequencial_produto
               AND le.cancelado = 0
               AND (p_limite IS NULL OR le.data_etiqueta < p_limite)
               AND (le.expedido = 0 OR (p_limite IS NOT NULL AND le.data_expedicao >= p_limite))
            UNION ALL
            SELECT l.quantidade, l.peso
              FROM vorna_pcp.lancamento_estoque l
             WHERE l.codigo_almoxarifado = p_codigo_almoxarifado
               AND l.sequencial_produto = p_sequencial_produto
               AND (p_limite IS NULL OR l.data_lancamento < p_limite)) m
$$;

-- ---------------------------------------------------------------------------------------------
-- vorna_pcp_pkg_inventario: finalization, undo, address blocks
-- ---------------------------------------------------------------------------------------------

-- Locks and returns inventory p_id; raises when it does not exist.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.inventario_bloqueado(p_id numeric)
    RETURNS vorna_pcp.inventario
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv vorna_pcp.inventario;
BEGIN
    SELECT * INTO v_inv FROM vorna_pcp.inventario i WHERE i.id_inventario = p_id FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Inventário % não cadastrado.', coalesce(p_id::text, '(nulo)');
    END IF;
    RETURN v_inv;
END
$$;

-- Moves back, newest first, the boxes of the moves of inventory p_id recorded with one of the
-- origins p_origens, and forgets those moves.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.desfaz_movimentos(p_id numeric, p_origens text[])
    LANGUAGE plpgsql
AS $$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT m.* FROM vorna_pcp.inventario_movimento_lote m
         WHERE m.id_inventario = p_id AND m.origem = ANY (p_origens)
         ORDER BY m.id_inventario_movimento_lote DESC
    LOOP
        UPDATE vorna_pcp.lote_entrada
           SET id_endereco_almoxarifado = r.id_endereco_anterior, id_pallet = r.id_pallet_anterior
         WHERE id_lote_entrada = r.id_lote_entrada;
    END LOOP;
    DELETE FROM vorna_pcp.inventario_movimento_lote m WHERE m.id_inventario = p_id AND m.origem = ANY (p_origens);
END
$$;

-- Removes everything inventory p_id did to the stock: its stock postings (whatever routine wrote
-- them) and every box move (of its finalization and of its releases), moved back newest first.
-- Nothing, when there is nothing. The undo of a finalization runs it.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.remove_ajuste_inventario(p_id numeric)
    LANGUAGE plpgsql
AS $$
BEGIN
    DELETE FROM vorna_pcp.lancamento_estoque l WHERE l.id_inventario = p_id;
    CALL vorna_pcp_pkg_inventario.desfaz_movimentos(p_id, ARRAY['F', 'L']);
END
$$;

-- Removes what an earlier finalization of inventory p_id left: its stock postings and the boxes
-- it moved. The re-addressing of its releases stays: the counts after them found the boxes there.
-- Every finalization runs it first, so that finalizing again replaces instead of adding.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.remove_ajuste_finalizacao(p_id numeric)
    LANGUAGE plpgsql
AS $$
BEGIN
    DELETE FROM vorna_pcp.lancamento_estoque l WHERE l.id_inventario = p_id;
    CALL vorna_pcp_pkg_inventario.desfaz_movimentos(p_id, ARRAY['F']);
END
$$;

-- Boxes counted in count p_numero_contagem of address inventory p_id that are in stock at an
-- address that is not one of the inventory's (or at none) are boxes in the wrong place, not new
-- ones: each is moved to the address (and pallet, when counted on one) where it was counted, and
-- the move recorded for the undo. The comparison with the stock at the inventory's addresses then
-- finds them there.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.recolhe_caixas_fora_inventario(
    p_id numeric, p_numero_contagem numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT DISTINCT ON (le.id_lote_entrada)
               le.id_lote_entrada, le.id_endereco_almoxarifado AS endereco_anterior, le.id_pallet AS pallet_anterior,
               ic.id_endereco_almoxarifado AS endereco_novo, coalesce(ic.id_pallet, le.id_pallet) AS pallet_novo
          FROM vorna_pcp.inventario_contagem ic
          JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = ic.id_inventario_produto
          JOIN vorna_pcp.inventario i ON i.id_inventario = ip.id_inventario
          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = ic.id_lote_entrada
         WHERE ip.id_inventario = p_id
           AND ic.numero_contagem = p_numero_contagem
           AND ic.id_endereco_almoxarifado IS NOT NULL
           AND le.codigo_almoxarifado = i.codigo_almoxarifado
           AND le.cancelado = 0 AND le.expedido = 0
           AND NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario_endereco ie
                            WHERE ie.id_inventario = p_id
                              AND ie.id_endereco_almoxarifado = le.id_endereco_almoxarifado)
           AND EXISTS (SELECT 1 FROM vorna_pcp.inventario_endereco ie
                        WHERE ie.id_inventario = p_id
                          AND ie.id_endereco_almoxarifado = ic.id_endereco_almoxarifado)
         ORDER BY le.id_lote_entrada, ic.id_inventario_contagem
    LOOP
        UPDATE vorna_pcp.lote_entrada
           SET id_endereco_almoxarifado = r.endereco_novo, id_pallet = r.pallet_novo
         WHERE id_lote_entrada = r.id_lote_entrada;
        INSERT INTO vorna_pcp.inventario_movimento_lote (
            id_inventario_movimento_lote, id_inventario, numero_contagem, id_lote_entrada, id_endereco_anterior,
            id_pallet_anterior, id_endereco_novo, id_pallet_novo, origem)
        VALUES (nextval('vorna_pcp.sq_inventario_movimento_lote'), p_id, p_numero_contagem, r.id_lote_entrada,
                r.endereco_anterior, r.pallet_anterior, r.endereco_novo, r.pallet_novo, 'F');
    END LOOP;
END
$$;

-- Called by the finalization of address and pallet inventories: every box of the count marked to
-- be updated according to the count, found in stock and counted at another address or on another
-- pallet, is moved to where it was counted. Each move is recorded, so the undo moves it back.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.aplica_contagem_enderecos(id numeric, numero_contagem numeric)
LANGUAGE plpgsql AS $$
DECLARE
    v_id       integer := aplica_contagem_enderecos.id;
    v_contagem integer := coalesce(aplica_contagem_enderecos.numero_contagem, 1);
    v_caixa    record;
BEGIN
    FOR v_caixa IN
        SELECT t.id_lote_entrada, le.id_endereco_almoxarifado AS endereco_anterior, le.id_pallet AS pallet_anterior,
               t.id_end_almoxarifado_contagem AS endereco_novo, coalesce(t.id_pallet_contagem, le.id_pallet) AS pallet_novo
          FROM vorna_pcp.temp_contagem_endereco_pallet t
          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = t.id_lote_entrada
         WHERE t.id_inventario = v_id
           AND t.numero_contagem = v_contagem
           AND coalesce(t.atualizar_conforme_contagem, 0) = 1
           AND coalesce(t.volume_estoque, 0) > 0
           AND t.id_end_almoxarifado_contagem IS NOT NULL
           AND le.cancelado = 0
           AND le.expedido = 0
           AND (le.id_endereco_almoxarifado IS DISTINCT FROM t.id_end_almoxarifado_contagem
                OR (t.id_pallet_contagem IS NOT NULL AND le.id_pallet IS DISTINCT FROM t.id_pallet_contagem))
         ORDER BY t.id_lote_entrada
    LOOP
        UPDATE vorna_pcp.lote_entrada
           SET id_endereco_almoxarifado = v_caixa.endereco_novo,
               id_pallet = v_caixa.pallet_novo
         WHERE id_lote_entrada = v_caixa.id_lote_entrada;
        INSERT INTO vorna_pcp.inventario_movimento_lote (
            id_inventario_movimento_lote, id_inventario, numero_contagem, id_lote_entrada, id_endereco_anterior,
            id_pallet_anterior, id_endereco_novo, id_pallet_novo, origem)
        VALUES (nextval('vorna_pcp.sq_inventario_movimento_lote'), v_id, v_contagem, v_caixa.id_lote_entrada,
                v_caixa.endereco_anterior, v_caixa.pallet_anterior, v_caixa.endereco_novo, v_caixa.pallet_novo, 'F');
    END LOOP;
END
$$;

-- Blocks (operacao 1) or unblocks (0) the boxes at every address line of inventory id.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.bloqueio_desbloqueio_endereco(id_inventario numeric, operacao numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv vorna_pcp.inventario := vorna_pcp_pkg_inventario.inventario_bloqueado(bloqueio_desbloqueio_endereco.id_inventario);
    r     record;
BEGIN
    IF operacao IS NULL OR operacao NOT IN (0, 1) THEN
        RAISE EXCEPTION 'Operação de bloqueio inválida: % (1 bloqueia, 0 desbloqueia).', coalesce(operacao::text, '(nula)');
    END IF;
    FOR r IN
        SELECT ie.id_endereco_almoxarifado FROM vorna_pcp.inventario_endereco ie
         WHERE ie.id_inventario = v_inv.id_inventario
         ORDER BY ie.id_endereco_almoxarifado
    LOOP
        CALL vorna_pcp_pkg_inventario.bloqueia_etiquetas_endereco(v_inv.id_inventario, operacao,
                                                                  r.id_endereco_almoxarifado, false);
    END LOOP;
END
$$;

-- Last released count of an inventory: the largest released number, 1 when none.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.ultima_contagem_liberada(p_id numeric) RETURNS integer
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce(max(c.numero_contagem_liberada), 1)
      FROM vorna_pcp.controle_contagem_inventario c WHERE c.id_inventario = p_id
$$;

-- Adjusts the stock to count numero_contagem of a started (or being finalized) inventory, one
-- posting in lancamento_estoque per product whose counted quantity or weight differs:
--   product lines: counted boxes of the product against its warehouse balance at the end of the
--     stock base date (postings then dated at its last second), or now without a base date;
--   address lines: the boxes are first moved as counted (a counted box in stock outside the
--     inventory's addresses always, recolhe_caixas_fora_inventario; the others when marked,
--     aplica_contagem_enderecos), then the counted boxes of each product against its boxes in
--     stock at the inventory's addresses;
--     the boxes of those addresses are unblocked.
-- What an earlier finalization of the inventory left is removed first.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.finalizar_inventario(id_inventario numeric, numero_contagem numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv      vorna_pcp.inventario := vorna_pcp_pkg_inventario.inventario_bloqueado(finalizar_inventario.id_inventario);
    v_op       vorna_pcp.operacao_inventario;
    v_contagem integer := coalesce(finalizar_inventario.numero_contagem, vorna_pcp_pkg_inventario.ultima_contagem_liberada(v_inv.id_inventario));
    v_limite   timestamp;
    v_data     timestamp(0);
    v_endereco boolean;
    v_empresa  integer;
    r          record;
BEGIN
    IF v_inv.situacao = 0 THEN
        RAISE EXCEPTION 'Inventário % não foi iniciado: não é possível finalizá-lo.', v_inv.id_inventario;
    END IF;
    -- On-line accounting refuses postings while the company's accounting is inconsistent.
    SELECT a.codigo_empresa INTO v_empresa FROM vorna_mat.almoxarifado a
     WHERE a.codigo_almoxarifado = v_inv.codigo_almoxarifado;
    CALL vorna_fis_pkg_inconsistencia_contabil.verifica_contabilizacao(v_empresa);
    IF v_contagem < 1 OR v_contagem > vorna_pcp_pkg_inventario.ultima_contagem_liberada(v_inv.id_inventario) THEN
        RAISE EXCEPTION 'A contagem % do inventário % não foi liberada.', v_contagem, v_inv.id_inventario;
    END IF;
    SELECT * INTO v_op FROM vorna_pcp.operacao_inventario o WHERE o.codigo_operacao = v_inv.codigo_operacao;
    v_endereco := coalesce(v_op.realizar_contagem_endereco, 0) <> 0;

    CALL vorna_pcp_pkg_inventario.remove_ajuste_finalizacao(v_inv.id_inventario);

    IF v_endereco THEN
        CALL vorna_pcp_pkg_inventario.recolhe_caixas_fora_inventario(v_inv.id_inventario, v_contagem);
    END IF;
    IF v_endereco OR coalesce(v_op.realizar_contagem_pallet, 0) <> 0 THEN
        CALL vorna_pcp_pkg_inventario.aplica_contagem_enderecos(v_inv.id_inventario, v_contagem);
    END IF;

    IF v_inv.data_base_estoque IS NOT NULL AND NOT v_endereco THEN
        v_limite := date_trunc('day', v_inv.data_base_estoque) + interval '1 day';
        v_data := v_limite - interval '1 second';
    ELSE
        v_data := localtimestamp(0);
    END IF;

    FOR r IN
        WITH contado AS (
            SELECT le.sequencial_produto,
                   sum(CASE WHEN p.apuracao_quantidade_expedida = 0 THEN 1 ELSE le.quantidade END) AS quantidade,
                   sum(le.peso) AS peso
              FROM vorna_pcp.inventario_contagem ic
              JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = ic.id_inventario_produto
              JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = ic.id_lote_entrada
              JOIN vorna_ven.produto p ON p.sequencial_produto = le.sequencial_produto
             WHERE ip.id_inventario = v_inv.id_inventario
               AND ic.numero_contagem = v_contagem
             GROUP BY le.sequencial_produto),
        estoque_endereco AS (
            SELECT le.sequencial_produto,
                   sum(CASE WHEN p.apuracao_quantidade_expedida = 0 THEN 1 ELSE le.quantidade END) AS quantidade,
                   sum(le.peso) AS peso
              FROM vorna_pcp.lote_entrada le
              JOIN vorna_ven.produto p ON p.sequencial_produto = le.sequencial_produto
             WHERE v_endereco
               AND le.codigo_almoxarifado = v_inv.codigo_almoxarifado
               AND le.cancelado = 0 AND le.expedido = 0
               AND le.id_endereco_almoxarifado IN (SELECT ie.id_endereco_almoxarifado
                                                     FROM vorna_pcp.inventario_endereco ie
                                                    WHERE ie.id_inventario = v_inv.id_inventario)
             GROUP BY le.sequencial_produto),
        produtos AS (
            SELECT ip.sequencial_produto FROM vorna_pcp.inventario_produto ip
             WHERE ip.id_inventario = v_inv.id_inventario AND NOT v_endereco
            UNION
            SELECT c.sequencial_produto FROM contado c
            UNION
            SELECT e.sequencial_produto FROM estoque_endereco e)
        SELECT pr.sequencial_produto,
               coalesce(c.quantidade, 0) AS qtd_contada, coalesce(c.peso, 0) AS peso_contado,
               CASE WHEN v_endereco THEN coalesce(e.quantidade, 0) ELSE s.quantidade END AS qtd_estoque,
               CASE WHEN v_endereco THEN coalesce(e.peso, 0) ELSE s.peso END AS peso_estoque
          FROM produtos pr
          LEFT JOIN contado c ON c.sequencial_produto = pr.sequencial_produto
          LEFT JOIN estoque_endereco e ON e.sequencial_produto = pr.sequencial_produto
          LEFT JOIN LATERAL vorna_pcp_pkg_inventario.saldo_estoque(v_inv.codigo_almoxarifado, pr.sequencial_produto,
                                                                   v_limite) s ON NOT v_endereco
         ORDER BY pr.sequencial_produto
    LOOP
        IF r.qtd_contada <> r.qtd_estoque OR r.peso_contado <> r.peso_estoque THEN
            INSERT INTO vorna_pcp.lancamento_estoque (id_lancamento_estoque, codigo_almoxarifado, sequencial_produto,
                                                      data_lancamento, quantidade, peso, id_inventario, numero_contagem,
                                                      historico, usuario)
            VALUES (nextval('vorna_pcp.sq_lancamento_estoque'), v_inv.codigo_almoxarifado, r.sequencial_produto,
                    v_data, r.qtd_contada - r.qtd_estoque, r.peso_contado - r.peso_estoque, v_inv.id_inventario,
                    v_contagem, format('AJUSTE DE INVENTÁRIO %s - CONTAGEM %s', v_inv.id_inventario, v_contagem),
                    upper(session_user));
        END IF;
    END LOOP;

    IF v_endereco THEN
        CALL vorna_pcp_pkg_inventario.bloqueio_desbloqueio_endereco(v_inv.id_inventario, 0);
    END IF;
END
$$;

-- Undoes the finalization of an inventory: removes its stock postings and moves back the boxes it
-- moved, its releases' re-addressing included, so that the stock (balances and positions) is what
-- it was before. numero_contagem is accepted for the callers' sake: everything goes, whatever
-- count the finalization was made with.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(id_inventario numeric, numero_contagem numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv vorna_pcp.inventario := vorna_pcp_pkg_inventario.inventario_bloqueado(desfaz_finalizar_inventario.id_inventario);
BEGIN
    CALL vorna_pcp_pkg_inventario.remove_ajuste_inventario(v_inv.id_inventario);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- vorna_pcp_pkg_controle_cont_inventario: release of the next count
-- ---------------------------------------------------------------------------------------------

-- The re-addressing the user confirmed on releasing the count after p_numero_contagem: every box
-- the working table of that count flags (reenderecar > 0: counted at another address than its
-- stock address) and that is still in stock where the table has it is moved to the address and
-- pallet where it was counted. Each move is recorded (origin 'L') so the undo moves it back.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.reenderecar_contagem(
    p_id numeric, p_numero_contagem numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT t.id_lote_entrada, le.id_endereco_almoxarifado AS endereco_anterior, le.id_pallet AS pallet_anterior,
               t.id_end_almoxarifado_contagem AS endereco_novo, coalesce(t.id_pallet_contagem, le.id_pallet) AS pallet_novo
          FROM vorna_pcp.temp_contagem_endereco_pallet t
          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = t.id_lote_entrada
         WHERE t.id_inventario = p_id
           AND t.numero_contagem = p_numero_contagem
           AND t.reenderecar > 0
           AND coalesce(t.volume_estoque, 0) > 0
           AND t.id_end_almoxarifado_contagem IS NOT NULL
           AND le.cancelado = 0 AND le.expedido = 0
           AND le.id_endereco_almoxarifado IS NOT DISTINCT FROM t.id_end_almoxarifado_estoque
           AND le.id_endereco_almoxarifado IS DISTINCT FROM t.id_end_almoxarifado_contagem
         ORDER BY t.id_lote_entrada
    LOOP
        UPDATE vorna_pcp.lote_entrada
           SET id_endereco_almoxarifado = r.endereco_novo, id_pallet = r.pallet_novo
         WHERE id_lote_entrada = r.id_lote_entrada;
        INSERT INTO vorna_pcp.inventario_movimento_lote (
            id_inventario_movimento_lote, id_inventario, numero_contagem, id_lote_entrada, id_endereco_anterior,
            id_pallet_anterior, id_endereco_novo, id_pallet_novo, origem)
        VALUES (nextval('vorna_pcp.sq_inventario_movimento_lote'), p_id, p_numero_contagem, r.id_lote_entrada,
                r.endereco_anterior, r.pallet_anterior, r.endereco_novo, r.pallet_novo, 'L');
    END LOOP;
END
$$;

-- Records the release of count p_numero_contagem_liberada of a started inventory. Refused for an
-- inventory that is not started, a count that is not the next one (last released + 1) and a count
-- beyond the number of counts its operation plans. With p_reenderecar above 0 the boxes flagged for
-- re-addressing in the count before it are moved where that count found them
-- (reenderecar_contagem).
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(
    p_id_inventario numeric, p_numero_contagem_liberada numeric, p_data_liberacao timestamp,
    p_usuario_liberacao text, p_reenderecar numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv      vorna_pcp.inventario := vorna_pcp_pkg_inventario.inventario_bloqueado(p_id_inventario);
    v_planejado integer;
    v_proxima  integer := vorna_pcp_pkg_inventario.ultima_contagem_liberada(v_inv.id_inventario) + 1;
BEGIN
    IF v_inv.situacao <> 1 THEN
        RAISE EXCEPTION 'Inventário % não está iniciado: não é possível liberar outra contagem.', v_inv.id_inventario;
    END IF;
    IF p_numero_contagem_liberada IS DISTINCT FROM v_proxima THEN
        RAISE EXCEPTION 'A próxima contagem a liberar do inventário % é a %, não a %.',
            v_inv.id_inventario, v_proxima, coalesce(p_numero_contagem_liberada::text, '(nula)');
    END IF;
    SELECT o.numero_contagem INTO v_planejado
      FROM vorna_pcp.operacao_inventario o WHERE o.codigo_operacao = v_inv.codigo_operacao;
    IF p_numero_contagem_liberada > coalesce(v_planejado, 1) THEN
        RAISE EXCEPTION 'A operação do inventário % prevê % contagem(ns): a contagem % não pode ser liberada.',
            v_inv.id_inventario, coalesce(v_planejado, 1), p_numero_contagem_liberada;
    END IF;
    INSERT INTO vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario,
                                                        numero_contagem_liberada, data_liberacao, usuario_liberacao,
                                                        reenderecar)
    VALUES (nextval('vorna_pcp.sq_controle_contagem_inventari'), v_inv.id_inventario, p_numero_contagem_liberada,
            coalesce(p_data_liberacao, localtimestamp(0)), upper(coalesce(p_usuario_liberacao, session_user)),
            CASE WHEN coalesce(p_reenderecar, 0) > 0 THEN 1 ELSE 0 END);
    IF coalesce(p_reenderecar, 0) > 0 THEN
        CALL vorna_pcp_pkg_inventario.reenderecar_contagem(v_inv.id_inventario, p_numero_contagem_liberada - 1);
    END IF;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- vorna_pcp_pkg_coleta: what the handheld readers write while counting
-- ---------------------------------------------------------------------------------------------

-- Inventory p_id, started, share-locked (a finalization waits for the count and vice versa), with
-- count p_contagem released.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.inventario_em_contagem(p_id numeric, p_contagem numeric)
    RETURNS vorna_pcp.inventario
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv vorna_pcp.inventario;
    v_ultima integer;
BEGIN
    SELECT * INTO v_inv FROM vorna_pcp.inventario i WHERE i.id_inventario = p_id FOR SHARE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Inventário % não cadastrado.', coalesce(p_id::text, '(nulo)');
    END IF;
    IF v_inv.situacao <> 1 THEN
        RAISE EXCEPTION 'Inventário % não está iniciado (situação: %): a contagem não é aceita.', v_inv.id_inventario,
            CASE v_inv.situacao WHEN 0 THEN 'Pendente' ELSE 'Finalizado' END;
    END IF;
    v_ultima := vorna_pcp_pkg_inventario.ultima_contagem_liberada(v_inv.id_inventario);
    IF p_contagem IS NULL OR p_contagem < 1 OR p_contagem > v_ultima OR p_contagem <> trunc(p_contagem) THEN
        RAISE EXCEPTION 'A contagem % não foi liberada para o inventário % (última liberada: %).',
            coalesce(p_contagem::text, '(nula)'), v_inv.id_inventario, v_ultima;
    END IF;
    RETURN v_inv;
END
$$;

-- A number as a message shows it: long ones in scientific notation.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.numero_texto(p numeric)
    RETURNS text
    LANGUAGE sql
    IMMUTABLE
AS $$
    SELECT CASE WHEN length(p::text) > 15 THEN trim(to_char(p, '9.999EEEE')) ELSE p::text END
$$;

-- What is wrong with a reading (code, weight, quantity), or NULL. Weight from 0 and quantity above
-- 0, both finite and below a million; the code is given, printable, at most 100 characters.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.erro_leitura(p_codbar text, p_peso numeric, p_quantidade numeric)
    RETURNS text
    LANGUAGE sql
    IMMUTABLE
AS $$
    SELECT CASE
               WHEN nullif(trim(p_codbar), '') IS NULL THEN 'Código de barras não informado.'
               WHEN length(trim(p_codbar)) > 100 THEN 'Código de barras com mais de 100 caracteres.'
               WHEN p_codbar ~ '[[:cntrl:]]' THEN 'Código de barras com caractere de controle.'
               WHEN NOT (p_peso >= 0 AND p_peso < 1000000) THEN
                   format('Peso da leitura inválido: %s (de 0 a 999999,999 kg).', vorna_pcp_pkg_coleta.numero_texto(p_peso))
               WHEN NOT (p_quantidade > 0 AND p_quantidade < 1000000) THEN
                   format('Quantidade da leitura inválida: %s (maior que 0 e menor que 1000000).',
                          vorna_pcp_pkg_coleta.numero_texto(p_quantidade))
           END
$$;

-- Counts box p_id_lote_entrada for count p_numero_contagem of a started inventory, at address
-- p_id_endereco_almoxarifado (the box's own address when NULL), optionally on pallet p_id_pallet
-- with the pallet's volumes, weight and dates. In an address inventory the address must be one of
-- its lines (the product line is added when missing, and the pallet count is kept per address
-- line); in a product inventory the box's product must be one of its lines. Returns the count
-- row's key.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.conta_caixa(
    p_id_inventario numeric, p_numero_contagem numeric, p_id_lote_entrada numeric,
    p_id_endereco_almoxarifado numeric DEFAULT NULL, p_id_pallet numeric DEFAULT NULL,
    p_volume_pallet numeric DEFAULT NULL, p_peso_pallet numeric DEFAULT NULL,
    p_data_producao timestamp DEFAULT NULL, p_data_validade timestamp DEFAULT NULL)
    RETURNS bigint
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv      vorna_pcp.inventario := vorna_pcp_pkg_coleta.inventario_em_contagem(p_id_inventario, p_numero_contagem);
    v_lote     vorna_pcp.lote_entrada;
    v_endereco integer;
    v_linha    integer;
    v_linha_end integer;
    v_pallet   bigint;
    v_por_endereco boolean;
    v_id       bigint;
BEGIN
    IF p_id_pallet IS NULL AND num_nonnulls(p_volume_pallet, p_peso_pallet, p_data_producao, p_data_validade) > 0 THEN
        RAISE EXCEPTION 'Volume, peso e datas do pallet pedem o pallet.';
    END IF;
    IF NOT (p_volume_pallet > 0 AND p_volume_pallet < 1000000 AND p_volume_pallet = trunc(p_volume_pallet)) THEN
        RAISE EXCEPTION 'Volume do pallet inválido: % (número inteiro de 1 a 999999).',
            vorna_pcp_pkg_coleta.numero_texto(p_volume_pallet);
    END IF;
    IF NOT (p_peso_pallet >= 0 AND p_peso_pallet < 1000000) THEN
        RAISE EXCEPTION 'Peso do pallet inválido: % (de 0 a 999999,999 kg).',
            vorna_pcp_pkg_coleta.numero_texto(p_peso_pallet);
    END IF;
    -- Readers of one inventory count one box at a time: each sees what the one before committed
    -- (the box already counted, the product line and the pallet count it made).
    PERFORM pg_advisory_xact_lock('vorna_pcp.inventario_contagem'::regclass::oid::integer, v_inv.id_inventario);

    SELECT * INTO v_lote FROM vorna_pcp.lote_entrada le WHERE le.id_lote_entrada = p_id_lote_entrada;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Caixa (etiqueta) % não cadastrada.', coalesce(p_id_lote_entrada::text, '(nula)');
    END IF;
    IF v_lote.codigo_almoxarifado <> v_inv.codigo_almoxarifado THEN
        RAISE EXCEPTION 'A caixa % é do almoxarifado %, não do almoxarifado % do inventário %.',
            v_lote.id_lote_entrada, v_lote.codigo_almoxarifado, v_inv.codigo_almoxarifado, v_inv.id_inventario;
    END IF;
    v_endereco := coalesce(p_id_endereco_almoxarifado, v_lote.id_endereco_almoxarifado);
    IF p_id_endereco_almoxarifado IS NOT NULL AND NOT EXISTS (
            SELECT 1 FROM vorna_mat.endereco_almoxarifado e
             WHERE e.id_endereco_almoxarifado = p_id_endereco_almoxarifado
               AND e.codigo_almoxarifado = v_inv.codigo_almoxarifado) THEN
        RAISE EXCEPTION 'Endereço % não cadastrado no almoxarifado %.', p_id_endereco_almoxarifado,
            v_inv.codigo_almoxarifado;
    END IF;

    SELECT coalesce(o.realizar_contagem_endereco, 0) <> 0 INTO v_por_endereco
      FROM vorna_pcp.operacao_inventario o WHERE o.codigo_operacao = v_inv.codigo_operacao;
    v_por_endereco := coalesce(v_por_endereco, false);

    SELECT ip.id_inventario_produto INTO v_linha FROM vorna_pcp.inventario_produto ip
     WHERE ip.id_inventario = v_inv.id_inventario AND ip.sequencial_produto = v_lote.sequencial_produto;

    IF v_por_endereco THEN
        SELECT ie.id_inventario_endereco INTO v_linha_end FROM vorna_pcp.inventario_endereco ie
         WHERE ie.id_inventario = v_inv.id_inventario AND ie.id_endereco_almoxarifado = v_endereco;
        IF v_linha_end IS NULL THEN
            RAISE EXCEPTION 'O endereço % não faz parte do inventário %.', coalesce(v_endereco::text, '(sem endereço)'),
                v_inv.id_inventario;
        END IF;
        IF v_linha IS NULL THEN
            INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar)
            VALUES (nextval('vorna_pcp.sq_inventario_produto'), v_inv.id_inventario, v_lote.sequencial_produto, 0)
            RETURNING id_inventario_produto INTO v_linha;
        END IF;
        IF p_id_pallet IS NOT NULL THEN
            SELECT cp.id_inventario_contagem_pallet INTO v_pallet FROM vorna_pcp.inventario_contagem_pallet cp
             WHERE cp.id_inventario_endereco = v_linha_end AND cp.numero_contagem = p_numero_contagem
               AND cp.id_pallet = p_id_pallet;
            IF v_pallet IS NULL THEN
                INSERT INTO vorna_pcp.inventario_contagem_pallet (id_inventario_contagem_pallet, id_inventario_endereco,
                                                                  numero_contagem, id_pallet, volume, peso,
                                                                  data_producao, data_validade)
                VALUES (nextval('vorna_pcp.sq_inventario_contagem_pallet'), v_linha_end, p_numero_contagem, p_id_pallet,
                        p_volume_pallet, p_peso_pallet, p_data_producao, p_data_validade)
                RETURNING id_inventario_contagem_pallet INTO v_pallet;
            ELSE
                UPDATE vorna_pcp.inventario_contagem_pallet
                   SET volume = coalesce(p_volume_pallet, volume), peso = coalesce(p_peso_pallet, peso),
                       data_producao = coalesce(p_data_producao, data_producao),
                       data_validade = coalesce(p_data_validade, data_validade)
                 WHERE id_inventario_contagem_pallet = v_pallet;
            END IF;
        END IF;
    ELSIF v_linha IS NULL THEN
        RAISE EXCEPTION 'O produto % da caixa % não faz parte do inventário %.',
            (SELECT p.codigo_produto FROM vorna_ven.produto p WHERE p.sequencial_produto = v_lote.sequencial_produto),
            v_lote.id_lote_entrada, v_inv.id_inventario;
    END IF;

    IF EXISTS (SELECT 1 FROM vorna_pcp.inventario_contagem ic
                 JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = ic.id_inventario_produto
                WHERE ip.id_inventario = v_inv.id_inventario AND ic.numero_contagem = p_numero_contagem
                  AND ic.id_lote_entrada = v_lote.id_lote_entrada) THEN
        RAISE EXCEPTION 'A caixa % já foi contada na contagem % do inventário %.', v_lote.id_lote_entrada,
            p_numero_contagem, v_inv.id_inventario;
    END IF;

    INSERT INTO vorna_pcp.inventario_contagem (id_inventario_contagem, id_inventario_produto, numero_contagem,
                                               id_lote_entrada, id_endereco_almoxarifado, id_inventario_contagem_pallet,
                                               id_pallet)
    VALUES (nextval('vorna_pcp.sq_inventario_contagem'), v_linha, p_numero_contagem, v_lote.id_lote_entrada, v_endereco,
            v_pallet, p_id_pallet)
    ON CONFLICT ON CONSTRAINT uk_inventario_contagem DO NOTHING
    RETURNING id_inventario_contagem INTO v_id;
    IF v_id IS NULL THEN -- written past the lock, by another writer of the table
        RAISE EXCEPTION 'A caixa % já foi contada na contagem % do inventário %.', v_lote.id_lote_entrada,
            p_numero_contagem, v_inv.id_inventario;
    END IF;
    RETURN v_id;
END
$$;

-- Records a bar-code reading for count p_numero_contagem of a started inventory. The code is a
-- box label ('2' and the box id in 12 digits: product, weight and quantity of the box), an EAN
-- registered for the inventory's company (its product; weight and quantity as given), or an
-- unknown code (recorded without product). Returns the reading's key.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.registra_leitura(
    p_id_inventario numeric, p_numero_contagem numeric, p_codbar text,
    p_peso numeric DEFAULT NULL, p_quantidade numeric DEFAULT NULL,
    p_usuario text DEFAULT NULL, p_maquina text DEFAULT NULL, p_data_leitura timestamp DEFAULT NULL)
    RETURNS bigint
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv     vorna_pcp.inventario := vorna_pcp_pkg_coleta.inventario_em_contagem(p_id_inventario, p_numero_contagem);
    v_codbar  text := trim(p_codbar);
    v_produto integer;
    v_peso    numeric;
    v_qtd     numeric;
    v_lote    vorna_pcp.lote_entrada;
    v_id      bigint;
    v_erro    text := vorna_pcp_pkg_coleta.erro_leitura(p_codbar, p_peso, p_quantidade);
BEGIN
    IF v_erro IS NOT NULL THEN
        RAISE EXCEPTION '%', v_erro;
    END IF;
    IF v_codbar ~ '^2[0-9]{12}$' THEN
        SELECT * INTO v_lote FROM vorna_pcp.lote_entrada le WHERE le.id_lote_entrada = substr(v_codbar, 2)::bigint;
        IF FOUND THEN
            v_produto := v_lote.sequencial_produto;
            v_peso := coalesce(p_peso, v_lote.peso);
            v_qtd := coalesce(p_quantidade, v_lote.quantidade);
        END IF;
    END IF;
    IF v_produto IS NULL THEN
        SELECT pe.sequencial_produto INTO v_produto
          FROM vorna_ven.produto_ean pe
          JOIN vorna_mat.almoxarifado a ON a.codigo_empresa = pe.codigo_empresa
         WHERE a.codigo_almoxarifado = v_inv.codigo_almoxarifado AND pe.codigo_ean = v_codbar
         ORDER BY pe.sequencial_produto
         LIMIT 1;
    END IF;
    INSERT INTO vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, codbar,
                                             numero_contagem, peso, quantidade, data_leitura, usuario_leitura,
                                             maquina_leitura)
    VALUES (nextval('vorna_pcp.sq_inventario_codbar'), v_inv.id_inventario, v_produto, v_codbar, p_numero_contagem,
            coalesce(v_peso, p_peso, 0), coalesce(v_qtd, p_quantidade, 1), coalesce(p_data_leitura, localtimestamp(0)),
            upper(coalesce(p_usuario, session_user)), p_maquina)
    RETURNING id_inventario_codbar INTO v_id;
    RETURN v_id;
END
$$;

-- A reader's file in one go: the caller fills the staging table this makes (COPY into
-- pg_temp.leitura_importada: line number, code, weight, quantity, reading time), then calls
-- importa_leituras in the same transaction. The table goes with the transaction.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.inicia_importacao()
    RETURNS void
    LANGUAGE plpgsql
AS $$
BEGIN
    IF to_regclass('pg_temp.leitura_importada') IS NOT NULL THEN
        DROP TABLE pg_temp.leitura_importada;
    END IF;
    CREATE TEMPORARY TABLE leitura_importada (
        linha        integer NOT NULL,
        codbar       text,
        peso         numeric,
        quantidade   numeric,
        data_leitura timestamp(0)
    ) ON COMMIT DROP;
END
$$;

-- Records the staged readings for count p_numero_contagem of a started inventory, as
-- registra_leitura records one: the same checks (the first refused line is named and nothing is
-- written) and the same product, weight and quantity. Returns the number of readings recorded.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.importa_leituras(
    p_id_inventario numeric, p_numero_contagem numeric, p_usuario text DEFAULT NULL, p_maquina text DEFAULT NULL)
    RETURNS bigint
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv     vorna_pcp.inventario := vorna_pcp_pkg_coleta.inventario_em_contagem(p_id_inventario, p_numero_contagem);
    v_empresa integer;
    v_linha   integer;
    v_erro    text;
    v_n       bigint;
BEGIN
    SELECT l.linha, e.erro INTO v_linha, v_erro
      FROM pg_temp.leitura_importada l
     CROSS JOIN LATERAL vorna_pcp_pkg_coleta.erro_leitura(l.codbar, l.peso, l.quantidade) AS e(erro)
     WHERE e.erro IS NOT NULL
     ORDER BY l.linha
     LIMIT 1;
    IF v_erro IS NOT NULL THEN
        RAISE EXCEPTION 'linha %: %', v_linha, v_erro;
    END IF;
    SELECT a.codigo_empresa INTO v_empresa
      FROM vorna_mat.almoxarifado a WHERE a.codigo_almoxarifado = v_inv.codigo_almoxarifado;

    INSERT INTO vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, codbar,
                                             numero_contagem, peso, quantidade, data_leitura, usuario_leitura,
                                             maquina_leitura)
    SELECT nextval('vorna_pcp.sq_inventario_codbar'), v_inv.id_inventario,
           coalesce(le.sequencial_produto, ean.sequencial_produto), l.codbar, p_numero_contagem,
           coalesce(l.peso, le.peso, 0), coalesce(l.quantidade, le.quantidade, 1),
           coalesce(l.data_leitura, localtimestamp(0)), upper(coalesce(p_usuario, session_user)), p_maquina
      FROM (SELECT s.linha, trim(s.codbar) AS codbar, s.peso, s.quantidade, s.data_leitura
              FROM pg_temp.leitura_importada s) l
      LEFT JOIN vorna_pcp.lote_entrada le
        ON le.id_lote_entrada = CASE WHEN l.codbar ~ '^2[0-9]{12}$' THEN substr(l.codbar, 2)::bigint END
      LEFT JOIN LATERAL (SELECT pe.sequencial_produto
                           FROM vorna_ven.produto_ean pe
                          WHERE pe.codigo_empresa = v_empresa AND pe.codigo_ean = l.codbar
                          ORDER BY pe.sequencial_produto
                          LIMIT 1) ean ON le.id_lote_entrada IS NULL
     ORDER BY l.linha;
    GET DIAGNOSTICS v_n = ROW_COUNT;
    RETURN v_n;
END
$$;

-- Counted numbers are finite and within their sense: a reading weighs from 0 and holds more than 0,
-- a pallet holds a whole number of volumes and weighs from 0; none reaches a million. A pallet
-- volume of 0 meant "not given" before: that is NULL now.
UPDATE vorna_pcp.inventario_contagem_pallet SET volume = NULL WHERE volume = 0;
ALTER TABLE vorna_pcp.inventario_codbar
    DROP CONSTRAINT IF EXISTS ck_inventario_codbar_peso,
    DROP CONSTRAINT IF EXISTS ck_inventario_codbar_quantidade,
    ADD CONSTRAINT ck_inventario_codbar_peso CHECK (peso >= 0 AND peso < 1000000),
    ADD CONSTRAINT ck_inventario_codbar_quantidade CHECK (quantidade > 0 AND quantidade < 1000000);
ALTER TABLE vorna_pcp.inventario_contagem_pallet
    DROP CONSTRAINT IF EXISTS ck_inventario_contagem_pallet_volume,
    DROP CONSTRAINT IF EXISTS ck_inventario_contagem_pallet_peso,
    ADD CONSTRAINT ck_inventario_contagem_pallet_volume
        CHECK (volume > 0 AND volume < 1000000 AND volume = trunc(volume)),
    ADD CONSTRAINT ck_inventario_contagem_pallet_peso CHECK (peso >= 0 AND peso < 1000000);

COMMIT;
