-- Deploy vorna-inventario:acesso_empresa_direitos to pg
-- What a login may read and write through any connection, decided by the database:
--   * company: row-level security on the inventory tables, their working tables and the host's
--     stock tables the module writes; a row is seen and written only when its company is one the
--     session user may work with (vorna.permissao_empresa).
--   * rights: a statement trigger refuses inserts, updates and deletes of a user without the
--     matching right (vorna.usuario_direito), whichever table or routine the statement comes from.
--   * writes only the module's routines do (counts, readings, stock postings, box moves and blocks,
--     working tables) are not granted to vorna_user: those routines run as vorna_rotina, a role
--     without login that holds the writes and is itself under the company rule.
--   * the integration API's password is not readable by vorna_user; the library gets it from
--     vorna_mat.senha_integracao_api, which checks the caller's rights.
--   * checks of the application role's password wait one second on a wrong one, one at a time per
--     login.
-- A later change that adds a table or routine follows moduledb/README.md ("Rights and companies").

BEGIN;
SET LOCAL client_min_messages = warning;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorna_rotina') THEN
        BEGIN
            CREATE ROLE vorna_rotina NOLOGIN NOINHERIT;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL; -- created meanwhile by a deployment to another database of the cluster
        END;
    END IF;
END
$$;

-- Warehouses of the companies the session user may work with (read once per statement by the
-- policies).
CREATE OR REPLACE FUNCTION vorna.almoxarifados_permitidos() RETURNS integer[]
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT coalesce(array_agg(a.codigo_almoxarifado), '{}')
      FROM vorna_mat.almoxarifado a
     WHERE vorna.permissao_empresa(a.codigo_empresa) = 1
$$;

-- Statement trigger: refuses a write the session user has no right to. With the argument
-- 'direta' (working tables) only the user's own statements are checked, not the routines'.
CREATE OR REPLACE FUNCTION vorna.verifica_direito_escrita() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
DECLARE
    v_falta integer;
BEGIN
    IF TG_NARGS > 0 AND TG_ARGV[0] = 'direta' AND current_user = 'vorna_rotina' THEN
        RETURN NULL;
    END IF;
    v_falta := CASE TG_OP
                   WHEN 'INSERT' THEN vorna_pkg_vorna.get_no_insert()
                   WHEN 'UPDATE' THEN vorna_pkg_vorna.get_no_update()
                   ELSE vorna_pkg_vorna.get_no_delete()
               END;
    IF v_falta = 1 THEN
        RAISE EXCEPTION 'Usuário % sem direito de % registros (%.%).', upper(session_user),
            CASE TG_OP WHEN 'INSERT' THEN 'incluir' WHEN 'UPDATE' THEN 'alterar' ELSE 'excluir' END,
            TG_TABLE_SCHEMA, TG_TABLE_NAME
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN NULL;
END
$$;

-- Company rule: one policy per table, for reads and writes.
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT t.tabela, t.regra
          FROM (VALUES
                ('vorna_pcp.inventario', 'codigo_almoxarifado = ANY ((SELECT vorna.almoxarifados_permitidos())::integer[])'),
                ('vorna_pcp.lote_entrada', 'codigo_almoxarifado = ANY ((SELECT vorna.almoxarifados_permitidos())::integer[])'),
                ('vorna_pcp.lancamento_estoque', 'codigo_almoxarifado = ANY ((SELECT vorna.almoxarifados_permitidos())::integer[])'),
                ('vorna_pcp.hist_bloqueio_lote_entrada',
                 'EXISTS (SELECT 1 FROM vorna_pcp.lote_entrada l WHERE l.id_lote_entrada = hist_bloqueio_lote_entrada.id_lote_entrada)'),
                ('vorna_pcp.inventario_contagem',
                 'EXISTS (SELECT 1 FROM vorna_pcp.inventario_produto p WHERE p.id_inventario_produto = inventario_contagem.id_inventario_produto)'),
                ('vorna_pcp.inventario_ocorrencias',
                 'EXISTS (SELECT 1 FROM vorna_pcp.inventario_produto p WHERE p.id_inventario_produto = inventario_ocorrencias.id_inventario_produto)'),
                ('vorna_pcp.inventario_contagem_pallet',
                 'EXISTS (SELECT 1 FROM vorna_pcp.inventario_endereco e WHERE e.id_inventario_endereco = inventario_contagem_pallet.id_inventario_endereco)')
               ) AS t(tabela, regra)
        UNION ALL
        SELECT 'vorna_pcp.' || t,
               format('EXISTS (SELECT 1 FROM vorna_pcp.inventario i WHERE i.id_inventario = %I.id_inventario)', t)
          FROM unnest(ARRAY['inventario_produto', 'inventario_endereco', 'inventario_codbar',
                            'controle_contagem_inventario', 'inventario_movimento_lote', 'inventario_codbar_total',
                            'inventario_codbar_ean_total', 'inventario_codbar_repetida', 'temp_contagem_caixa_alterada',
                            'temp_contagem_endereco_pallet', 'temp_contagem_geracao']) AS t
    LOOP
        EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', r.tabela);
        EXECUTE format('DROP POLICY IF EXISTS pl_empresa ON %s', r.tabela);
        EXECUTE format('CREATE POLICY pl_empresa ON %s USING (%s) WITH CHECK (%s)', r.tabela, r.regra, r.regra);
    END LOOP;
END
$$;

-- Rights: every table of a document and every host table the module writes.
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['vorna_pcp.inventario', 'vorna_pcp.inventario_produto', 'vorna_pcp.inventario_endereco',
                             'vorna_pcp.controle_contagem_inventario', 'vorna_pcp.inventario_contagem',
                             'vorna_pcp.inventario_contagem_pallet', 'vorna_pcp.inventario_codbar',
                             'vorna_pcp.inventario_codbar_repetida', 'vorna_pcp.inventario_ocorrencias', 'vorna_pcp.inventario_movimento_lote',
                             'vorna_pcp.lancamento_estoque', 'vorna_pcp.lote_entrada',
                             'vorna_pcp.hist_bloqueio_lote_entrada', 'vorna_mat.integracao_log',
                             'vorna_mat.integracao_recurso', 'vorna_mat.integracao_api']
    LOOP
        EXECUTE format('CREATE OR REPLACE TRIGGER tg_direito_escrita BEFORE INSERT OR UPDATE OR DELETE ON %s'
                       ' FOR EACH STATEMENT EXECUTE FUNCTION vorna.verifica_direito_escrita()', t);
    END LOOP;
END
$$;

CREATE OR REPLACE TRIGGER tg_direito_escrita BEFORE INSERT OR UPDATE OR DELETE ON vorna_pcp.temp_contagem_endereco_pallet
    FOR EACH STATEMENT EXECUTE FUNCTION vorna.verifica_direito_escrita('direta');

-- Grants. vorna_user reads every table of the vorna schemas but the private ones and writes only
-- what the screens and the library write themselves; vorna_rotina writes what the routines write.
-- Tables made later are readable only until a change grants their writes (README).
DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY(SELECT nspname FROM pg_namespace WHERE nspname ~ '^vorna(_|$)' ORDER BY nspname)
    LOOP
        EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ALL TABLES IN SCHEMA %I FROM vorna_user', s);
        EXECUTE format('REVOKE UPDATE ON ALL SEQUENCES IN SCHEMA %I FROM vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE INSERT, UPDATE, DELETE ON TABLES FROM vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE UPDATE ON SEQUENCES FROM vorna_user', s);

        EXECUTE format('GRANT USAGE ON SCHEMA %I TO vorna_rotina', s);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO vorna_rotina', s);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO vorna_rotina', s);
        EXECUTE format('GRANT EXECUTE ON ALL ROUTINES IN SCHEMA %I TO vorna_rotina', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO vorna_rotina', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO vorna_rotina', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT EXECUTE ON ROUTINES TO vorna_rotina', s);
    END LOOP;
END
$$;

REVOKE ALL ON vorna.vorna_session_dados, vorna.clausula_in_dados, vorna_fis.inconsistencia_contabilizacao_dados,
              vorna_pcp.saldo_estoque_sessao, vorna.usuario_direito, vorna.usuario_empresa, vorna.papel_senha
    FROM vorna_rotina;
-- The reading totals are emptied with the readings (a truncate of the readings' table).
GRANT TRUNCATE ON vorna_pcp.inventario_codbar_total, vorna_pcp.inventario_codbar_ean_total TO vorna_rotina;

-- The per-session views (rows of the session only).
GRANT INSERT, UPDATE, DELETE ON vorna.vorna_session, vorna.clausula_in, vorna_fis.inconsistencia_contabilizacao
    TO vorna_user;
-- The inventory and its lines, edited on the screens; released counts; the marks of the closing
-- screens.
GRANT INSERT, UPDATE, DELETE ON vorna_pcp.inventario, vorna_pcp.inventario_produto, vorna_pcp.inventario_endereco,
                                vorna_pcp.controle_contagem_inventario
    TO vorna_user;
GRANT DELETE ON vorna_pcp.inventario_ocorrencias TO vorna_user;
GRANT UPDATE (atualizar_conforme_contagem, reenderecar) ON vorna_pcp.temp_contagem_endereco_pallet TO vorna_user;
-- The integration log and each resource's last exchange; the PROTHEUS stand-in's calls.
GRANT INSERT, UPDATE ON vorna_mat.integracao_log TO vorna_user;
GRANT UPDATE (ponteiro_integracao, ultima_mensagem) ON vorna_mat.integracao_recurso TO vorna_user;
GRANT INSERT ON vorna_mat.protheus_chamada TO vorna_user;

-- The released change "direitos" checks that vorna_user holds these two table rights: they stay,
-- and a policy keeps them from being used directly (the routines' role is not under it).
GRANT INSERT ON vorna_pcp.inventario_codbar TO vorna_user;
GRANT UPDATE ON vorna_pcp.lote_entrada TO vorna_user;
DROP POLICY IF EXISTS pl_so_rotinas ON vorna_pcp.inventario_codbar;
CREATE POLICY pl_so_rotinas ON vorna_pcp.inventario_codbar AS RESTRICTIVE FOR INSERT TO vorna_user WITH CHECK (false);
DROP POLICY IF EXISTS pl_so_rotinas ON vorna_pcp.lote_entrada;
CREATE POLICY pl_so_rotinas ON vorna_pcp.lote_entrada AS RESTRICTIVE FOR UPDATE TO vorna_user USING (false) WITH CHECK (false);

-- The API's password: no column read; the function below hands it to a user who may post.
REVOKE SELECT ON vorna_mat.integracao_api FROM vorna_user, vorna_rotina;
GRANT SELECT (id_integracao_api, nome, url, usuario) ON vorna_mat.integracao_api TO vorna_user, vorna_rotina;

-- The password of the integration API p_nome (its name, any case), for a user holding the rights
-- a posting needs (insert and update). NULL when there is no such API.
CREATE OR REPLACE FUNCTION vorna_mat.senha_integracao_api(p_nome text) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
BEGIN
    IF NOT pg_has_role(session_user, 'vorna_user', 'MEMBER') THEN
        RAISE EXCEPTION 'Usuário % não é usuário do módulo de inventário.', upper(session_user)
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF vorna_pkg_vorna.get_no_insert() = 1 OR vorna_pkg_vorna.get_no_update() = 1 THEN
        RAISE EXCEPTION 'Usuário % sem direito de integrar documentos com a API %.', upper(session_user), p_nome
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN (SELECT trim(a.senha) FROM vorna_mat.integracao_api a WHERE upper(a.nome) = upper(p_nome) LIMIT 1);
END
$$;
REVOKE ALL ON FUNCTION vorna_mat.senha_integracao_api(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vorna_mat.senha_integracao_api(text) TO vorna_user;

-- One box of bloqueia_etiquetas_endereco, as the routines' role: the box must be one that
-- procedure would take.
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.bloqueia_etiqueta_endereco(
    p_id_inventario numeric, p_operacao numeric, p_id_endereco_almoxarifado numeric, p_id_lote_entrada numeric)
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
           AND le.id_lote_entrada = p_id_lote_entrada
           AND le.id_endereco_almoxarifado = p_id_endereco_almoxarifado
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
$$;

-- Blocks (p_operacao = 1) or unblocks (0) the boxes in stock at one address of the inventory's
-- warehouse, writing a block history row per box with the operation's sector and its block or
-- unblock reason. Does nothing when the inventory's operation lacks the sector or either reason.
-- With p_commit each box is committed on its own (call it outside an explicit transaction);
-- without it the changes go with the caller's transaction. Each box is written by
-- bloqueia_etiqueta_endereco (this procedure commits, so it runs as its caller).
CREATE OR REPLACE PROCEDURE vorna_pcp_pkg_inventario.bloqueia_etiquetas_endereco(
    p_id_inventario numeric, p_operacao numeric, p_id_endereco_almoxarifado numeric, p_commit boolean DEFAULT true)
    LANGUAGE plpgsql
AS $$
DECLARE
    r record;
BEGIN
    FOR r IN
        SELECT le.id_lote_entrada
          FROM vorna_pcp.inventario iv
          JOIN vorna_pcp.lote_entrada le ON le.codigo_almoxarifado = iv.codigo_almoxarifado
         WHERE iv.id_inventario = p_id_inventario
           AND le.id_endereco_almoxarifado = p_id_endereco_almoxarifado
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
$$;

-- A reader's file in one go: the caller fills the staging table this makes (COPY into
-- pg_temp.leitura_importada: line number, code, weight, quantity, reading time), then calls
-- importa_leituras in the same transaction. The table goes with the transaction; importa_leituras
-- (run as vorna_rotina) may read it.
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
        data_leitura timestamp(0),
        repetida     boolean NOT NULL DEFAULT false
    ) ON COMMIT DROP;
    GRANT SELECT, UPDATE ON pg_temp.leitura_importada TO vorna_rotina;
END
$$;

-- The module's writing routines run as vorna_rotina, with a fixed search path: every volatile
-- routine of the module's packages but those that commit (they cannot) and the one that makes the
-- caller's staging table. Applied here to the routines there are, and by the event trigger below
-- to every routine a later change creates or replaces (CREATE OR REPLACE would make it run as its
-- caller again).
CREATE OR REPLACE PROCEDURE vorna.rotina_como_modulo(p_rotina oid)
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
DECLARE
    r record;
BEGIN
    SELECT p.oid::regprocedure AS rotina, CASE WHEN p.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS tipo
      INTO r
      FROM pg_proc p
      JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE p.oid = p_rotina
       AND n.nspname IN ('vorna_pcp_pkg_inventario', 'vorna_pcp_pkg_controle_cont_inventario', 'vorna_pcp_pkg_coleta')
       AND p.prokind IN ('f', 'p')
       AND p.provolatile = 'v'
       AND p.proname <> 'inicia_importacao'
       AND p.prosrc !~* '\m(COMMIT|ROLLBACK)\M'
       AND NOT (p.prosecdef AND pg_get_userbyid(p.proowner) <> 'vorna_rotina');
    IF FOUND THEN
        EXECUTE format('ALTER %s %s OWNER TO vorna_rotina', r.tipo, r.rotina);
        EXECUTE format('ALTER %s %s SECURITY DEFINER SET search_path = pg_catalog, pg_temp', r.tipo, r.rotina);
    END IF;
END
$$;

DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
              WHERE n.nspname IN ('vorna_pcp_pkg_inventario', 'vorna_pcp_pkg_controle_cont_inventario', 'vorna_pcp_pkg_coleta')
    LOOP
        CALL vorna.rotina_como_modulo(r.oid);
    END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION vorna.rotinas_criadas_como_modulo() RETURNS event_trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT c.objid FROM pg_event_trigger_ddl_commands() c
              WHERE c.classid = 'pg_proc'::regclass AND c.command_tag IN ('CREATE FUNCTION', 'CREATE PROCEDURE')
    LOOP
        CALL vorna.rotina_como_modulo(r.objid);
    END LOOP;
END
$$;
DROP EVENT TRIGGER IF EXISTS et_vorna_rotinas_como_modulo;
CREATE EVENT TRIGGER et_vorna_rotinas_como_modulo ON ddl_command_end
    WHEN TAG IN ('CREATE FUNCTION', 'CREATE PROCEDURE')
    EXECUTE FUNCTION vorna.rotinas_criadas_como_modulo();
REVOKE ALL ON PROCEDURE vorna.rotina_como_modulo(oid) FROM PUBLIC, vorna_user, vorna_rotina;

-- Checks of the application role's password: one at a time per login, a wrong one answered after a
-- second, so that it cannot be guessed fast from any number of connections.
CREATE OR REPLACE FUNCTION vorna.senha_papel_confere(senha text) RETURNS boolean
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
DECLARE
    v_hash text;
BEGIN
    SELECT p.hash INTO v_hash FROM vorna.papel_senha p WHERE p.papel = 'vorna_user';
    IF v_hash IS NULL THEN
        RAISE EXCEPTION 'Senha do papel VORNA_USER não configurada neste banco de dados.'
            USING HINT = 'Defina-a com vorna-senha-papel.';
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('vorna.senha_papel_confere'), hashtext(session_user));
    IF senha IS NOT NULL AND public.crypt(senha, v_hash) = v_hash THEN
        RETURN true;
    END IF;
    PERFORM pg_sleep(1);
    RETURN false;
END
$$;

COMMIT;
