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

-- Current company of the session; NULL when none was set. The setting is checked again here: a
-- company set with set_config instead of set_empresa that the user may not work with is refused.
CREATE OR REPLACE FUNCTION vorna_pkg_vorna.get_empresa() RETURNS integer
    LANGUAGE plpgsql STABLE
AS $$
DECLARE
    v_texto   text := nullif(current_setting('vorna.empresa', true), '');
    v_empresa integer;
BEGIN
    IF v_texto IS NULL THEN
        RETURN NULL;
    END IF;
    IF v_texto !~ '^[0-9]{1,9}$' THEN
        RAISE EXCEPTION 'Empresa da sessão inválida: %.', left(v_texto, 20) USING ERRCODE = 'insufficient_privilege';
    END IF;
    v_empresa := v_texto::integer;
    IF v_empresa <> 0 AND vorna.permissao_empresa(v_empresa) <> 1 THEN
        RAISE EXCEPTION 'Usuário % sem permissão para a empresa %.', upper(session_user), v_empresa
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN v_empresa;
END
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
