-- Finalization of an inventory counted by bar-code readings.

-- Sets the stock of the inventory's products marked "atualizar" (direct-application materials
-- apart) to the readings of count `numero_contagem`: one posting per product whose quantity or
-- weight differs, carrying the inventory and the count, so desfaz_finalizar_inventario removes it.
-- A reading without count number belongs to count 1; a reading of a weighed product (KG, LT) whose
-- code is one of the product's EAN codes for the warehouse's company is not counted.
-- The balance is the one the count closing screen shows: the warehouse's stock at the end of the
-- inventory's date (same rule as carrega_registros_est06), and the postings are dated on that day.
-- What the inventory already posted is undone first, so finalizing again replaces the adjustment.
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
    SELECT a.codigo_empresa INTO v_empresa FROM vorna_mat.almoxarifado a
     WHERE a.codigo_almoxarifado = v_inv.codigo_almoxarifado;
    CALL vorna_fis_pkg_inconsistencia_contabil.verifica_contabilizacao(v_empresa);
    v_limite := date_trunc('day', v_inv.data) + interval '1 day';

    CALL vorna_pcp_pkg_inventario.remove_ajuste_inventario(v_inv.id_inventario);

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

-- Adds the readings a statement wrote (`novas`) to the totals and takes those it removed or changed
-- (`antigas`) out; a total left without readings goes.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.soma_leituras()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        TRUNCATE vorna_pcp.inventario_codbar_total;
        RETURN NULL;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO vorna_pcp.inventario_codbar_total AS t
               (id_inventario, numero_contagem, sequencial_produto, leituras, peso, quantidade)
        SELECT n.id_inventario, coalesce(n.numero_contagem, 1), n.sequencial_produto, count(*), sum(n.peso),
               sum(n.quantidade)
          FROM novas n
         GROUP BY 1, 2, 3
         ORDER BY 1, 2, 3
        ON CONFLICT (id_inventario, numero_contagem, sequencial_produto) DO UPDATE
           SET leituras = t.leituras + excluded.leituras,
               peso = t.peso + excluded.peso,
               quantidade = t.quantidade + excluded.quantidade;
    END IF;
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        INSERT INTO vorna_pcp.inventario_codbar_total AS t
               (id_inventario, numero_contagem, sequencial_produto, leituras, peso, quantidade)
        SELECT a.id_inventario, coalesce(a.numero_contagem, 1), a.sequencial_produto, -count(*), -sum(a.peso),
               -sum(a.quantidade)
          FROM antigas a
         GROUP BY 1, 2, 3
         ORDER BY 1, 2, 3
        ON CONFLICT (id_inventario, numero_contagem, sequencial_produto) DO UPDATE
           SET leituras = t.leituras + excluded.leituras,
               peso = t.peso + excluded.peso,
               quantidade = t.quantidade + excluded.quantidade;
        DELETE FROM vorna_pcp.inventario_codbar_total t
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

-- Totals of the readings already there (the triggers keep them from here on).
LOCK TABLE vorna_pcp.inventario_codbar IN SHARE MODE;
TRUNCATE vorna_pcp.inventario_codbar_total;
INSERT INTO vorna_pcp.inventario_codbar_total (id_inventario, numero_contagem, sequencial_produto, leituras, peso,
                                               quantidade)
SELECT cb.id_inventario, coalesce(cb.numero_contagem, 1), cb.sequencial_produto, count(*), sum(cb.peso),
       sum(cb.quantidade)
  FROM vorna_pcp.inventario_codbar cb
 GROUP BY 1, 2, 3;

-- The readings of one count of an inventory, summed per product and case, into the session's
-- temporary table leitura_contagem_sessao, which the count closing screen's grids read:
-- '0' counted, '2' product not in the inventory, '3' EAN of a weighed product of the company,
-- '4' no product, '5' direct-application product. A reading without count number is count 1.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.carrega_leituras_contagem(
    p_id_inventario numeric, p_numero_contagem numeric, p_codigo_empresa numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_id       integer := p_id_inventario;
    v_contagem integer := coalesce(p_numero_contagem, 1);
    v_empresa  integer := p_codigo_empresa;
    v_linhas   bigint;
    v_analisadas real;
BEGIN
    IF to_regclass('pg_temp.leitura_contagem_sessao') IS NULL THEN
        CREATE TEMPORARY TABLE leitura_contagem_sessao (
            caso               varchar(1) NOT NULL,
            sequencial_produto integer,
            leituras           bigint     NOT NULL,
            peso               numeric,
            quantidade         numeric
        );
    END IF;
    TRUNCATE pg_temp.leitura_contagem_sessao;
    -- The readings per product come from their totals; the EAN readings are looked up per EAN code
    -- of the inventory's weighed products and taken out of the counted case.
    INSERT INTO pg_temp.leitura_contagem_sessao (caso, sequencial_produto, leituras, peso, quantidade)
    WITH leitura AS (
        SELECT t.sequencial_produto, t.leituras, t.peso, t.quantidade
          FROM vorna_pcp.inventario_codbar_total t
         WHERE t.id_inventario = v_id
           AND t.numero_contagem = v_contagem),
    ean AS (
        SELECT e.sequencial_produto, sum(x.leituras) AS leituras, sum(x.peso) AS peso,
               sum(x.quantidade) AS quantidade
          FROM vorna_ven.produto_ean e
          JOIN vorna_ven.produto p ON p.sequencial_produto = e.sequencial_produto
          JOIN vorna_pcp.inventario_produto ip
            ON ip.id_inventario = v_id AND ip.sequencial_produto = e.sequencial_produto
          CROSS JOIN LATERAL (
                SELECT count(*) AS leituras, sum(cb.peso) AS peso, sum(cb.quantidade) AS quantidade
                  FROM vorna_pcp.inventario_codbar cb
                 WHERE cb.id_inventario = v_id
                   AND cb.sequencial_produto = e.sequencial_produto
                   AND cb.codbar = e.codigo_ean
                   AND (cb.numero_contagem = v_contagem OR (cb.numero_contagem IS NULL AND v_contagem = 1))) x
         WHERE e.codigo_empresa = v_empresa
           AND p.codigo_unidade_medida IN ('KG', 'LT')
           AND x.leituras > 0
         GROUP BY e.sequencial_produto),
    classe AS (
        SELECT l.sequencial_produto, l.leituras, l.peso, l.quantidade,
               CASE WHEN l.sequencial_produto IS NULL THEN '4'
                    WHEN ip.sequencial_produto IS NULL THEN '2'
                    WHEN coalesce(m.aplicacao_direta, 0) = 1 THEN '5'
                    ELSE '0' END AS caso,
               e.leituras AS leituras_ean, e.peso AS peso_ean, e.quantidade AS quantidade_ean
          FROM leitura l
          LEFT JOIN vorna_ven.produto p ON p.sequencial_produto = l.sequencial_produto
          LEFT JOIN vorna_mat.material m ON m.codigo_material = p.codigo_material
          LEFT JOIN vorna_pcp.inventario_produto ip
            ON ip.id_inventario = v_id AND ip.sequencial_produto = l.sequencial_produto
          LEFT JOIN ean e ON e.sequencial_produto = l.sequencial_produto)
    SELECT c.caso, c.sequencial_produto, c.leituras, c.peso, c.quantidade
      FROM classe c
     WHERE c.caso <> '0'
    UNION ALL
    SELECT '0', c.sequencial_produto, c.leituras - coalesce(c.leituras_ean, 0),
           c.peso - coalesce(c.peso_ean, 0), c.quantidade - coalesce(c.quantidade_ean, 0)
      FROM classe c
     WHERE c.caso = '0' AND c.leituras > coalesce(c.leituras_ean, 0)
    UNION ALL
    SELECT '3', c.sequencial_produto, c.leituras_ean, c.peso_ean, c.quantidade_ean
      FROM classe c
     WHERE c.caso = '0' AND c.leituras_ean IS NOT NULL;
    -- statistics for the grids' plans when the table is new to the session or changed much in size
    GET DIAGNOSTICS v_linhas = ROW_COUNT;
    SELECT c.reltuples INTO v_analisadas FROM pg_class c WHERE c.oid = 'pg_temp.leitura_contagem_sessao'::regclass;
    IF v_analisadas < 0 OR v_linhas > 2 * v_analisadas + 100 OR v_linhas < v_analisadas / 2 THEN
        ANALYZE pg_temp.leitura_contagem_sessao;
    END IF;
END
$$;
