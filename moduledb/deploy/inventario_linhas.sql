-- Deploy vorna-inventario:inventario_linhas to pg
-- Routines of the inventory's lines: inclusion of products and addresses, blocks of an address.

BEGIN;
SET LOCAL client_min_messages = warning;

-- True when the part of an address description at (posicao, tamanho) matches `valor`. An empty
-- value matches anything, and so does any value for a part the chamber does not have. Parts
-- made of digits compare as numbers ("1" matches "01"), others as upper-case text.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.parte_endereco_confere(
    descricao text, posicao integer, tamanho integer, valor text) RETURNS boolean
    LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
    v_parte text;
    v_valor text := upper(trim(valor));
BEGIN
    IF v_valor IS NULL OR v_valor = '' OR posicao IS NULL OR tamanho IS NULL THEN
        RETURN true;
    END IF;
    v_parte := trim(substr(upper(descricao), posicao, tamanho));
    IF v_parte ~ '^[0-9]+$' AND v_valor ~ '^[0-9]+$' THEN
        RETURN v_parte::numeric = v_valor::numeric;
    END IF;
    RETURN v_parte = v_valor;
END
$$;

-- Locks and returns the pending inventory `p_id`; raises when it does not exist or is not pending.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.inventario_pendente(p_id numeric)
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
    IF v_inv.situacao <> 0 THEN
        RAISE EXCEPTION 'Inventário % não está pendente: não é possível incluir itens.', v_inv.id_inventario;
    END IF;
    RETURN v_inv;
END
$$;

-- Adds as product lines of a pending inventory every product in stock (boxes neither cancelled
-- nor shipped) in the inventory's warehouse, skipping the products already in it.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(id_inventario numeric)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv vorna_pcp.inventario := vorna_pcp_pkg_inventario.inventario_pendente(incluir_produtos_almoxarifado.id_inventario);
BEGIN
    INSERT INTO vorna_pcp.inventario_produto (id_inventario_produto, id_inventario, sequencial_produto, atualizar)
    SELECT nextval('vorna_pcp.sq_inventario_produto'), v_inv.id_inventario, s.sequencial_produto, 0
      FROM (SELECT DISTINCT le.sequencial_produto
              FROM vorna_pcp.lote_entrada le
             WHERE le.codigo_almoxarifado = v_inv.codigo_almoxarifado
               AND le.cancelado = 0
               AND le.expedido = 0
               AND NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario_produto ip
                                WHERE ip.id_inventario = v_inv.id_inventario
                                  AND ip.sequencial_produto = le.sequencial_produto)
             ORDER BY le.sequencial_produto) s;
END
$$;

-- Adds as address lines of a pending inventory the active addresses of chamber `id_camara` in the
-- inventory's warehouse whose aisle, column, level and slot match the values given (an empty or
-- NULL value means any), leaving out the address of the inventory's operation and the addresses
-- already in the inventory.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.incluir_endereco_almoxarifado(
    id_inventario numeric, codigo_almoxarifado numeric, id_camara numeric,
    rua text, coluna text, nivel text, apto text)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_inv      vorna_pcp.inventario := vorna_pcp_pkg_inventario.inventario_pendente(incluir_endereco_almoxarifado.id_inventario);
    v_camara   vorna_mat.camara;
    v_endereco integer;
BEGIN
    IF incluir_endereco_almoxarifado.codigo_almoxarifado IS DISTINCT FROM v_inv.codigo_almoxarifado THEN
        RAISE EXCEPTION 'O almoxarifado % não é o almoxarifado do inventário %.',
            coalesce(incluir_endereco_almoxarifado.codigo_almoxarifado::text, '(nulo)'), v_inv.id_inventario;
    END IF;
    IF coalesce(incluir_endereco_almoxarifado.id_camara, 0) = 0 THEN
        RAISE EXCEPTION 'Câmara não informada.';
    END IF;
    SELECT * INTO v_camara FROM vorna_mat.camara c
     WHERE c.id_camara = incluir_endereco_almoxarifado.id_camara AND c.ativo = 1;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Câmara inválida ou não cadastrada.';
    END IF;

    SELECT o.id_endereco_almoxarifado INTO v_endereco
      FROM vorna_pcp.operacao_inventario o WHERE o.codigo_operacao = v_inv.codigo_operacao;

    INSERT INTO vorna_pcp.inventario_endereco (id_inventario_endereco, id_inventario, codigo_almoxarifado,
                                               id_endereco_almoxarifado)
    SELECT nextval('vorna_pcp.sq_inventario_endereco'), v_inv.id_inventario, v_inv.codigo_almoxarifado,
           s.id_endereco_almoxarifado
      FROM (SELECT e.id_endereco_almoxarifado
              FROM vorna_mat.endereco_almoxarifado e
             WHERE e.codigo_almoxarifado = v_inv.codigo_almoxarifado
               AND e.id_camara = v_camara.id_camara
               AND e.ativo = 1
               AND e.id_endereco_almoxarifado IS DISTINCT FROM v_endereco
               AND vorna_pcp_pkg_inventario.parte_endereco_confere(e.descricao, v_camara.posicao_rua, v_camara.tamanho_rua, rua)
               AND vorna_pcp_pkg_inventario.parte_endereco_confere(e.descricao, v_camara.posicao_coluna, v_camara.tamanho_coluna, coluna)
               AND vorna_pcp_pkg_inventario.parte_endereco_confere(e.descricao, v_camara.posicao_nivel, v_camara.tamanho_nivel, nivel)
               AND vorna_pcp_pkg_inventario.parte_endereco_confere(e.descricao, v_camara.posicao_apto, v_camara.tamanho_apto, apto)
               AND NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario_endereco ie
                                WHERE ie.id_inventario = v_inv.id_inventario
                                  AND ie.codigo_almoxarifado = v_inv.codigo_almoxarifado
                                  AND ie.id_endereco_almoxarifado = e.id_endereco_almoxarifado)
             ORDER BY e.busca) s;
END
$$;

-- Blocks (p_operacao = 1) or unblocks (0) the boxes in stock at one address of the inventory's
-- warehouse, writing a block history row per box with the operation's sector and its block or
-- unblock reason. Does nothing when the inventory's operation lacks the sector or either reason.
-- With p_commit each box is committed on its own (call it outside an explicit transaction);
-- without it the changes go with the caller's transaction.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.bloqueia_etiquetas_endereco(
    p_id_inventario numeric, p_operacao numeric, p_id_endereco_almoxarifado numeric, p_commit boolean DEFAULT true)
    LANGUAGE plpgsql
AS $$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT le.id_lote_entrada, op.id_setor_industria,
               CASE WHEN p_operacao = 1 THEN op.id_motivo_bloqueio ELSE op.id_motivo_desbloqueio END AS id_motivo
          FROM vorna_pcp.inventario iv
          JOIN vorna_pcp.operacao_inventario op ON op.codigo_operacao = iv.codigo_operacao
          JOIN vorna_pcp.lote_entrada le ON le.codigo_almoxarifado = iv.codigo_almoxarifado
         WHERE iv.id_inventario = p_id_inventario
           AND le.id_endereco_almoxarifado = p_id_endereco_almoxarifado
           AND le.cancelado = 0
           AND le.expedido = 0
           AND op.id_motivo_bloqueio IS NOT NULL
           AND op.id_motivo_desbloqueio IS NOT NULL
           AND op.id_setor_industria IS NOT NULL
         ORDER BY le.id_lote_entrada
    LOOP
        INSERT INTO vorna_pcp.hist_bloqueio_lote_entrada (id_hist_bloqueio_lote_entrada, id_lote_entrada,
                                                          id_setor_industria, id_motivo_bloqueio, bloqueado,
                                                          data_operacao, usuario)
        VALUES (nextval('vorna_pcp.sq_hist_bloqueio_lote_entrada'), r.id_lote_entrada, r.id_setor_industria,
                r.id_motivo, p_operacao, localtimestamp(0), upper(session_user));
        UPDATE vorna_pcp.lote_entrada SET bloqueado = p_operacao WHERE id_lote_entrada = r.id_lote_entrada;
        IF p_commit THEN
            COMMIT;
        END IF;
    END LOOP;
END
$$;

COMMIT;
