-- Deploy vorna-inventario:divergencias_por_posicao to pg
-- The finalization's check for divergent positions groups only the rows that can make a position
-- divergent, not every box of the count.

BEGIN;
SET LOCAL client_min_messages = warning;

-- The rows of a count's working table that can make a position divergent: a box whose stock and
-- counted sides differ, whose places differ, with a pallet count or a negative weight. Every other
-- box is in stock and counted alike at one place.
CREATE INDEX IF NOT EXISTS ix_temp_contagem_diferente ON vorna_pcp.temp_contagem_endereco_pallet (id_inventario)
 WHERE coalesce(volume_estoque, 0) <> coalesce(volume_contagem, 0)
    OR coalesce(peso_estoque, 0) <> coalesce(peso_contagem, 0)
    OR id_end_almoxarifado_estoque <> id_end_almoxarifado_contagem
    OR id_camara_estoque <> id_camara_contagem
    OR id_pallet_estoque <> id_pallet_contagem
    OR coalesce(volume_contagem_pallet, 0) <> 0
    OR coalesce(peso_contagem_pallet, 0) <> 0
    OR peso_estoque < 0
    OR peso_contagem < 0;

-- The rows of the working table of an inventory and count (0: every count), only those of the
-- index above when p_diferentes, with the positions the divergence check compares: the stock
-- position at an address operation, the counted one only at count 1 of an operation by pallet, and
-- the pallet's own count (count 1) beside the box's.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.posicoes_contagem(
    p_id_inventario integer, p_numero_contagem integer, p_diferentes boolean)
    RETURNS TABLE (
        id_end_almoxarifado_estoque integer, id_camara_estoque integer, id_pallet_estoque bigint,
        id_end_almoxarifado_contagem integer, id_camara_contagem integer, id_pallet_contagem bigint,
        volume_contagem_pallet numeric, peso_contagem_pallet numeric, volume_estoque numeric,
        peso_estoque numeric, volume_contagem numeric, peso_contagem numeric)
    LANGUAGE sql
    STABLE
AS $$
    select case when cep.realizar_contagem_endereco = 1 then cep.id_end_almoxarifado_estoque end,
           case when cep.realizar_contagem_endereco = 1 then cep.id_camara_estoque end,
           case when cep.realizar_contagem_endereco = 1 then cep.id_pallet_estoque end,
           case when cep.realizar_contagem_pallet = 1 and cep.numero_contagem = 1
                then cep.id_end_almoxarifado_contagem end,
           case when cep.realizar_contagem_pallet = 1 and cep.numero_contagem = 1
                then cep.id_camara_contagem end,
           case when cep.realizar_contagem_pallet = 1 and cep.numero_contagem = 1
                then cep.id_pallet_contagem end,
           case when cep.numero_contagem = 1 then coalesce(cep.volume_contagem_pallet, 0) else 0 end,
           case when cep.numero_contagem = 1 then coalesce(cep.peso_contagem_pallet, 0) else 0 end,
           coalesce(cep.volume_estoque, 0), coalesce(cep.peso_estoque, 0),
           coalesce(cep.volume_contagem, 0), coalesce(cep.peso_contagem, 0)
      from vorna_pcp.temp_contagem_endereco_pallet cep
     where cep.id_inventario = p_id_inventario
       and (cep.numero_contagem = p_numero_contagem
            or (p_numero_contagem = 0 and cep.numero_contagem is not null))
       and (not p_diferentes
            or coalesce(cep.volume_estoque, 0) <> coalesce(cep.volume_contagem, 0)
            or coalesce(cep.peso_estoque, 0) <> coalesce(cep.peso_contagem, 0)
            or cep.id_end_almoxarifado_estoque <> cep.id_end_almoxarifado_contagem
            or cep.id_camara_estoque <> cep.id_camara_contagem
            or cep.id_pallet_estoque <> cep.id_pallet_contagem
            or coalesce(cep.volume_contagem_pallet, 0) <> 0
            or coalesce(cep.peso_contagem_pallet, 0) <> 0
            or cep.peso_estoque < 0
            or cep.peso_contagem < 0)
$$;

-- The divergent positions of a count over all chambers, for the closing's finalization: the
-- positions whose weight, volume or place differ between stock and count (and which weigh
-- something). A box in stock and counted alike at one position adds as much to both sides, so only
-- the other boxes are grouped: those whose sides differ, whose places differ, that have a pallet
-- count (its figures replace the boxes' sum, so all its boxes are taken) or a negative weight. The
-- weight of a position is then exact but where the boxes taken weigh nothing or a negative weight
-- was seen: there the position's every box is summed.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.divergencias_contagem(
    p_id_inventario integer, p_numero_contagem integer)
    RETURNS TABLE (
        id_end_almoxarifado_estoque integer, id_camara_estoque integer, id_pallet_estoque bigint,
        id_end_almoxarifado_contagem integer, id_camara_contagem integer, id_pallet_contagem bigint,
        diferenca text)
    LANGUAGE sql
    STABLE
    SET work_mem = '64MB'
    SET enable_sort = off
    SET jit = off
AS $$
    with r as (
        select p.* from vorna_pcp_pkg_inventario.posicoes_contagem(p_id_inventario, p_numero_contagem, true) p
    ), g as (
        select r.id_end_almoxarifado_estoque, r.id_camara_estoque, r.id_pallet_estoque,
               r.id_end_almoxarifado_contagem, r.id_camara_contagem, r.id_pallet_contagem,
               r.volume_contagem_pallet, r.peso_contagem_pallet,
               r.volume_contagem_pallet > 0 or r.peso_contagem_pallet > 0 as contagem_pallet,
               sum(r.volume_estoque) volume_estoque, sum(r.peso_estoque) peso_estoque,
               case when r.volume_contagem_pallet > 0 then r.volume_contagem_pallet
                    else sum(r.volume_contagem) end volume_contagem,
               case when r.peso_contagem_pallet > 0 then r.peso_contagem_pallet
                    else sum(r.peso_contagem) end peso_contagem
          from r
         group by r.id_end_almoxarifado_estoque, r.id_camara_estoque, r.id_pallet_estoque,
                  r.id_end_almoxarifado_contagem, r.id_camara_contagem, r.id_pallet_contagem,
                  r.volume_contagem_pallet, r.peso_contagem_pallet
    ), negativos as (
        select coalesce(bool_or(r.peso_estoque < 0 or r.peso_contagem < 0), false) as algum from r
    )
    select l.id_end_almoxarifado_estoque, l.id_camara_estoque, l.id_pallet_estoque,
           l.id_end_almoxarifado_contagem, l.id_camara_contagem, l.id_pallet_contagem, 'S'
      from g l
     cross join negativos n
     where case when l.id_end_almoxarifado_estoque <> l.id_end_almoxarifado_contagem
                  or l.peso_estoque <> l.peso_contagem
                  or l.volume_estoque <> l.volume_contagem
                  or l.id_camara_estoque <> l.id_camara_contagem
                  or l.id_pallet_estoque <> l.id_pallet_contagem
                then 'S' else 'N' end = 'S'
       and case when l.contagem_pallet or (l.peso_estoque + l.peso_contagem > 0 and not n.algum)
                then l.peso_estoque + l.peso_contagem > 0
                else (select sum(t.peso_estoque + t.peso_contagem)
                        from vorna_pcp_pkg_inventario.posicoes_contagem(p_id_inventario, p_numero_contagem, false) t
                       where t.id_end_almoxarifado_estoque is not distinct from l.id_end_almoxarifado_estoque
                         and t.id_camara_estoque is not distinct from l.id_camara_estoque
                         and t.id_pallet_estoque is not distinct from l.id_pallet_estoque
                         and t.id_end_almoxarifado_contagem is not distinct from l.id_end_almoxarifado_contagem
                         and t.id_camara_contagem is not distinct from l.id_camara_contagem
                         and t.id_pallet_contagem is not distinct from l.id_pallet_contagem
                         and t.volume_contagem_pallet = l.volume_contagem_pallet
                         and t.peso_contagem_pallet = l.peso_contagem_pallet) > 0
           end
$$;

COMMIT;
