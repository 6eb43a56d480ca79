-- Routines called by the inventory detail screen's lines.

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
