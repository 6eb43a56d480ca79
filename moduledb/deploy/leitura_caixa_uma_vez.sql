-- Deploy vorna-inventario:leitura_caixa_uma_vez to pg
-- Within one count a box label (a code that names a box) is read once: the readings keep the box
-- they name, and a unique index refuses a second reading of it in the same count, whatever writes
-- it. EAN and unknown codes keep counting every reading. Readings already stored twice are moved,
-- whole, to vorna_pcp.inventario_codbar_repetida: the first reading of each box stays.

BEGIN;
SET LOCAL client_min_messages = warning;

ALTER TABLE vorna_pcp.inventario_codbar ADD COLUMN IF NOT EXISTS id_lote_entrada bigint;
ALTER TABLE vorna_pcp.inventario_codbar
    DROP CONSTRAINT IF EXISTS ck_inventario_codbar_caixa,
    ADD CONSTRAINT ck_inventario_codbar_caixa
        CHECK (id_lote_entrada IS NULL OR codbar = '2' || lpad(id_lote_entrada::text, 12, '0'));

-- Readings of a box label that repeated an earlier reading of the same box and count, as stored.
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_codbar_repetida (
    LIKE vorna_pcp.inventario_codbar INCLUDING DEFAULTS,
    data_separacao timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_inventario_codbar_repetida PRIMARY KEY (id_inventario_codbar)
);
CREATE INDEX IF NOT EXISTS ix_inventario_codbar_repetida_inventario
    ON vorna_pcp.inventario_codbar_repetida (id_inventario);

-- The box a reading's code names: '2' and the box id in 12 digits, when that box exists.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_coleta.caixa_leitura()
    RETURNS trigger
    LANGUAGE plpgsql
AS $$
BEGIN
    SELECT le.id_lote_entrada INTO NEW.id_lote_entrada
      FROM vorna_pcp.lote_entrada le
     WHERE le.id_lote_entrada = substr(NEW.codbar, 2)::bigint;
    RETURN NEW;
END
$$;

-- Only a label-shaped code without its box runs the function (the routines give the box).
CREATE OR REPLACE TRIGGER tg_inventario_codbar_caixa
    BEFORE INSERT OR UPDATE OF codbar, id_lote_entrada ON vorna_pcp.inventario_codbar
    FOR EACH ROW
    WHEN (NEW.id_lote_entrada IS NULL AND NEW.codbar ~ '^2[0-9]{12}$')
    EXECUTE FUNCTION vorna_pcp_pkg_coleta.caixa_leitura();

-- The boxes of the readings already stored; the second and later readings of a box in a count
-- move to the repeats (the totals' triggers take them out).
LOCK TABLE vorna_pcp.inventario_codbar IN SHARE ROW EXCLUSIVE MODE;
UPDATE vorna_pcp.inventario_codbar cb
   SET id_lote_entrada = le.id_lote_entrada
  FROM vorna_pcp.lote_entrada le
 WHERE cb.codbar ~ '^2[0-9]{12}$'
   AND cb.id_lote_entrada IS NULL
   AND le.id_lote_entrada = CASE WHEN cb.codbar ~ '^2[0-9]{12}$' THEN substr(cb.codbar, 2)::bigint END;
WITH repetidas AS (
    DELETE FROM vorna_pcp.inventario_codbar cb
     WHERE cb.id_inventario_codbar IN (
               SELECT r.id_inventario_codbar
                 FROM (SELECT x.id_inventario_codbar,
                              row_number() OVER (PARTITION BY x.id_inventario, coalesce(x.numero_contagem, 1),
                                                              x.id_lote_entrada
                                                 ORDER BY x.id_inventario_codbar) AS ordem
                         FROM vorna_pcp.inventario_codbar x
                        WHERE x.id_lote_entrada IS NOT NULL) r
                WHERE r.ordem > 1)
    RETURNING cb.*
)
INSERT INTO vorna_pcp.inventario_codbar_repetida
SELECT r.*, localtimestamp(0) FROM repetidas r
ON CONFLICT DO NOTHING;

CREATE UNIQUE INDEX IF NOT EXISTS uk_inventario_codbar_caixa
    ON vorna_pcp.inventario_codbar (id_inventario, (coalesce(numero_contagem, 1)), id_lote_entrada)
    WHERE id_lote_entrada IS NOT NULL;

-- The staging table of an import: each line's box, and the lines that repeat a box.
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
END
$$;

-- A box label already read in the count is refused: "A caixa ... já foi lida ...".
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
                                             maquina_leitura, id_lote_entrada)
    VALUES (nextval('vorna_pcp.sq_inventario_codbar'), v_inv.id_inventario, v_produto, v_codbar, p_numero_contagem,
            coalesce(v_peso, p_peso, 0), coalesce(v_qtd, p_quantidade, 1), coalesce(p_data_leitura, localtimestamp(0)),
            upper(coalesce(p_usuario, session_user)), p_maquina, v_lote.id_lote_entrada)
    ON CONFLICT (id_inventario, (coalesce(numero_contagem, 1)), id_lote_entrada) WHERE id_lote_entrada IS NOT NULL
    DO NOTHING
    RETURNING id_inventario_codbar INTO v_id;
    IF v_id IS NULL THEN
        RAISE EXCEPTION 'A caixa % já foi lida na contagem % do inventário %.', v_lote.id_lote_entrada,
            p_numero_contagem, v_inv.id_inventario;
    END IF;
    RETURN v_id;
END
$$;

-- As before, and a box label read again (later in the file, or already stored for the count,
-- or stored meanwhile by another reader) is a double scan: not stored, its line marked `repetida`
-- in the staging table. The checks run over the whole file at once.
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
