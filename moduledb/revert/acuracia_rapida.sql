-- Revert vorna-inventario:acuracia_rapida from pg
-- The previous definitions: one statement per inventory, planned at each call.

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.acuracia_inventario(p_id integer)
    RETURNS TABLE (
        id_camara integer, sequencial_produto integer, posicoes bigint, conferem bigint, faltam bigint,
        sobram bigint, outro_lugar bigint, volume_falta numeric, volume_sobra numeric,
        unidades_falta numeric, unidades_sobra numeric, peso_falta numeric, peso_sobra numeric)
    LANGUAGE sql
    STABLE
AS $$
    with inv as (
        select i.id_inventario, i.situacao, i.codigo_almoxarifado, a.codigo_empresa,
               date_trunc('day', i.data) + interval '1 day' as limite,
               vorna_pcp_pkg_inventario.ultima_contagem_liberada(i.id_inventario) as contagem,
               exists (select 1 from vorna_pcp.inventario_codbar cb where cb.id_inventario = i.id_inventario) as leituras
          from vorna_pcp.inventario i
          join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado
         where i.id_inventario = p_id
           and vorna.permissao_empresa(a.codigo_empresa) = 1
    ), caixa as (
        select t.*,
               case when t.volume_estoque > 0 and t.volume_contagem > 0 then
                        case when (t.realizar_contagem_endereco = 1
                                   and t.id_end_almoxarifado_estoque is distinct from t.id_end_almoxarifado_contagem)
                                  or (t.realizar_contagem_pallet = 1 and t.id_pallet_contagem is not null
                                      and t.id_pallet_estoque is distinct from t.id_pallet_contagem)
                             then 3 else 0 end
                    when t.volume_estoque > 0 then 1
                    else 2 end as situacao
          from inv
          join vorna_pcp.temp_contagem_endereco_pallet t
            on t.id_inventario = inv.id_inventario and t.numero_contagem = inv.contagem
         where not inv.leituras
           and (t.volume_estoque > 0 or t.volume_contagem > 0)
    ), caixa_unidades as (
        -- units only where the sides differ: a box that agrees adjusts nothing
        select c.*,
               case when c.situacao = 0 then 0
                    else (select case when p.apuracao_quantidade_expedida = 0 then 1 else le.quantidade end
                            from vorna_pcp.lote_entrada le
                            join vorna_ven.produto p on p.sequencial_produto = le.sequencial_produto
                           where le.id_lote_entrada = c.id_lote_entrada) end as unidades
          from caixa c
    ), lado as (
        -- each box in the chamber of its position; a box counted in another chamber than its stock
        -- one leaves only its stock side there (outra_camara has the other), sides in one chamber
        -- net out
        select coalesce(case when c.volume_estoque > 0 then c.id_camara_estoque else c.id_camara_contagem end,
                        -1) as id_camara,
               c.sequencial_produto, 1 as posicao, c.situacao,
               case when c.situacao = 3 and c.id_camara_estoque is distinct from c.id_camara_contagem
                    then -c.volume_estoque else c.volume_contagem - c.volume_estoque end as volume,
               case when c.situacao in (0, 3) and c.id_camara_estoque is not distinct from c.id_camara_contagem
                    then 0 when c.situacao in (1, 3) then -c.unidades else c.unidades end as unidades,
               case when c.situacao = 3 and c.id_camara_estoque is distinct from c.id_camara_contagem
                    then -c.peso_estoque else c.peso_contagem - c.peso_estoque end as peso
          from caixa_unidades c
    ), outra_camara as (
        -- the counted side of a box found in another place of another chamber (few rows: read apart
        -- so that the boxes are read once above)
        select coalesce(t.id_camara_contagem, -1) as id_camara, t.sequencial_produto, 0 as posicao, 3 as situacao,
               t.volume_contagem as volume,
               (select case when p.apuracao_quantidade_expedida = 0 then 1 else le.quantidade end
                  from vorna_pcp.lote_entrada le
                  join vorna_ven.produto p on p.sequencial_produto = le.sequencial_produto
                 where le.id_lote_entrada = t.id_lote_entrada) as unidades,
               t.peso_contagem as peso
          from inv
          join vorna_pcp.temp_contagem_endereco_pallet t
            on t.id_inventario = inv.id_inventario and t.numero_contagem = inv.contagem
         where not inv.leituras
           and t.volume_estoque > 0 and t.volume_contagem > 0
           and t.id_camara_estoque is distinct from t.id_camara_contagem
           and ((t.realizar_contagem_endereco = 1
                 and t.id_end_almoxarifado_estoque is distinct from t.id_end_almoxarifado_contagem)
                or (t.realizar_contagem_pallet = 1 and t.id_pallet_contagem is not null
                    and t.id_pallet_estoque is distinct from t.id_pallet_contagem))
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
         where inv.leituras
           and coalesce(m.aplicacao_direta, 0) = 0
    ), produto as (
        -- the product lines the count closing books: counted, or not read at all
        select -1 as id_camara, r.sequencial_produto, 1 as posicao,
               case when r.quantidade_contagem = r.quantidade_saldo then 0
                    when r.quantidade_contagem < r.quantidade_saldo then 1 else 2 end as situacao,
               0::numeric as volume, r.quantidade_contagem - r.quantidade_saldo as unidades,
               r.peso_contagem - r.peso_saldo as peso
          from leitura r
         where r.leituras = 0 or r.leituras > r.leituras_ean
    ), lancamento as (
        -- without the count's working table (a finalization older than it, or lost with a crash):
        -- the product lines against what the finalization posted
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
         where not inv.leituras
           and inv.situacao = 2
           and not exists (select 1 from vorna_pcp.temp_contagem_endereco_pallet t
                            where t.id_inventario = inv.id_inventario and t.numero_contagem = inv.contagem
                              and (t.volume_estoque > 0 or t.volume_contagem > 0))
    )
    select nullif(g.id_camara, -1), g.sequencial_produto, sum(g.posicao), sum(g.posicao) filter (where g.situacao = 0),
           sum(g.posicao) filter (where g.situacao = 1), sum(g.posicao) filter (where g.situacao = 2),
           sum(g.posicao) filter (where g.situacao = 3),
           -sum(least(g.volume, 0)), sum(greatest(g.volume, 0)), -sum(least(g.unidades, 0)),
           sum(greatest(g.unidades, 0)), -sum(least(g.peso, 0)), sum(greatest(g.peso, 0))
      from (select id_camara, sequencial_produto, posicao, situacao, volume, unidades, peso from lado
            union all
            select id_camara, sequencial_produto, posicao, situacao, volume, unidades, peso from outra_camara
            union all
            select id_camara, sequencial_produto, posicao, situacao, volume, unidades, peso from produto
            union all
            select id_camara, sequencial_produto, posicao, situacao, volume, unidades, peso from lancamento) g
     group by g.id_camara, g.sequencial_produto
$$;

CREATE OR REPLACE FUNCTION vorna_pcp_pkg_inventario.acuracia_historico(
    p_codigo_empresa integer, p_codigo_almoxarifado integer, p_inicio timestamp, p_fim timestamp)
    RETURNS TABLE (
        id_inventario integer, data timestamp(0), codigo_almoxarifado integer, almoxarifado text,
        posicoes bigint, conferem bigint, faltam bigint, sobram bigint, outro_lugar bigint,
        acuracia numeric, peso_falta numeric, peso_sobra numeric, peso_lancado numeric, camaras text)
    LANGUAGE sql
    STABLE
AS $$
    select i.id_inventario, i.data, i.codigo_almoxarifado, i.codigo_almoxarifado || ' - ' || a.nome,
           coalesce(x.posicoes, 0)::bigint, coalesce(x.conferem, 0)::bigint, coalesce(x.faltam, 0)::bigint,
           coalesce(x.sobram, 0)::bigint, coalesce(x.outro_lugar, 0)::bigint,
           case when x.posicoes > 0 then round(100.0 * x.conferem / x.posicoes, 2) end,
           coalesce(x.peso_falta, 0), coalesce(x.peso_sobra, 0),
           coalesce((select sum(l.peso) from vorna_pcp.lancamento_estoque l
                      where l.id_inventario = i.id_inventario), 0),
           x.camaras
      from vorna_pcp.inventario i
      join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado
      left join lateral (
            select sum(c.posicoes) as posicoes, sum(c.conferem) as conferem, sum(c.faltam) as faltam,
                   sum(c.sobram) as sobram, sum(c.outro_lugar) as outro_lugar,
                   sum(c.peso_falta) as peso_falta, sum(c.peso_sobra) as peso_sobra,
                   array_to_string((array_agg(coalesce(cm.descricao, 'SEM CÂMARA')
                                              order by c.peso_falta + c.peso_sobra desc, cm.descricao)
                                    filter (where c.peso_falta + c.peso_sobra > 0))[1:3], ', ') as camaras
              from (select a.id_camara, sum(a.posicoes) as posicoes, sum(a.conferem) as conferem,
                           sum(a.faltam) as faltam, sum(a.sobram) as sobram, sum(a.outro_lugar) as outro_lugar,
                           sum(a.peso_falta) as peso_falta, sum(a.peso_sobra) as peso_sobra
                      from vorna_pcp_pkg_inventario.acuracia_inventario(i.id_inventario) a
                     group by a.id_camara) c
              left join vorna_mat.camara cm on cm.id_camara = c.id_camara) x on true
     where i.situacao = 2
       and i.data >= p_inicio and i.data < p_fim
       and (coalesce(p_codigo_almoxarifado, 0) = 0 or i.codigo_almoxarifado = p_codigo_almoxarifado)
       and (coalesce(p_codigo_empresa, 0) = 0 or a.codigo_empresa = p_codigo_empresa)
       and vorna.permissao_empresa(a.codigo_empresa) = 1
     order by i.data, i.id_inventario
$$;

COMMIT;
