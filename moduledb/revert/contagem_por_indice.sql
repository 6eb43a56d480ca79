-- Revert vorna-inventario:contagem_por_indice from pg
-- The count's routines as they were.

BEGIN;
SET LOCAL client_min_messages = warning;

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

CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.ultima_contagem_liberada(p_id numeric) RETURNS integer
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce(max(c.numero_contagem_liberada), 1)
      FROM vorna_pcp.controle_contagem_inventario c WHERE c.id_inventario = p_id
$$;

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

DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.chave_inteira(numeric);

COMMIT;
