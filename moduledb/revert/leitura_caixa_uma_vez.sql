-- Revert vorna-inventario:leitura_caixa_uma_vez from pg
-- The routines as they were; the repeated readings go back among the readings.

BEGIN;
SET LOCAL client_min_messages = warning;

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

DROP INDEX IF EXISTS vorna_pcp.uk_inventario_codbar_caixa;
DROP TRIGGER IF EXISTS tg_inventario_codbar_caixa ON vorna_pcp.inventario_codbar;
DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.caixa_leitura();
INSERT INTO vorna_pcp.inventario_codbar (id_inventario_codbar, id_inventario, sequencial_produto, codbar, numero_contagem, peso, quantidade,
                                             data_leitura, usuario_leitura, maquina_leitura)
SELECT id_inventario_codbar, id_inventario, sequencial_produto, codbar, numero_contagem, peso, quantidade,
       data_leitura, usuario_leitura, maquina_leitura
  FROM vorna_pcp.inventario_codbar_repetida
ON CONFLICT DO NOTHING;
DROP TABLE IF EXISTS vorna_pcp.inventario_codbar_repetida;
ALTER TABLE vorna_pcp.inventario_codbar DROP CONSTRAINT IF EXISTS ck_inventario_codbar_caixa;
ALTER TABLE vorna_pcp.inventario_codbar DROP COLUMN IF EXISTS id_lote_entrada;

COMMIT;
