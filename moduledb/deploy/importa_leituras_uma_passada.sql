-- Deploy vorna-inventario:importa_leituras_uma_passada to pg
-- A reader's file in one pass: the staging table works out each line's box once (as COPY writes
-- the line), and one insert in file order stores every line; the boxes' unique index leaves out
-- a box read again (later in the file, already stored for the count, or stored meanwhile by
-- another reader). Only when something was left out are its lines looked for and marked: at
-- once when the caller named the lines that repeat a label of the file, otherwise by a search.

BEGIN;
SET LOCAL client_min_messages = warning;

-- The staging table of an import: the caller's lines (with, for a label read again in the file,
-- the line that read it first), each line's box label, and the lines that repeat a box.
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
        data_leitura timestamp(0),
        repetida     boolean NOT NULL DEFAULT false,
        primeira     integer,
        caixa        bigint GENERATED ALWAYS AS (
                         CASE WHEN trim(codbar) ~ '^2[0-9]{12}$' THEN substr(trim(codbar), 2)::bigint END) STORED
    ) ON COMMIT DROP;
    GRANT SELECT, UPDATE ON pg_temp.leitura_importada TO vorna_rotina;
END
$$;

CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.importa_leituras(
    p_id_inventario numeric, p_numero_contagem numeric, p_usuario text DEFAULT NULL, p_maquina text DEFAULT NULL)
    RETURNS bigint
    LANGUAGE plpgsql
    SET work_mem = '64MB'
AS $$
DECLARE
    v_inv     vorna_pcp.inventario := vorna_pcp_pkg_coleta.inventario_em_contagem(p_id_inventario, p_numero_contagem);
    v_empresa integer;
    v_linha   integer;
    v_erro    text;
    v_linhas  bigint;
    v_n       bigint;
    v_marcadas bigint;
    v_usuario text := upper(coalesce(p_usuario, session_user));
BEGIN
    -- the caller analyzes the staging table after its COPY (only its owner may)
    -- the lines out of range found by plain comparisons first; their messages from erro_leitura
    SELECT l.linha, vorna_pcp_pkg_coleta.erro_leitura(l.codbar, l.peso, l.quantidade) INTO v_linha, v_erro
      FROM pg_temp.leitura_importada l
     WHERE (l.codbar IS NULL OR length(l.codbar) > 100 OR l.codbar ~ '[[:cntrl:]]|^ *$'
            OR NOT (l.peso >= 0 AND l.peso < 1000000) OR NOT (l.quantidade > 0 AND l.quantidade < 1000000))
       AND vorna_pcp_pkg_coleta.erro_leitura(l.codbar, l.peso, l.quantidade) IS NOT NULL
     ORDER BY l.linha
     LIMIT 1;
    IF v_erro IS NOT NULL THEN
        RAISE EXCEPTION 'linha %: %', v_linha, v_erro;
    END IF;
    SELECT a.codigo_empresa INTO v_empresa
      FROM vorna_mat.almoxarifado a WHERE a.codigo_almoxarifado = v_inv.codigo_almoxarifado;
    SELECT count(*) INTO v_linhas FROM pg_temp.leitura_importada;

    -- Every line in file order: a box's first line wins; its later lines, and the boxes already
    -- read in the count (before, or meanwhile by another reader), hit the unique index and are
    -- left out.
    WITH gravadas AS (
        INSERT INTO vorna_pcp.inventario_codbar AS cb (id_inventario_codbar, id_inventario, sequencial_produto,
                                                       codbar, numero_contagem, peso, quantidade, data_leitura,
                                                       usuario_leitura, maquina_leitura, id_lote_entrada)
        SELECT nextval('vorna_pcp.sq_inventario_codbar'), v_inv.id_inventario,
               coalesce(le.sequencial_produto, ean.sequencial_produto), trim(s.codbar), p_numero_contagem,
               coalesce(s.peso, le.peso, 0), coalesce(s.quantidade, le.quantidade, 1),
               coalesce(s.data_leitura, localtimestamp(0)), v_usuario, p_maquina, le.id_lote_entrada
          FROM pg_temp.leitura_importada s
          LEFT JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = s.caixa
          LEFT JOIN (SELECT pe.codigo_ean, min(pe.sequencial_produto) AS sequencial_produto
                       FROM vorna_ven.produto_ean pe
                      WHERE pe.codigo_empresa = v_empresa
                      GROUP BY pe.codigo_ean) ean
            ON ean.codigo_ean = trim(s.codbar) AND le.id_lote_entrada IS NULL
         ORDER BY s.linha
        ON CONFLICT (id_inventario, (coalesce(numero_contagem, 1)), id_lote_entrada) WHERE id_lote_entrada IS NOT NULL
        DO NOTHING
        RETURNING 1
    )
    SELECT count(*) INTO v_n FROM gravadas;
    IF v_n = v_linhas THEN
        RETURN v_n;
    END IF;

    -- Lines left out. First those the caller named as repeating an earlier line's label
    -- (`primeira`), checked here: when they are all the lines left out, that is the answer.
    UPDATE pg_temp.leitura_importada s
       SET repetida = true
      FROM pg_temp.leitura_importada p
     WHERE s.primeira IS NOT NULL
       AND p.linha = s.primeira
       AND p.linha < s.linha
       AND p.caixa = s.caixa
       AND EXISTS (SELECT 1 FROM vorna_pcp.lote_entrada le WHERE le.id_lote_entrada = s.caixa);
    GET DIAGNOSTICS v_marcadas = ROW_COUNT;
    IF v_n + v_marcadas <> v_linhas THEN
        -- otherwise every line of a box: its lines after the first, and the lines of a box whose
        -- reading in the count is not this transaction's
        UPDATE pg_temp.leitura_importada s SET repetida = false WHERE s.repetida;
        UPDATE pg_temp.leitura_importada s
           SET repetida = true
          FROM (SELECT x.linha, x.caixa, row_number() OVER (PARTITION BY x.caixa ORDER BY x.linha) AS ordem
                  FROM pg_temp.leitura_importada x
                 WHERE x.caixa IS NOT NULL) r
         WHERE s.linha = r.linha
           AND EXISTS (SELECT 1 FROM vorna_pcp.lote_entrada le WHERE le.id_lote_entrada = r.caixa)
           AND (r.ordem > 1
                OR EXISTS (SELECT 1 FROM vorna_pcp.inventario_codbar cb
                            WHERE cb.id_inventario = v_inv.id_inventario
                              AND coalesce(cb.numero_contagem, 1) = p_numero_contagem::integer
                              AND cb.id_lote_entrada = r.caixa
                              AND cb.xmin <> pg_current_xact_id()::xid));
    END IF;
    RETURN v_n;
END
$$;

COMMIT;
