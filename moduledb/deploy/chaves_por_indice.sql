-- Deploy vorna-inventario:chaves_por_indice to pg
-- The routines of the finalization, its undoing, the release and the lines find their rows by the
-- keys' indexes: each numeric key they are given compared as an exact integer (or as nothing when
-- it is not one), not the key column turned into numeric for every row of stock postings, boxes
-- and movements.

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.inventario_pendente(p_id numeric)
 RETURNS vorna_pcp.inventario
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $function$
DECLARE
    v_inv vorna_pcp.inventario;
    chave_id bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id);
BEGIN
    SELECT * INTO v_inv FROM vorna_pcp.inventario i WHERE i.id_inventario = chave_id FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Inventário % não cadastrado.', coalesce(p_id::text, '(nulo)');
    END IF;
    IF v_inv.situacao <> 0 THEN
        RAISE EXCEPTION 'Inventário % não está pendente: não é possível incluir itens.', v_inv.id_inventario;
    END IF;
    RETURN v_inv;
END
$function$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.bloqueia_etiquetas_endereco(IN p_id_inventario numeric, IN p_operacao numeric, IN p_id_endereco_almoxarifado numeric, IN p_commit boolean DEFAULT true)
 LANGUAGE plpgsql
AS $procedure$
DECLARE
    r record;
    chave_id_inventario bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id_inventario);
    chave_id_endereco_almoxarifado bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id_endereco_almoxarifado);
BEGIN
    FOR r IN
        SELECT le.id_lote_entrada
          FROM vorna_pcp.inventario iv
          JOIN vorna_pcp.lote_entrada le ON le.codigo_almoxarifado = iv.codigo_almoxarifado
         WHERE iv.id_inventario = chave_id_inventario
           AND le.id_endereco_almoxarifado = chave_id_endereco_almoxarifado
           AND le.cancelado = 0
           AND le.expedido = 0
         ORDER BY le.id_lote_entrada
    LOOP
        CALL vorna_pcp_pkg_inventario.bloqueia_etiqueta_endereco(p_id_inventario, p_operacao,
                                                                 p_id_endereco_almoxarifado, r.id_lote_entrada);
        IF p_commit THEN
            COMMIT;
        END IF;
    END LOOP;
END
$procedure$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.bloqueia_etiqueta_endereco(IN p_id_inventario numeric, IN p_operacao numeric, IN p_id_endereco_almoxarifado numeric, IN p_id_lote_entrada numeric)
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $procedure$
DECLARE
    r record;
    chave_id_inventario bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id_inventario);
    chave_id_lote_entrada bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id_lote_entrada);
    chave_id_endereco_almoxarifado bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id_endereco_almoxarifado);
BEGIN
    FOR r IN
        SELECT le.id_lote_entrada, op.id_setor_industria,
               CASE WHEN p_operacao = 1 THEN op.id_motivo_bloqueio ELSE op.id_motivo_desbloqueio END AS id_motivo
          FROM vorna_pcp.inventario iv
          JOIN vorna_pcp.operacao_inventario op ON op.codigo_operacao = iv.codigo_operacao
          JOIN vorna_pcp.lote_entrada le ON le.codigo_almoxarifado = iv.codigo_almoxarifado
         WHERE iv.id_inventario = chave_id_inventario
           AND le.id_lote_entrada = chave_id_lote_entrada
           AND le.id_endereco_almoxarifado = chave_id_endereco_almoxarifado
           AND le.cancelado = 0
           AND le.expedido = 0
           AND op.id_motivo_bloqueio IS NOT NULL
           AND op.id_motivo_desbloqueio IS NOT NULL
           AND op.id_setor_industria IS NOT NULL
    LOOP
        INSERT INTO vorna_pcp.hist_bloqueio_lote_entrada (id_hist_bloqueio_lote_entrada, id_lote_entrada,
                                                          id_setor_industria, id_motivo_bloqueio, bloqueado,
                                                          data_operacao, usuario)
        VALUES (nextval('vorna_pcp.sq_hist_bloqueio_lote_entrada'), r.id_lote_entrada, r.id_setor_industria,
                r.id_motivo, p_operacao, localtimestamp(0), upper(session_user));
        UPDATE vorna_pcp.lote_entrada SET bloqueado = p_operacao WHERE id_lote_entrada = r.id_lote_entrada;
    END LOOP;
END
$procedure$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.desfaz_movimentos(IN p_id numeric, IN p_origens text[])
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $procedure$
DECLARE
    r record;
    chave_id bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id);
BEGIN
    FOR r IN
        SELECT m.* FROM vorna_pcp.inventario_movimento_lote m
         WHERE m.id_inventario = chave_id AND m.origem = ANY (p_origens)
         ORDER BY m.id_inventario_movimento_lote DESC
    LOOP
        UPDATE vorna_pcp.lote_entrada
           SET id_endereco_almoxarifado = r.id_endereco_anterior, id_pallet = r.id_pallet_anterior
         WHERE id_lote_entrada = r.id_lote_entrada;
    END LOOP;
    DELETE FROM vorna_pcp.inventario_movimento_lote m WHERE m.id_inventario = chave_id AND m.origem = ANY (p_origens);
END
$procedure$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.remove_ajuste_inventario(IN p_id numeric)
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $procedure$
DECLARE
    chave_id bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id);
BEGIN
    DELETE FROM vorna_pcp.lancamento_estoque l WHERE l.id_inventario = chave_id;
    CALL vorna_pcp_pkg_inventario.desfaz_movimentos(p_id, ARRAY['F', 'L']);
END
$procedure$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.remove_ajuste_finalizacao(IN p_id numeric)
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $procedure$
DECLARE
    chave_id bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id);
BEGIN
    DELETE FROM vorna_pcp.lancamento_estoque l WHERE l.id_inventario = chave_id;
    CALL vorna_pcp_pkg_inventario.desfaz_movimentos(p_id, ARRAY['F']);
END
$procedure$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.recolhe_caixas_fora_inventario(IN p_id numeric, IN p_numero_contagem numeric)
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $procedure$
DECLARE
    r record;
    chave_id bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id);
    chave_numero_contagem bigint := vorna_pcp_pkg_inventario.chave_inteira(p_numero_contagem);
BEGIN
    FOR r IN
        SELECT DISTINCT ON (le.id_lote_entrada)
               le.id_lote_entrada, le.id_endereco_almoxarifado AS endereco_anterior, le.id_pallet AS pallet_anterior,
               ic.id_endereco_almoxarifado AS endereco_novo, coalesce(ic.id_pallet, le.id_pallet) AS pallet_novo
          FROM vorna_pcp.inventario_contagem ic
          JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = ic.id_inventario_produto
          JOIN vorna_pcp.inventario i ON i.id_inventario = ip.id_inventario
          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = ic.id_lote_entrada
         WHERE ip.id_inventario = chave_id
           AND ic.numero_contagem = chave_numero_contagem
           AND ic.id_endereco_almoxarifado IS NOT NULL
           AND le.codigo_almoxarifado = i.codigo_almoxarifado
           AND le.cancelado = 0 AND le.expedido = 0
           AND NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario_endereco ie
                            WHERE ie.id_inventario = chave_id
                              AND ie.id_endereco_almoxarifado = le.id_endereco_almoxarifado)
           AND EXISTS (SELECT 1 FROM vorna_pcp.inventario_endereco ie
                        WHERE ie.id_inventario = chave_id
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
$procedure$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.reenderecar_contagem(IN p_id numeric, IN p_numero_contagem numeric)
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $procedure$
DECLARE
    r record;
    chave_id bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id);
    chave_numero_contagem bigint := vorna_pcp_pkg_inventario.chave_inteira(p_numero_contagem);
BEGIN
    FOR r IN
        SELECT t.id_lote_entrada, le.id_endereco_almoxarifado AS endereco_anterior, le.id_pallet AS pallet_anterior,
               t.id_end_almoxarifado_contagem AS endereco_novo, coalesce(t.id_pallet_contagem, le.id_pallet) AS pallet_novo
          FROM vorna_pcp.temp_contagem_endereco_pallet t
          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = t.id_lote_entrada
         WHERE t.id_inventario = chave_id
           AND t.numero_contagem = chave_numero_contagem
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
$procedure$;

CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_controle_cont_inventario.insere_inventario_produto(IN id_inventario numeric)
 LANGUAGE plpgsql
 SECURITY DEFINER
 SET search_path TO 'pg_catalog', 'pg_temp'
AS $procedure$
DECLARE
    p_id ALIAS FOR id_inventario;
    chave_id bigint := vorna_pcp_pkg_inventario.chave_inteira(p_id);
BEGIN
    IF NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario i WHERE i.id_inventario = chave_id) THEN
        RAISE EXCEPTION 'Inventário % não cadastrado.', p_id;
    END IF;
    INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar)
    SELECT nextval('vorna_pcp.sq_inventario_produto'), p_id, n.sequencial_produto, 0
      FROM (SELECT t.sequencial_produto
              FROM vorna_pcp.temp_contagem_endereco_pallet t
             WHERE t.id_inventario = chave_id
               AND t.sequencial_produto IS NOT NULL
            UNION
            SELECT le.sequencial_produto
              FROM vorna_pcp.inventario i
              JOIN vorna_pcp.inventario_endereco ie ON ie.id_inventario = i.id_inventario
              JOIN vorna_pcp.lote_entrada le
                ON le.codigo_almoxarifado = i.codigo_almoxarifado
               AND le.id_endereco_almoxarifado = ie.id_endereco_almoxarifado
             WHERE i.id_inventario = chave_id
               AND le.cancelado = 0
               AND le.expedido = 0) n
     WHERE NOT EXISTS (SELECT 1
                         FROM vorna_pcp.inventario_produto ip
                        WHERE ip.id_inventario = chave_id
                          AND ip.sequencial_produto = n.sequencial_produto)
     ORDER BY n.sequencial_produto
    ON CONFLICT DO NOTHING;
END
$procedure$;

COMMIT;
