-- Revert vorna-inventario:importa_leituras_uma_passada from pg
-- The import's routines as they were: the double scans looked for before the insert.

BEGIN;
SET LOCAL client_min_messages = warning;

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
        repetida     boolean NOT NULL DEFAULT false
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
    v_n       bigint;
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

    -- double scans: a box's later lines in the file (only codes found more than once are ranked)
    UPDATE pg_temp.leitura_importada s
       SET repetida = true
      FROM (SELECT y.linha, row_number() OVER (PARTITION BY y.codigo ORDER BY y.linha) AS ordem
              FROM (SELECT x.linha, trim(x.codbar) AS codigo FROM pg_temp.leitura_importada x) y
             WHERE y.codigo IN (SELECT trim(z.codbar)
                                  FROM pg_temp.leitura_importada z
                                 WHERE trim(z.codbar) ~ '^2[0-9]{12}$'
                                 GROUP BY 1
                                HAVING count(*) > 1)) r
     WHERE s.linha = r.linha
       AND r.ordem > 1
       AND EXISTS (SELECT 1 FROM vorna_pcp.lote_entrada le
                    WHERE le.id_lote_entrada = CASE WHEN trim(s.codbar) ~ '^2[0-9]{12}$'
                                                    THEN substr(trim(s.codbar), 2)::bigint END);
    -- and the lines of a box already read in the count (the box ids taken once, so that no plan
    -- pairs every stored reading with every line)
    WITH caixas AS MATERIALIZED (
        SELECT s.linha, substr(trim(s.codbar), 2)::bigint AS id_lote_entrada
          FROM pg_temp.leitura_importada s
         WHERE NOT s.repetida AND trim(s.codbar) ~ '^2[0-9]{12}$'
    )
    UPDATE pg_temp.leitura_importada s
       SET repetida = true
      FROM caixas c
     WHERE s.linha = c.linha
       AND EXISTS (SELECT 1 FROM vorna_pcp.inventario_codbar cb
                    WHERE cb.id_inventario = v_inv.id_inventario
                      AND coalesce(cb.numero_contagem, 1) = p_numero_contagem::integer
                      AND cb.id_lote_entrada = c.id_lote_entrada);

    WITH gravadas AS (
        INSERT INTO vorna_pcp.inventario_codbar AS cb (id_inventario_codbar, id_inventario, sequencial_produto,
                                                       codbar, numero_contagem, peso, quantidade, data_leitura,
                                                       usuario_leitura, maquina_leitura, id_lote_entrada)
        SELECT nextval('vorna_pcp.sq_inventario_codbar'), v_inv.id_inventario,
               coalesce(le.sequencial_produto, ean.sequencial_produto), l.codbar, p_numero_contagem,
               coalesce(l.peso, le.peso, 0), coalesce(l.quantidade, le.quantidade, 1),
               coalesce(l.data_leitura, localtimestamp(0)), v_usuario, p_maquina, le.id_lote_entrada
          FROM (SELECT s.linha, trim(s.codbar) AS codbar, s.peso, s.quantidade, s.data_leitura
                  FROM pg_temp.leitura_importada s
                 WHERE NOT s.repetida) l
          LEFT JOIN vorna_pcp.lote_entrada le
            ON le.id_lote_entrada = CASE WHEN l.codbar ~ '^2[0-9]{12}$' THEN substr(l.codbar, 2)::bigint END
          LEFT JOIN (SELECT pe.codigo_ean, min(pe.sequencial_produto) AS sequencial_produto
                       FROM vorna_ven.produto_ean pe
                      WHERE pe.codigo_empresa = v_empresa
                      GROUP BY pe.codigo_ean) ean
            ON ean.codigo_ean = l.codbar AND le.id_lote_entrada IS NULL
         ORDER BY l.linha
        ON CONFLICT (id_inventario, (coalesce(numero_contagem, 1)), id_lote_entrada) WHERE id_lote_entrada IS NOT NULL
        DO NOTHING
        RETURNING 1
    )
    SELECT count(*) INTO v_n FROM gravadas;

    -- boxes another reader stored meanwhile: their lines are double scans too
    IF v_n < (SELECT count(*) FROM pg_temp.leitura_importada s WHERE NOT s.repetida) THEN
        WITH caixas AS MATERIALIZED (
            SELECT s.linha, substr(trim(s.codbar), 2)::bigint AS id_lote_entrada
              FROM pg_temp.leitura_importada s
             WHERE NOT s.repetida AND trim(s.codbar) ~ '^2[0-9]{12}$'
        )
        UPDATE pg_temp.leitura_importada s
           SET repetida = true
          FROM caixas c
         WHERE s.linha = c.linha
           AND EXISTS (SELECT 1 FROM vorna_pcp.inventario_codbar cb
                        WHERE cb.id_inventario = v_inv.id_inventario
                          AND coalesce(cb.numero_contagem, 1) = p_numero_contagem::integer
                          AND cb.id_lote_entrada = c.id_lote_entrada
                          AND cb.xmin <> pg_current_xact_id()::xid);
    END IF;
    RETURN v_n;
END
$$;

COMMIT;
