-- Stored routines of the host database (packages become schemas, docs/naming-map.md).
-- Routines reading the administration tables (rights, companies per user, role password) are
-- security definer with a fixed search_path; the others run with the caller's rights.
-- Numeric arguments are numeric: bind them untyped (text) or as integer/numeric.

-- ---------------------------------------------------------------------------------------------
-- vorna: company permission, session formats, role enabling
-- ---------------------------------------------------------------------------------------------

-- 1 when the session user may work with company `codigo`, else 0. A superuser, and a user with no
-- row in vorna.usuario_empresa, may work with every company.
CREATE OR REPLACE FUNCTION vorna.permissao_empresa(codigo numeric) RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT CASE
               WHEN (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user) THEN 1
               WHEN NOT EXISTS (SELECT 1 FROM vorna.usuario_empresa u WHERE u.usuario = session_user) THEN 1
               WHEN EXISTS (SELECT 1 FROM vorna.usuario_empresa u
                             WHERE u.usuario = session_user AND u.codigo_empresa = codigo) THEN 1
               ELSE 0
           END
$$;

-- Session formats: dates read and written day first.
CREATE OR REPLACE PROCEDURE vorna.set_nls_parameters()
    LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM set_config('DateStyle', 'ISO, DMY', false);
END
$$;

-- True when `senha` is the configured password of vorna_user. Raises when none is configured.
CREATE OR REPLACE FUNCTION vorna.senha_papel_confere(senha text) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    v_hash text;
BEGIN
    SELECT p.hash INTO v_hash FROM vorna.papel_senha p WHERE p.papel = 'vorna_user';
    IF v_hash IS NULL THEN
        RAISE EXCEPTION 'Senha do papel VORNA_USER não configurada neste banco de dados.'
            USING HINT = 'Aplique o banco com a variável VORNA_ROLE_PASSWORD definida.';
    END IF;
    RETURN senha IS NOT NULL AND public.crypt(senha, v_hash) = v_hash;
END
$$;

-- True when a password for vorna_user is configured in this database (the library must then have
-- it to enable the role on connections of its own).
CREATE OR REPLACE FUNCTION vorna.senha_papel_configurada() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT EXISTS (SELECT 1 FROM vorna.papel_senha p WHERE p.papel = 'vorna_user')
$$;

-- Enables vorna_user for the rest of the session after checking its password. A plain (invoker)
-- function, so that the role change outlives the call.
CREATE OR REPLACE FUNCTION vorna.habilitar_papel(senha text) RETURNS void
    LANGUAGE plpgsql
AS $$
BEGIN
    IF NOT vorna.senha_papel_confere(senha) THEN
        RAISE EXCEPTION 'Senha do papel VORNA_USER inválida.';
    END IF;
    SET ROLE vorna_user;
END
$$;

-- Refuses every write of an inventory (header, lines, released counts) of a company the session
-- user may not work with. The company is the one of the inventory's warehouse, before and after
-- the change; a line whose inventory is already gone (a cascaded delete) was checked with it.
CREATE OR REPLACE FUNCTION vorna.verifica_empresa_inventario() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    v_linha   jsonb;
    v_empresa integer;
    v_id      integer;
BEGIN
    FOREACH v_linha IN ARRAY ARRAY[CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END,
                                   CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END]
    LOOP
        CONTINUE WHEN v_linha IS NULL;
        v_id := (v_linha ->> 'id_inventario')::integer;
        IF TG_TABLE_NAME = 'inventario' THEN
            SELECT a.codigo_empresa INTO v_empresa
              FROM vorna_mat.almoxarifado a
             WHERE a.codigo_almoxarifado = (v_linha ->> 'codigo_almoxarifado')::integer;
        ELSE
            SELECT a.codigo_empresa INTO v_empresa
              FROM vorna_pcp.inventario i
              JOIN vorna_mat.almoxarifado a ON a.codigo_almoxarifado = i.codigo_almoxarifado
             WHERE i.id_inventario = v_id;
        END IF;
        IF v_empresa IS NOT NULL AND vorna.permissao_empresa(v_empresa) <> 1 THEN
            RAISE EXCEPTION 'Usuário % sem permissão para a empresa %: o inventário % não pode ser alterado.',
                upper(session_user), v_empresa, v_id
                USING ERRCODE = 'insufficient_privilege';
        END IF;
    END LOOP;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['inventario', 'inventario_produto', 'inventario_endereco',
                             'controle_contagem_inventario']
    LOOP
        EXECUTE format('CREATE OR REPLACE TRIGGER tg_%s_empresa BEFORE INSERT OR UPDATE OR DELETE ON vorna_pcp.%I'
                       ' FOR EACH ROW EXECUTE FUNCTION vorna.verifica_empresa_inventario()', t, t);
    END LOOP;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- vorna_pkg_vorna: current company and the user's missing rights
-- ---------------------------------------------------------------------------------------------

-- Current company of the session, in the setting vorna.empresa. NULL clears it; 0 means every
-- company. Any other code must be one the session user may work with.
CREATE OR REPLACE PROCEDURE vorna_pkg_vorna.set_empresa(empresa numeric)
    LANGUAGE plpgsql
AS $$
BEGIN
    IF empresa IS NULL THEN
        PERFORM set_config('vorna.empresa', '', false);
        RETURN;
    END IF;
    IF empresa <> 0 AND vorna.permissao_empresa(empresa) <> 1 THEN
        RAISE EXCEPTION 'Usuário % sem permissão para a empresa %.', upper(session_user), trunc(empresa);
    END IF;
    PERFORM set_config('vorna.empresa', trunc(empresa)::bigint::text, false);
END
$$;

-- Current company of the session; NULL when none was set.
CREATE OR REPLACE FUNCTION vorna_pkg_vorna.get_empresa() RETURNS integer
    LANGUAGE sql STABLE
AS $$
    SELECT nullif(current_setting('vorna.empresa', true), '')::integer
$$;

-- 1 when the session user lacks the right to insert / update / delete (vorna.usuario_direito;
-- a user without a row holds every right), else 0.
CREATE OR REPLACE FUNCTION vorna_pkg_vorna.get_no_insert() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT CASE WHEN d.inserir = 0 THEN 1 ELSE 0 END
      FROM (SELECT 1) x LEFT JOIN vorna.usuario_direito d ON d.usuario = session_user
$$;

CREATE OR REPLACE FUNCTION vorna_pkg_vorna.get_no_update() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT CASE WHEN d.alterar = 0 THEN 1 ELSE 0 END
      FROM (SELECT 1) x LEFT JOIN vorna.usuario_direito d ON d.usuario = session_user
$$;

CREATE OR REPLACE FUNCTION vorna_pkg_vorna.get_no_delete() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT CASE WHEN d.excluir = 0 THEN 1 ELSE 0 END
      FROM (SELECT 1) x LEFT JOIN vorna.usuario_direito d ON d.usuario = session_user
$$;

-- ---------------------------------------------------------------------------------------------
-- vorna_pkg_erro: user wording of server messages
-- ---------------------------------------------------------------------------------------------

-- Maps a raw server message to the text shown to the user. Patterns, tried in this order on the
-- whole text (server messages in English, lc_messages C):
--   duplicate key value violates unique constraint "X"                 -> Registro já cadastrado (X).
--   insert or update on table "T" violates foreign key constraint "X"  -> Registro relacionado não encontrado (X).
--   update or delete on table "T" violates foreign key constraint "X"  -> Registro não pode ser excluído: há registros dependentes (X).
--   null value in column "C" ... violates not-null constraint          -> Campo obrigatório não informado (C).
--   ... violates check constraint "X"                                  -> Valor inválido (X).
--   an error raised by a routine (RAISE EXCEPTION: a CONTEXT line "... at RAISE", or SQLSTATE
--   P0001 in a verbose message)                                        -> the raised text, without the
--                                                                         severity prefix ("ERROR:  ") and
--                                                                         without DETAIL/HINT/CONTEXT lines
--   anything else (connection failures, other messages)                -> unchanged
-- A constraint X with a row in vorna.descricao_restricao is named by its description instead.
CREATE OR REPLACE FUNCTION vorna_pkg_erro.mensagem_erro(mensagem text) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    p       record;
    achado  text[];
    nome    text;
    texto   text;
BEGIN
    IF mensagem IS NULL THEN
        RETURN NULL;
    END IF;

    FOR p IN
        SELECT *
          FROM (VALUES
                (1, 'duplicate key value violates unique constraint "([^"]+)"',
                    'Registro já cadastrado (%s).', true),
                (2, 'insert or update on table "[^"]+" violates foreign key constraint "([^"]+)"',
                    'Registro relacionado não encontrado (%s).', true),
                (3, 'update or delete on table "[^"]+" violates foreign key constraint "([^"]+)"',
                    'Registro não pode ser excluído: há registros dependentes (%s).', true),
                (4, 'null value in column "([^"]+)"[^\n]* violates not-null constraint',
                    'Campo obrigatório não informado (%s).', false),
                (5, 'violates check constraint "([^"]+)"',
                    'Valor inválido (%s).', true)
               ) AS t(ordem, expressao, modelo, restricao)
         ORDER BY ordem
    LOOP
        achado := regexp_match(mensagem, p.expressao);
        IF achado IS NOT NULL THEN
            nome := achado[1];
            IF p.restricao THEN
                nome := coalesce((SELECT d.descricao FROM vorna.descricao_restricao d
                                   WHERE d.nome_restricao = achado[1]), nome);
            END IF;
            RETURN format(p.modelo, nome);
        END IF;
    END LOOP;

    IF mensagem ~ '(^|\n)CONTEXT:[^\n]* at RAISE' OR mensagem ~ '^\s*(ERROR|FATAL):\s+P0001:' THEN
        texto := regexp_replace(mensagem, '^\s*(ERROR|FATAL):\s+(P0001:\s+)?', '');
        texto := regexp_replace(texto, '\n(DETAIL|HINT|CONTEXT|LOCATION|QUERY|STATEMENT):.*$', '');
        RETURN rtrim(texto, E' \r\n');
    END IF;

    RETURN mensagem;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- vorna_fis_pkg_inconsistencia_contabil: accounting inconsistencies of the current company
-- ---------------------------------------------------------------------------------------------

-- Records, for the session, the accounting entries of the current company (of every company the
-- user may work with when none is set) that are inconsistent: entry sets whose debits and
-- credits differ, and entries without an account.
CREATE OR REPLACE PROCEDURE vorna_fis_pkg_inconsistencia_contabil.grava_inconsistencia()
    LANGUAGE plpgsql
AS $$
DECLARE
    v_empresa integer := nullif(vorna_pkg_vorna.get_empresa(), 0);
BEGIN
    DELETE FROM vorna_fis.inconsistencia_contabilizacao;

    INSERT INTO vorna_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT l.codigo_empresa, l.data, l.chave, l.especie, l.documento,
           'Lançamento contábil sem partida dobrada: débitos de '
               || replace(to_char(sum(l.valor_debito), 'FM999999999990.00'), '.', ',')
               || ' e créditos de '
               || replace(to_char(sum(l.valor_credito), 'FM999999999990.00'), '.', ',')
               || ' (diferença de '
               || replace(to_char(abs(sum(l.valor_debito) - sum(l.valor_credito)), 'FM999999999990.00'), '.', ',')
               || ').'
      FROM vorna_fis.lancamento_contabil l
     WHERE (v_empresa IS NULL AND vorna.permissao_empresa(l.codigo_empresa) = 1)
        OR l.codigo_empresa = v_empresa
     GROUP BY l.codigo_empresa, l.data, l.chave, l.especie, l.documento
    HAVING sum(l.valor_debito) <> sum(l.valor_credito);

    INSERT INTO vorna_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT l.codigo_empresa, l.data, l.chave, l.especie, l.documento,
           'Conta contábil não informada no lançamento ' || l.id_lancamento_contabil
               || coalesce(' (' || l.historico || ')', '') || '.'
      FROM vorna_fis.lancamento_contabil l
     WHERE ((v_empresa IS NULL AND vorna.permissao_empresa(l.codigo_empresa) = 1)
            OR l.codigo_empresa = v_empresa)
       AND nullif(trim(l.conta_contabil), '') IS NULL;
END
$$;

-- Clears the session's recorded inconsistencies.
CREATE OR REPLACE PROCEDURE vorna_fis_pkg_inconsistencia_contabil.zera_inconsistencia()
    LANGUAGE plpgsql
AS $$
BEGIN
    DELETE FROM vorna_fis.inconsistencia_contabilizacao;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- vorna_pcp_pkg_inventario: inclusion of lines
-- ---------------------------------------------------------------------------------------------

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

-- ---------------------------------------------------------------------------------------------
-- vorna_pcp_pkg_consulta_estoque: stock balances prepared per session
-- ---------------------------------------------------------------------------------------------

-- Prepares, for the calling session, the stock balance per product and warehouse at the end of
-- day `data_base`: boxes labelled up to then, not cancelled and not shipped by then, plus the
-- stock postings dated up to then. A box counts `quantidade` units, or one unit when its product's
-- apuracao_quantidade_expedida is 0. A 0 or NULL warehouse, company or product means all of them.
-- custo, tabela_preco_estoque, linha and grupo_sif are accepted for the callers' sake: balances
-- here carry no cost, and products have no line or SIF group.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_consulta_estoque.carrega_registros_est06(
    custo numeric, data_base timestamp, tabela_preco_estoque numeric, codigo_almoxarifado numeric,
    codigo_empresa numeric, linha numeric, grupo_sif numeric, sequencial_produto numeric)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    v_limite  timestamp := date_trunc('day', coalesce(data_base, localtimestamp)) + interval '1 day';
    v_almox   integer   := nullif(carrega_registros_est06.codigo_almoxarifado, 0);
    v_empresa integer   := nullif(carrega_registros_est06.codigo_empresa, 0);
    v_produto integer   := nullif(carrega_registros_est06.sequencial_produto, 0);
BEGIN
    DELETE FROM vorna_pcp.saldo_estoque_sessao s
     WHERE s.pid = pg_backend_pid() AND s.inicio = vorna.sessao_inicio();

    INSERT INTO vorna_pcp.saldo_estoque_sessao (sequencial_produto, codigo_almoxarifado,
                                                quantidade_saldo_estoque, peso_saldo_estoque)
    SELECT m.sequencial_produto, m.codigo_almoxarifado, sum(m.quantidade), sum(m.peso)
      FROM (SELECT le.sequencial_produto, le.codigo_almoxarifado,
                   CASE WHEN p.apuracao_quantidade_expedida = 0 THEN 1 ELSE le.quantidade END AS quantidade,
                   le.peso
              FROM vorna_pcp.lote_entrada le
              JOIN vorna_ven.produto p ON p.sequencial_produto = le.sequencial_produto
              JOIN vorna_mat.almoxarifado a ON a.codigo_almoxarifado = le.codigo_almoxarifado
             WHERE le.cancelado = 0
               AND le.data_etiqueta < v_limite
               AND (le.expedido = 0 OR le.data_expedicao >= v_limite)
               AND (v_almox IS NULL OR le.codigo_almoxarifado = v_almox)
               AND (v_empresa IS NULL OR a.codigo_empresa = v_empresa)
               AND (v_produto IS NULL OR le.sequencial_produto = v_produto)
            UNION ALL
            SELECT l.sequencial_produto, l.codigo_almoxarifado, l.quantidade, l.peso
              FROM vorna_pcp.lancamento_estoque l
              JOIN vorna_mat.almoxarifado a ON a.codigo_almoxarifado = l.codigo_almoxarifado
             WHERE l.data_lancamento < v_limite
               AND (v_almox IS NULL OR l.codigo_almoxarifado = v_almox)
               AND (v_empresa IS NULL OR a.codigo_empresa = v_empresa)
               AND (v_produto IS NULL OR l.sequencial_produto = v_produto)) m
     GROUP BY m.sequencial_produto, m.codigo_almoxarifado;
END
$$;

-- The balances prepared by carrega_registros_est06 in this session. The session's start is read
-- once, when the rows are (the planner would read it once more to estimate).
CREATE OR REPLACE FUNCTION vorna_pcp_pkg_consulta_estoque.ppl_consulta_saldo_estoque()
    RETURNS TABLE (sequencial_produto integer, codigo_almoxarifado integer,
                   quantidade_saldo_estoque numeric, peso_saldo_estoque numeric)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT s.sequencial_produto, s.codigo_almoxarifado, s.quantidade_saldo_estoque, s.peso_saldo_estoque
      FROM vorna_pcp.saldo_estoque_sessao s
     WHERE s.pid = pg_backend_pid() AND s.inicio = (SELECT vorna.sessao_inicio())
$$;
