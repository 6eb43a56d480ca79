-- Revert vorna-inventario:acesso_empresa_direitos from pg
-- Back to the rights of the change "direitos" (vorna_user writes every table), no company policy,
-- routines running as their caller, the earlier definitions of the redefined routines. The role
-- vorna_rotina belongs to the cluster and stays, without rights here.

BEGIN;
SET LOCAL client_min_messages = warning;

DROP EVENT TRIGGER IF EXISTS et_vorna_rotinas_como_modulo;
DROP FUNCTION IF EXISTS vorna.rotinas_criadas_como_modulo();
DROP PROCEDURE IF EXISTS vorna.rotina_como_modulo(oid);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.bloqueia_etiqueta_endereco(numeric, numeric, numeric, numeric);

DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT p.oid::regprocedure AS rotina, CASE WHEN p.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS tipo
               FROM pg_proc p WHERE p.proowner = (SELECT oid FROM pg_roles WHERE rolname = 'vorna_rotina')
    LOOP
        EXECUTE format('ALTER %s %s OWNER TO %I', r.tipo, r.rotina, current_user);
        EXECUTE format('ALTER %s %s SECURITY INVOKER RESET search_path', r.tipo, r.rotina);
    END LOOP;

    FOR r IN SELECT c.oid::regclass AS tabela FROM pg_class c
              WHERE c.relrowsecurity AND c.relnamespace::regnamespace::text ~ '^vorna(_|$)'
    LOOP
        EXECUTE format('DROP POLICY IF EXISTS pl_empresa ON %s', r.tabela);
        EXECUTE format('DROP POLICY IF EXISTS pl_so_rotinas ON %s', r.tabela);
        EXECUTE format('ALTER TABLE %s DISABLE ROW LEVEL SECURITY', r.tabela);
    END LOOP;

    FOR r IN SELECT t.tgrelid::regclass AS tabela FROM pg_trigger t WHERE t.tgname = 'tg_direito_escrita'
    LOOP
        EXECUTE format('DROP TRIGGER tg_direito_escrita ON %s', r.tabela);
    END LOOP;
END
$$;

DROP FUNCTION IF EXISTS vorna.verifica_direito_escrita();
DROP FUNCTION IF EXISTS vorna.almoxarifados_permitidos();
DROP FUNCTION IF EXISTS vorna_mat.senha_integracao_api(text);

DO $$
DECLARE
    s text;
BEGIN
    FOREACH s IN ARRAY ARRAY(SELECT nspname FROM pg_namespace WHERE nspname ~ '^vorna(_|$)' ORDER BY nspname)
    LOOP
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON TABLES FROM vorna_rotina', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON SEQUENCES FROM vorna_rotina', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE ALL ON ROUTINES FROM vorna_rotina', s);
        EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM vorna_rotina', s);
        EXECUTE format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA %I FROM vorna_rotina', s);
        EXECUTE format('REVOKE ALL ON ALL ROUTINES IN SCHEMA %I FROM vorna_rotina', s);
        EXECUTE format('REVOKE ALL ON SCHEMA %I FROM vorna_rotina', s);

        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO vorna_user', s);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO vorna_user', s);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO vorna_user', s);
    END LOOP;
END
$$;

REVOKE ALL ON vorna.vorna_session_dados, vorna.clausula_in_dados, vorna_fis.inconsistencia_contabilizacao_dados,
              vorna_pcp.saldo_estoque_sessao, vorna.usuario_direito, vorna.usuario_empresa, vorna.papel_senha
    FROM vorna_user;
REVOKE INSERT, UPDATE, DELETE ON vorna.descricao_restricao FROM vorna_user;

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

-- A reader's file in one go: the caller fills the staging table this makes (COPY into
-- pg_temp.leitura_importada: line number, code, weight, quantity, reading time), then calls
-- importa_leituras in the same transaction. The table goes with the transaction.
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
            USING HINT = 'Defina-a com vorna-senha-papel.';
    END IF;
    RETURN senha IS NOT NULL AND public.crypt(senha, v_hash) = v_hash;
END
$$;

COMMIT;
