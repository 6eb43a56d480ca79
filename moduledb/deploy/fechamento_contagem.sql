-- Deploy vorna-inventario:fechamento_contagem to pg
-- Finalization of an inventory counted by bar-code readings.

BEGIN;
SET LOCAL client_min_messages = warning;

-- Sets the stock of the inventory's products marked "atualizar" that the count closing screen lists
-- for the count (direct-application materials apart; a product read only by its EAN codes is not
-- listed there, so its mark is ignored) to the readings of count `numero_contagem`: one posting per product whose quantity or
-- weight differs, carrying the inventory and the count, so desfaz_finalizar_inventario removes it.
-- A reading without count number belongs to count 1; a reading of a weighed product (KG, LT) whose
-- code is one of the product's EAN codes for the warehouse's company is not counted.
-- The balance is the one the count closing screen shows: the warehouse's stock at the end of the
-- inventory's date (same rule as carrega_registros_est06), and the postings are dated on that day.
-- Refuses an inventory that was not started and a count that was not released. What the
-- inventory already posted is undone first, so finalizing again replaces the adjustment.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.finalizar_inventario_codbar(
    id_inventario numeric, numero_contagem numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv      vorna_pcp.inventario;
    v_empresa  integer;
    v_contagem integer := coalesce(finalizar_inventario_codbar.numero_contagem, 1);
    v_limite   timestamp;
BEGIN
    v_inv := vorna_pcp_pkg_inventario.inventario_bloqueado(finalizar_inventario_codbar.id_inventario);
    IF v_inv.situacao = 0 THEN
        RAISE EXCEPTION 'Inventário % não foi iniciado: não é possível finalizá-lo.', v_inv.id_inventario;
    END IF;
    SELECT a.codigo_empresa INTO v_empresa FROM vorna_mat.almoxarifado a
     WHERE a.codigo_almoxarifado = v_inv.codigo_almoxarifado;
    CALL vorna_fis_pkg_inconsistencia_contabil.verifica_contabilizacao(v_empresa);
    IF v_contagem < 1 OR v_contagem > vorna_pcp_pkg_inventario.ultima_contagem_liberada(v_inv.id_inventario) THEN
        RAISE EXCEPTION 'A contagem % do inventário % não foi liberada.', v_contagem, v_inv.id_inventario;
    END IF;
    v_limite := date_trunc('day', v_inv.data) + interval '1 day';

    CALL vorna_pcp_pkg_inventario.remove_ajuste_finalizacao(v_inv.id_inventario);

    INSERT INTO vorna_pcp.lancamento_estoque (id_lancamento_estoque, codigo_almoxarifado, sequencial_produto,
                                              data_lancamento, quantidade, peso, id_inventario, numero_contagem,
                                              historico)
    SELECT nextval('vorna_pcp.sq_lancamento_estoque'), v_inv.codigo_almoxarifado, x.sequencial_produto,
           v_limite - interval '1 second', x.quantidade_contagem - x.quantidade_saldo,
           x.peso_contagem - x.peso_saldo, v_inv.id_inventario, v_contagem,
           'AJUSTE POR LEITURA DE CÓDIGO DE BARRAS - INVENTÁRIO ' || v_inv.id_inventario
      FROM (SELECT ip.sequencial_produto,
                   coalesce((SELECT sum(cb.quantidade) FROM vorna_pcp.inventario_codbar cb
                              WHERE cb.id_inventario = v_inv.id_inventario
                                AND cb.sequencial_produto = ip.sequencial_produto
                                AND coalesce(cb.numero_contagem, 1) = v_contagem
                                AND (p.codigo_unidade_medida NOT IN ('KG', 'LT')
                                     OR NOT EXISTS (SELECT 1 FROM vorna_ven.produto_ean e
                                                     WHERE e.codigo_empresa = v_empresa
                                                       AND e.sequencial_produto = cb.sequencial_produto
                                                       AND e.codigo_ean = cb.codbar))), 0) AS quantidade_contagem,
                   coalesce((SELECT sum(cb.peso) FROM vorna_pcp.inventario_codbar cb
                              WHERE cb.id_inventario = v_inv.id_inventario
                                AND cb.sequencial_produto = ip.sequencial_produto
                                AND coalesce(cb.numero_contagem, 1) = v_contagem
                                AND (p.codigo_unidade_medida NOT IN ('KG', 'LT')
                                     OR NOT EXISTS (SELECT 1 FROM vorna_ven.produto_ean e
                                                     WHERE e.codigo_empresa = v_empresa
                                                       AND e.sequencial_produto = cb.sequencial_produto
                                                       AND e.codigo_ean = cb.codbar))), 0) AS peso_contagem,
                   coalesce((SELECT sum(CASE WHEN p.apuracao_quantidade_expedida = 0 THEN 1 ELSE le.quantidade END)
                               FROM vorna_pcp.lote_entrada le
                              WHERE le.codigo_almoxarifado = v_inv.codigo_almoxarifado
                                AND le.sequencial_produto = ip.sequencial_produto
                                AND le.cancelado = 0
                                AND le.data_etiqueta < v_limite
                                AND (le.expedido = 0 OR le.data_expedicao >= v_limite)), 0)
                   + coalesce((SELECT sum(l.quantidade) FROM vorna_pcp.lancamento_estoque l
                                WHERE l.codigo_almoxarifado = v_inv.codigo_almoxarifado
                                  AND l.sequencial_produto = ip.sequencial_produto
                                  AND l.data_lancamento < v_limite), 0) AS quantidade_saldo,
                   coalesce((SELECT sum(le.peso)
                               FROM vorna_pcp.lote_entrada le
                              WHERE le.codigo_almoxarifado = v_inv.codigo_almoxarifado
                                AND le.sequencial_produto = ip.sequencial_produto
                                AND le.cancelado = 0
                                AND le.data_etiqueta < v_limite
                                AND (le.expedido = 0 OR le.data_expedicao >= v_limite)), 0)
                   + coalesce((SELECT sum(l.peso) FROM vorna_pcp.lancamento_estoque l
                                WHERE l.codigo_almoxarifado = v_inv.codigo_almoxarifado
                                  AND l.sequencial_produto = ip.sequencial_produto
                                  AND l.data_lancamento < v_limite), 0) AS peso_saldo
              FROM vorna_pcp.inventario_produto ip
              JOIN vorna_ven.produto p ON p.sequencial_produto = ip.sequencial_produto
              LEFT JOIN vorna_mat.material m ON m.codigo_material = p.codigo_material
             WHERE ip.id_inventario = v_inv.id_inventario
               AND coalesce(ip.atualizar, 0) = 1
               AND coalesce(m.aplicacao_direta, 0) = 0
               -- only what the closing screen lists above: read and counted, or not read at all
               AND (EXISTS (SELECT 1 FROM vorna_pcp.inventario_codbar cb
                             WHERE cb.id_inventario = v_inv.id_inventario
                               AND cb.sequencial_produto = ip.sequencial_produto
                               AND coalesce(cb.numero_contagem, 1) = v_contagem
                               AND (p.codigo_unidade_medida NOT IN ('KG', 'LT')
                                    OR NOT EXISTS (SELECT 1 FROM vorna_ven.produto_ean e
                                                    WHERE e.codigo_empresa = v_empresa
                                                      AND e.sequencial_produto = cb.sequencial_produto
                                                      AND e.codigo_ean = cb.codbar)))
                    OR NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario_codbar cb
                                    WHERE cb.id_inventario = v_inv.id_inventario
                                      AND cb.sequencial_produto = ip.sequencial_produto
                                      AND coalesce(cb.numero_contagem, 1) = v_contagem))
             ORDER BY ip.sequencial_produto) x
     WHERE x.quantidade_contagem <> x.quantidade_saldo OR x.peso_contagem <> x.peso_saldo;
END
$$;

-- The count closing screen reads an inventory's readings by product (and by product and code, for
-- the EAN rule) and its latest count.
CREATE INDEX IF NOT EXISTS ix_inventario_codbar_produto_codbar
    ON vorna_pcp.inventario_codbar (id_inventario, sequencial_produto, codbar);
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_codbar_produto;
CREATE INDEX IF NOT EXISTS ix_inventario_codbar_contagem
    ON vorna_pcp.inventario_codbar (id_inventario, numero_contagem DESC NULLS LAST);

-- Readings per inventory, count (a reading without count number is count 1) and product (null:
-- a code of no product), kept by the readings' own writes, so a screen never re-sums them.
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_codbar_total (
    id_inventario      integer NOT NULL,
    numero_contagem    integer NOT NULL,
    sequencial_produto integer,
    leituras           bigint  NOT NULL,
    peso               numeric NOT NULL,
    quantidade         numeric NOT NULL,
    CONSTRAINT uk_inventario_codbar_total
        UNIQUE NULLS NOT DISTINCT (id_inventario, numero_contagem, sequencial_produto)
);

-- Readings whose code is one of their product's EAN codes for a company, per inventory, count,
-- product and company; kept by the readings' writes and by the EAN codes' writes.
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_codbar_ean_total (
    id_inventario      integer NOT NULL,
    numero_contagem    integer NOT NULL,
    sequencial_produto integer NOT NULL,
    codigo_empresa     integer NOT NULL,
    leituras           bigint  NOT NULL,
    peso               numeric NOT NULL,
    quantidade         numeric NOT NULL,
    CONSTRAINT pk_inventario_codbar_ean_total
        PRIMARY KEY (id_inventario, numero_contagem, codigo_empresa, sequencial_produto)
);
CREATE INDEX IF NOT EXISTS ix_produto_ean_produto ON vorna_ven.produto_ean (sequencial_produto, codigo_ean);
CREATE INDEX IF NOT EXISTS ix_inventario_codbar_codigo ON vorna_pcp.inventario_codbar (sequencial_produto, codbar);

-- The EAN totals pair a reading with an EAN code of its product; a transaction that writes one
-- side reads the other. Both sides take a lock per product first (readings share it, EAN codes
-- hold it alone), in product order, and read only then: a pair written by two transactions at the
-- same moment is added by the second, which sees what the first committed. Under repeatable read
-- the second would not see it, so that level is refused.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.trava_produtos_ean(p_produtos integer[], p_exclusiva boolean)
    RETURNS void
    LANGUAGE plpgsql
AS $$
DECLARE
    v_classe  integer := 'vorna_pcp.inventario_codbar_ean_total'::regclass::oid::integer;
    v_produto integer;
BEGIN
    IF current_setting('transaction_isolation') = 'repeatable read' THEN
        RAISE EXCEPTION 'Leituras e códigos EAN não são gravados em transação repeatable read (use read committed).';
    END IF;
    FOR v_produto IN SELECT DISTINCT p FROM unnest(p_produtos) AS u(p) WHERE p IS NOT NULL ORDER BY 1 LOOP
        IF p_exclusiva THEN
            PERFORM pg_advisory_xact_lock(v_classe, v_produto);
        ELSE
            PERFORM pg_advisory_xact_lock_shared(v_classe, v_produto);
        END IF;
    END LOOP;
END
$$;

-- Adds to the readings' totals (sinal 1) or takes out of them (sinal -1) the readings of the
-- statement's transition table `fonte`; a total left without readings goes.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.soma_leituras()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
DECLARE
    v_fonte    text;
    v_sinal    integer;
    v_produtos integer[];
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        TRUNCATE vorna_pcp.inventario_codbar_total, vorna_pcp.inventario_codbar_ean_total;
        RETURN NULL;
    END IF;
    -- the transition tables exist only for their operations: each is read in its own branch
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        SELECT array_agg(DISTINCT n.sequencial_produto) INTO v_produtos FROM novas n;
    END IF;
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        v_produtos := v_produtos || (SELECT array_agg(DISTINCT a.sequencial_produto) FROM antigas a);
    END IF;
    PERFORM vorna_pcp_pkg_inventario.trava_produtos_ean(v_produtos, false);
    FOR v_fonte, v_sinal IN
        SELECT f.fonte, f.sinal
          FROM (VALUES ('novas', 1), ('antigas', -1)) AS f(fonte, sinal)
         WHERE (f.fonte = 'novas' AND TG_OP IN ('INSERT', 'UPDATE'))
            OR (f.fonte = 'antigas' AND TG_OP IN ('DELETE', 'UPDATE'))
    LOOP
        -- the transition tables are visible to the function's own statements only
        EXECUTE format($sql$
            INSERT INTO vorna_pcp.inventario_codbar_total AS t
                   (id_inventario, numero_contagem, sequencial_produto, leituras, peso, quantidade)
            SELECT l.id_inventario, coalesce(l.numero_contagem, 1), l.sequencial_produto, %1$s * count(*),
                   %1$s * sum(l.peso), %1$s * sum(l.quantidade)
              FROM %2$I l
             GROUP BY 1, 2, 3
             ORDER BY 1, 2, 3
            ON CONFLICT (id_inventario, numero_contagem, sequencial_produto) DO UPDATE
               SET leituras = t.leituras + excluded.leituras,
                   peso = t.peso + excluded.peso,
                   quantidade = t.quantidade + excluded.quantidade$sql$, v_sinal, v_fonte);
        EXECUTE format($sql$
            INSERT INTO vorna_pcp.inventario_codbar_ean_total AS t
                   (id_inventario, numero_contagem, sequencial_produto, codigo_empresa, leituras, peso, quantidade)
            SELECT l.id_inventario, coalesce(l.numero_contagem, 1), l.sequencial_produto, e.codigo_empresa,
                   %1$s * count(*), %1$s * sum(l.peso), %1$s * sum(l.quantidade)
              FROM %2$I l
              JOIN vorna_ven.produto_ean e ON e.sequencial_produto = l.sequencial_produto AND e.codigo_ean = l.codbar
             GROUP BY 1, 2, 3, 4
             ORDER BY 1, 2, 3, 4
            ON CONFLICT (id_inventario, numero_contagem, codigo_empresa, sequencial_produto) DO UPDATE
               SET leituras = t.leituras + excluded.leituras,
                   peso = t.peso + excluded.peso,
                   quantidade = t.quantidade + excluded.quantidade$sql$, v_sinal, v_fonte);
    END LOOP;
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        DELETE FROM vorna_pcp.inventario_codbar_total t
         WHERE t.leituras = 0
           AND (t.id_inventario, t.numero_contagem) IN (SELECT a.id_inventario, coalesce(a.numero_contagem, 1)
                                                          FROM antigas a);
        DELETE FROM vorna_pcp.inventario_codbar_ean_total t
         WHERE t.leituras = 0
           AND (t.id_inventario, t.numero_contagem) IN (SELECT a.id_inventario, coalesce(a.numero_contagem, 1)
                                                          FROM antigas a);
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER tg_inventario_codbar_total_insert
    AFTER INSERT ON vorna_pcp.inventario_codbar
    REFERENCING NEW TABLE AS novas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras();
CREATE OR REPLACE TRIGGER tg_inventario_codbar_total_update
    AFTER UPDATE ON vorna_pcp.inventario_codbar
    REFERENCING OLD TABLE AS antigas NEW TABLE AS novas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras();
CREATE OR REPLACE TRIGGER tg_inventario_codbar_total_delete
    AFTER DELETE ON vorna_pcp.inventario_codbar
    REFERENCING OLD TABLE AS antigas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras();
CREATE OR REPLACE TRIGGER tg_inventario_codbar_total_truncate
    AFTER TRUNCATE ON vorna_pcp.inventario_codbar
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras();

-- An EAN code registered for a company and product takes that product's readings of the code
-- into the company's EAN totals; one removed takes them out.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.soma_leituras_codigo_ean()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
DECLARE
    v_fonte    text;
    v_sinal    integer;
    v_produtos integer[];
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        TRUNCATE vorna_pcp.inventario_codbar_ean_total;
        RETURN NULL;
    END IF;
    -- the transition tables exist only for their operations: each is read in its own branch
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        SELECT array_agg(DISTINCT n.sequencial_produto) INTO v_produtos FROM novas n;
    END IF;
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        v_produtos := v_produtos || (SELECT array_agg(DISTINCT a.sequencial_produto) FROM antigas a);
    END IF;
    PERFORM vorna_pcp_pkg_inventario.trava_produtos_ean(v_produtos, true);
    FOR v_fonte, v_sinal IN
        SELECT f.fonte, f.sinal
          FROM (VALUES ('novas', 1), ('antigas', -1)) AS f(fonte, sinal)
         WHERE (f.fonte = 'novas' AND TG_OP IN ('INSERT', 'UPDATE'))
            OR (f.fonte = 'antigas' AND TG_OP IN ('DELETE', 'UPDATE'))
    LOOP
        EXECUTE format($sql$
            INSERT INTO vorna_pcp.inventario_codbar_ean_total AS t
                   (id_inventario, numero_contagem, sequencial_produto, codigo_empresa, leituras, peso, quantidade)
            SELECT cb.id_inventario, coalesce(cb.numero_contagem, 1), cb.sequencial_produto, e.codigo_empresa,
                   %1$s * count(*), %1$s * sum(cb.peso), %1$s * sum(cb.quantidade)
              FROM %2$I e
              JOIN vorna_pcp.inventario_codbar cb
                ON cb.sequencial_produto = e.sequencial_produto AND cb.codbar = e.codigo_ean
             GROUP BY 1, 2, 3, 4
             ORDER BY 1, 2, 3, 4
            ON CONFLICT (id_inventario, numero_contagem, codigo_empresa, sequencial_produto) DO UPDATE
               SET leituras = t.leituras + excluded.leituras,
                   peso = t.peso + excluded.peso,
                   quantidade = t.quantidade + excluded.quantidade$sql$, v_sinal, v_fonte);
    END LOOP;
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        DELETE FROM vorna_pcp.inventario_codbar_ean_total t
         WHERE t.leituras = 0
           AND (t.codigo_empresa, t.sequencial_produto) IN (SELECT e.codigo_empresa, e.sequencial_produto
                                                              FROM antigas e);
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER tg_produto_ean_leituras_insert
    AFTER INSERT ON vorna_ven.produto_ean
    REFERENCING NEW TABLE AS novas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras_codigo_ean();
CREATE OR REPLACE TRIGGER tg_produto_ean_leituras_update
    AFTER UPDATE ON vorna_ven.produto_ean
    REFERENCING OLD TABLE AS antigas NEW TABLE AS novas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras_codigo_ean();
CREATE OR REPLACE TRIGGER tg_produto_ean_leituras_delete
    AFTER DELETE ON vorna_ven.produto_ean
    REFERENCING OLD TABLE AS antigas
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras_codigo_ean();
CREATE OR REPLACE TRIGGER tg_produto_ean_leituras_truncate
    AFTER TRUNCATE ON vorna_ven.produto_ean
    FOR EACH STATEMENT EXECUTE FUNCTION vorna_pcp_pkg_inventario.soma_leituras_codigo_ean();

-- Totals of the readings already there (the triggers keep them from here on).
LOCK TABLE vorna_pcp.inventario_codbar IN SHARE MODE;
TRUNCATE vorna_pcp.inventario_codbar_total;
INSERT INTO vorna_pcp.inventario_codbar_total (id_inventario, numero_contagem, sequencial_produto, leituras, peso,
                                               quantidade)
SELECT cb.id_inventario, coalesce(cb.numero_contagem, 1), cb.sequencial_produto, count(*), sum(cb.peso),
       sum(cb.quantidade)
  FROM vorna_pcp.inventario_codbar cb
 GROUP BY 1, 2, 3;
LOCK TABLE vorna_ven.produto_ean IN SHARE MODE;
TRUNCATE vorna_pcp.inventario_codbar_ean_total;
INSERT INTO vorna_pcp.inventario_codbar_ean_total (id_inventario, numero_contagem, sequencial_produto, codigo_empresa,
                                                   leituras, peso, quantidade)
SELECT cb.id_inventario, coalesce(cb.numero_contagem, 1), cb.sequencial_produto, e.codigo_empresa, count(*),
       sum(cb.peso), sum(cb.quantidade)
  FROM vorna_pcp.inventario_codbar cb
  JOIN vorna_ven.produto_ean e ON e.sequencial_produto = cb.sequencial_produto AND e.codigo_ean = cb.codbar
 GROUP BY 1, 2, 3, 4;

-- The grids read the totals now: the per-session summing of earlier versions goes.
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.carrega_leituras_contagem(numeric, numeric, numeric);

COMMIT;
