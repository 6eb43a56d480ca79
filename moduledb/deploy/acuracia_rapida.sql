-- Deploy vorna-inventario:acuracia_rapida to pg
-- The accuracy of one inventory read in one pass over its count's working table: the boxes are
-- grouped first by what decides their figures (chambers, product, situation, which side weighs
-- more), so that a box's figures are worked out once per group instead of once per box; each
-- inventory's statement is chosen by what it holds (readings, boxes, or only postings). The history
-- reads the boxes of all its label-counted inventories at once.

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.acuracia_inventario(p_id integer)
    RETURNS TABLE (
        id_camara integer, sequencial_produto integer, posicoes bigint, conferem bigint, faltam bigint,
        sobram bigint, outro_lugar bigint, volume_falta numeric, volume_sobra numeric,
        unidades_falta numeric, unidades_sobra numeric, peso_falta numeric, peso_sobra numeric)
    LANGUAGE plpgsql
    STABLE
    SET jit = off
    SET work_mem = '64MB'
AS $$
#variable_conflict use_column
DECLARE
    v_inv record;
BEGIN
    SELECT i.id_inventario, i.situacao, i.codigo_almoxarifado, a.codigo_empresa,
           date_trunc('day', i.data) + interval '1 day' AS limite,
           vorna_pcp_pkg_inventario.ultima_contagem_liberada(i.id_inventario) AS contagem,
           EXISTS (SELECT 1 FROM vorna_pcp.inventario_codbar cb WHERE cb.id_inventario = i.id_inventario) AS leituras
      INTO v_inv
      FROM vorna_pcp.inventario i
      JOIN vorna_mat.almoxarifado a ON a.codigo_almoxarifado = i.codigo_almoxarifado
     WHERE i.id_inventario = p_id
       AND vorna.permissao_empresa(a.codigo_empresa) = 1;
    IF NOT FOUND THEN
        RETURN;
    END IF;

    IF v_inv.leituras THEN
        -- Bar-code readings: each product line the count closing books is a position (no
        -- chamber): its readings of the count against the warehouse balance at the end of the
        -- inventory's date, without the inventory's own postings.
        RETURN QUERY
        with inv as (
            select v_inv.id_inventario as id_inventario, v_inv.codigo_almoxarifado as codigo_almoxarifado,
                   v_inv.codigo_empresa as codigo_empresa, v_inv.limite as limite, v_inv.contagem as contagem
        ), leitura as (
        select ip.sequencial_produto,
               coalesce(tt.quantidade, 0) - coalesce(ean.quantidade, 0) as quantidade_contagem,
               coalesce(tt.peso, 0) - coalesce(ean.peso, 0) as peso_contagem,
               coalesce(tt.leituras, 0) as leituras, coalesce(ean.leituras, 0) as leituras_ean,
               s.quantidade - coalesce(proprio.quantidade, 0) as quantidade_saldo,
               s.peso - coalesce(proprio.peso, 0) as peso_saldo
          from inv
          join vorna_pcp.inventario_produto ip on ip.id_inventario = inv.id_inventario
          join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto
          left join vorna_mat.material m on m.codigo_material = p.codigo_material
          left join vorna_pcp.inventario_codbar_total tt
            on tt.id_inventario = inv.id_inventario and tt.numero_contagem = inv.contagem
           and tt.sequencial_produto = ip.sequencial_produto
          left join vorna_pcp.inventario_codbar_ean_total ean
            on p.codigo_unidade_medida in ('KG', 'LT')
           and ean.id_inventario = inv.id_inventario and ean.numero_contagem = inv.contagem
           and ean.sequencial_produto = ip.sequencial_produto and ean.codigo_empresa = inv.codigo_empresa
         cross join lateral vorna_pcp_pkg_inventario.saldo_estoque(inv.codigo_almoxarifado, ip.sequencial_produto,
                                                                  inv.limite) s
          left join lateral (
                select sum(l.quantidade) as quantidade, sum(l.peso) as peso
                  from vorna_pcp.lancamento_estoque l
                 where l.id_inventario = inv.id_inventario
                   and l.codigo_almoxarifado = inv.codigo_almoxarifado
                   and l.sequencial_produto = ip.sequencial_produto
                   and l.data_lancamento < inv.limite) proprio on true
         where coalesce(m.aplicacao_direta, 0) = 0
        ), produto as (
        -- the product lines the count closing books: counted, or not read at all
        select -1 as id_camara, r.sequencial_produto, 1 as posicao,
               case when r.quantidade_contagem = r.quantidade_saldo then 0
                    when r.quantidade_contagem < r.quantidade_saldo then 1 else 2 end as situacao,
               0::numeric as volume, r.quantidade_contagem - r.quantidade_saldo as unidades,
               r.peso_contagem - r.peso_saldo as peso
          from leitura r
         where r.leituras = 0 or r.leituras > r.leituras_ean
        )
        select nullif(g.id_camara, -1)::integer, g.sequencial_produto::integer, sum(g.posicao)::bigint,
               (sum(g.posicao) filter (where g.situacao = 0))::bigint,
               (sum(g.posicao) filter (where g.situacao = 1))::bigint,
               (sum(g.posicao) filter (where g.situacao = 2))::bigint,
               (sum(g.posicao) filter (where g.situacao = 3))::bigint,
               (-sum(least(g.volume, 0)))::numeric, sum(greatest(g.volume, 0))::numeric,
               (-sum(least(g.unidades, 0)))::numeric, sum(greatest(g.unidades, 0))::numeric,
               (-sum(least(g.peso, 0)))::numeric, sum(greatest(g.peso, 0))::numeric
          from produto g
         group by g.id_camara, g.sequencial_produto;
        RETURN;
    END IF;

    -- Label counts: the boxes of the count's working table. Within a group of forma every box has
    -- the same situation and chambers and its sides compare the same way (vmaior, pmaior; pe_pos and
    -- pc_pos for a box between chambers), so the sums of the group's columns give the sums of the
    -- boxes' missing and surplus parts; a null comparison (a side without value) adds nothing, as a
    -- box whose difference is null.
    RETURN QUERY
    with forma as materialized (
        select t.sequencial_produto, t.id_camara_estoque as ce, t.id_camara_contagem as cc,
               case when t.volume_estoque > 0 and t.volume_contagem > 0 then
                        case when (t.realizar_contagem_endereco = 1
                                   and t.id_end_almoxarifado_estoque is distinct from t.id_end_almoxarifado_contagem)
                                  or (t.realizar_contagem_pallet = 1 and t.id_pallet_contagem is not null
                                      and t.id_pallet_estoque is distinct from t.id_pallet_contagem)
                             then 3 else 0 end
                    when t.volume_estoque > 0 then 1
                    else 2 end as s,
               t.volume_contagem > t.volume_estoque as vmaior, t.peso_contagem > t.peso_estoque as pmaior,
               case when t.id_camara_estoque is distinct from t.id_camara_contagem then t.peso_estoque > 0 end as pe_pos,
               case when t.id_camara_estoque is distinct from t.id_camara_contagem then t.peso_contagem > 0 end as pc_pos,
               -- the box itself where its units count: apart from both sides' volumes being equal
               -- (agreed or other place) in one chamber
               case when t.volume_contagem = t.volume_estoque
                         and t.id_camara_estoque is not distinct from t.id_camara_contagem then null
                    else t.id_lote_entrada end as caixa,
               count(*) as n, sum(t.volume_estoque) as ve, sum(t.volume_contagem) as vc,
               sum(t.peso_estoque) as pe, sum(t.peso_contagem) as pc
          from vorna_pcp.temp_contagem_endereco_pallet t
         where t.id_inventario = v_inv.id_inventario and t.numero_contagem = v_inv.contagem
           and (t.volume_estoque > 0 or t.volume_contagem > 0)
         group by 1, 2, 3, 4, 5, 6, 7, 8, 9
    ), unidade as (
        -- units of the boxes that need them, read at once by their ids
        select le.id_lote_entrada,
               case when pr.apuracao_quantidade_expedida = 0 then 1 else le.quantidade end as unidades
          from vorna_pcp.lote_entrada le
          join vorna_ven.produto pr on pr.sequencial_produto = le.sequencial_produto
         where le.id_lote_entrada = any (array(select f.caixa from forma f
                                                where f.caixa is not null
                                                  and not (f.s = 0 or (f.s = 3 and f.ce is not distinct from f.cc))))
    ), lado as (
        select f.*, f.ce is distinct from f.cc as d,
               case when f.s = 0 or (f.s = 3 and f.ce is not distinct from f.cc) then 0
                    else f.n * un.unidades end as u
          from forma f
          left join unidade un on un.id_lote_entrada = f.caixa
    ), parte as (
        select coalesce(case when l.s = 2 then l.cc else l.ce end, -1) as camara, l.sequencial_produto,
               l.n as posicoes, case when l.s = 0 then l.n end as conferem, case when l.s = 1 then l.n end as faltam,
               case when l.s = 2 then l.n end as sobram, case when l.s = 3 then l.n end as outro_lugar,
               case when l.s = 3 and l.d then -l.ve when l.vmaior then l.vc - l.ve else 0 end as vp_,
               case when l.s = 3 and l.d then -l.ve when not l.vmaior then l.vc - l.ve else 0 end as vn_,
               case when l.s = 3 and l.d then case when l.pe_pos then -l.pe end
                    when not l.pmaior then l.pc - l.pe end as pn,
               case when l.s = 3 and l.d then case when not l.pe_pos then -l.pe end
                    when l.pmaior then l.pc - l.pe end as pp,
               case when l.s = 2 then l.u else -l.u end as u
          from lado l
        union all
        select coalesce(l.cc, -1), l.sequencial_produto, 0, null, null, null, 0, l.vc, null,
               case when not l.pc_pos then l.pc end, case when l.pc_pos then l.pc end, l.u
          from lado l
         where l.s = 3 and l.d
    )
    select nullif(p.camara, -1), p.sequencial_produto, sum(p.posicoes)::bigint, sum(p.conferem)::bigint,
           sum(p.faltam)::bigint, sum(p.sobram)::bigint, sum(p.outro_lugar)::bigint,
           -coalesce(sum(p.vn_) filter (where p.vn_ < 0), 0), coalesce(sum(p.vp_) filter (where p.vp_ > 0), 0),
           -coalesce(sum(p.u) filter (where p.u < 0), 0), coalesce(sum(p.u) filter (where p.u > 0), 0),
           -coalesce(sum(p.pn), 0), coalesce(sum(p.pp), 0)
      from parte p
     group by p.camara, p.sequencial_produto;
    IF FOUND OR v_inv.situacao <> 2 THEN
        RETURN;
    END IF;

    -- A finalized inventory without the count's working table (a finalization older than it, or
    -- lost with a crash): the product lines against what the finalization posted.
    RETURN QUERY
    with inv as (
        select v_inv.id_inventario as id_inventario
    ), lancamento as (
        select -1 as id_camara, ip.sequencial_produto, 1 as posicao,
               case when coalesce(l.peso, 0) = 0 and coalesce(l.quantidade, 0) = 0 then 0
                    when l.peso < 0 or (l.peso = 0 and l.quantidade < 0) then 1 else 2 end as situacao,
               0::numeric as volume, coalesce(l.quantidade, 0) as unidades, coalesce(l.peso, 0) as peso
          from inv
          join vorna_pcp.inventario_produto ip on ip.id_inventario = inv.id_inventario
          left join lateral (
                select sum(x.quantidade) as quantidade, sum(x.peso) as peso
                  from vorna_pcp.lancamento_estoque x
                 where x.id_inventario = inv.id_inventario
                   and x.sequencial_produto = ip.sequencial_produto) l on true
    )
    select nullif(g.id_camara, -1)::integer, g.sequencial_produto::integer, sum(g.posicao)::bigint,
           (sum(g.posicao) filter (where g.situacao = 0))::bigint,
           (sum(g.posicao) filter (where g.situacao = 1))::bigint,
           (sum(g.posicao) filter (where g.situacao = 2))::bigint,
           (sum(g.posicao) filter (where g.situacao = 3))::bigint,
           (-sum(least(g.volume, 0)))::numeric, sum(greatest(g.volume, 0))::numeric,
           (-sum(least(g.unidades, 0)))::numeric, sum(greatest(g.unidades, 0))::numeric,
           (-sum(least(g.peso, 0)))::numeric, sum(greatest(g.peso, 0))::numeric
      from lancamento g
     group by g.id_camara, g.sequencial_produto;
END
$$;

-- The history reads the boxes of every label-counted inventory in the range in one pass (by
-- chamber, weights only); inventories counted by readings, or with only postings, go through
-- acuracia_inventario.
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.acuracia_historico(
    p_codigo_empresa integer, p_codigo_almoxarifado integer, p_inicio timestamp, p_fim timestamp)
    RETURNS TABLE (
        id_inventario integer, data timestamp(0), codigo_almoxarifado integer, almoxarifado text,
        posicoes bigint, conferem bigint, faltam bigint, sobram bigint, outro_lugar bigint,
        acuracia numeric, peso_falta numeric, peso_sobra numeric, peso_lancado numeric, camaras text)
    LANGUAGE plpgsql
    STABLE
    SET jit = off
    SET work_mem = '64MB'
AS $$
#variable_conflict use_column
BEGIN
    RETURN QUERY
    with inv as materialized (
        select i.id_inventario, i.data, i.codigo_almoxarifado, i.codigo_almoxarifado || ' - ' || a.nome as almoxarifado,
               coalesce((select max(c.numero_contagem_liberada) from vorna_pcp.controle_contagem_inventario c
                          where c.id_inventario = i.id_inventario), 1) as contagem,
               exists (select 1 from vorna_pcp.inventario_codbar cb where cb.id_inventario = i.id_inventario) as leituras
          from vorna_pcp.inventario i
          join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado
         where i.situacao = 2
           and i.data >= p_inicio and i.data < p_fim
           and (coalesce(p_codigo_almoxarifado, 0) = 0 or i.codigo_almoxarifado = p_codigo_almoxarifado)
           and (coalesce(p_codigo_empresa, 0) = 0 or a.codigo_empresa = p_codigo_empresa)
           and vorna.permissao_empresa(a.codigo_empresa) = 1
    ), forma as materialized (
        -- the boxes grouped by what decides their figures, as in acuracia_inventario
        select t.id_inventario, t.id_camara_estoque as ce, t.id_camara_contagem as cc,
               case when t.volume_estoque > 0 and t.volume_contagem > 0 then
                        case when (t.realizar_contagem_endereco = 1
                                   and t.id_end_almoxarifado_estoque is distinct from t.id_end_almoxarifado_contagem)
                                  or (t.realizar_contagem_pallet = 1 and t.id_pallet_contagem is not null
                                      and t.id_pallet_estoque is distinct from t.id_pallet_contagem)
                             then 3 else 0 end
                    when t.volume_estoque > 0 then 1
                    else 2 end as s,
               t.peso_contagem > t.peso_estoque as pmaior, t.peso_estoque > 0 as pe_pos, t.peso_contagem > 0 as pc_pos,
               count(*) as n, sum(t.peso_estoque) as pe, sum(t.peso_contagem) as pc
          from inv
          join vorna_pcp.temp_contagem_endereco_pallet t
            on t.id_inventario = inv.id_inventario and t.numero_contagem = inv.contagem
         where not inv.leituras
           and (t.volume_estoque > 0 or t.volume_contagem > 0)
         group by 1, 2, 3, 4, 5, 6, 7
    ), parte as (
        select f.id_inventario, coalesce(case when f.s = 2 then f.cc else f.ce end, -1) as camara,
               f.n as posicoes, case when f.s = 0 then f.n end as conferem, case when f.s = 1 then f.n end as faltam,
               case when f.s = 2 then f.n end as sobram, case when f.s = 3 then f.n end as outro_lugar,
               case when f.s = 3 and f.ce is distinct from f.cc then case when f.pe_pos then -f.pe end
                    when not f.pmaior then f.pc - f.pe end as pn,
               case when f.s = 3 and f.ce is distinct from f.cc then case when not f.pe_pos then -f.pe end
                    when f.pmaior then f.pc - f.pe end as pp
          from forma f
        union all
        select f.id_inventario, coalesce(f.cc, -1), 0, null, null, null, 0,
               case when not f.pc_pos then f.pc end, case when f.pc_pos then f.pc end
          from forma f
         where f.s = 3 and f.ce is distinct from f.cc
    ), outras as (
        -- inventories counted by readings, or with only postings
        select i.id_inventario, a.id_camara, a.posicoes, a.conferem, a.faltam, a.sobram, a.outro_lugar,
               a.peso_falta, a.peso_sobra
          from inv i
         cross join lateral vorna_pcp_pkg_inventario.acuracia_inventario(i.id_inventario) a
         where i.leituras or not exists (select 1 from forma f where f.id_inventario = i.id_inventario)
    ), camara as (
        -- the chambers that differed, with their kg missing and surplus
        select c.id_inventario, c.id_camara, c.peso_falta + c.peso_sobra as peso
          from (select p.id_inventario, nullif(p.camara, -1) as id_camara, -coalesce(sum(p.pn), 0) as peso_falta,
                       coalesce(sum(p.pp), 0) as peso_sobra
                  from parte p
                 group by p.id_inventario, p.camara
                union all
                select o.id_inventario, o.id_camara, sum(o.peso_falta), sum(o.peso_sobra)
                  from outras o
                 group by o.id_inventario, o.id_camara) c
         where c.peso_falta + c.peso_sobra > 0
    ), x as (
        select t.id_inventario, sum(t.posicoes) as posicoes, sum(t.conferem) as conferem, sum(t.faltam) as faltam,
               sum(t.sobram) as sobram, sum(t.outro_lugar) as outro_lugar,
               sum(t.peso_falta) as peso_falta, sum(t.peso_sobra) as peso_sobra
          from (select p.id_inventario, sum(p.posicoes) as posicoes, sum(p.conferem) as conferem,
                       sum(p.faltam) as faltam, sum(p.sobram) as sobram, sum(p.outro_lugar) as outro_lugar,
                       -coalesce(sum(p.pn), 0) as peso_falta, coalesce(sum(p.pp), 0) as peso_sobra
                  from parte p
                 group by p.id_inventario
                union all
                select o.id_inventario, o.posicoes, o.conferem, o.faltam, o.sobram, o.outro_lugar, o.peso_falta,
                       o.peso_sobra
                  from outras o) t
         group by t.id_inventario
    ), lista as (
        select c.id_inventario,
               array_to_string((array_agg(coalesce(cm.descricao, 'SEM CÂMARA') order by c.peso desc, cm.descricao))[1:3],
                               ', ') as camaras
          from camara c
          left join vorna_mat.camara cm on cm.id_camara = c.id_camara
         group by c.id_inventario
    )
    select i.id_inventario, i.data, i.codigo_almoxarifado, i.almoxarifado,
           coalesce(x.posicoes, 0)::bigint, coalesce(x.conferem, 0)::bigint, coalesce(x.faltam, 0)::bigint,
           coalesce(x.sobram, 0)::bigint, coalesce(x.outro_lugar, 0)::bigint,
           case when x.posicoes > 0 then round(100.0 * x.conferem / x.posicoes, 2) end,
           coalesce(x.peso_falta, 0), coalesce(x.peso_sobra, 0),
           coalesce((select sum(l.peso) from vorna_pcp.lancamento_estoque l
                      where l.id_inventario = i.id_inventario), 0),
           l.camaras
      from inv i
      left join x on x.id_inventario = i.id_inventario
      left join lista l on l.id_inventario = i.id_inventario
     order by i.data, i.id_inventario;
END
$$;

COMMIT;
