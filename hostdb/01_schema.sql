-- Schemas, tables, views and sequences of the host database.
-- Oracle names in lower case (docs/naming-map.md): DATE -> timestamp(0), keys and codes -> integer/bigint,
-- quantities and weights -> numeric. Every constraint is named so that error texts can name it.


CREATE SCHEMA IF NOT EXISTS vorna;
CREATE SCHEMA IF NOT EXISTS vorna_fis;
CREATE SCHEMA IF NOT EXISTS vorna_mat;
CREATE SCHEMA IF NOT EXISTS vorna_ven;
CREATE SCHEMA IF NOT EXISTS vorna_pcp;
-- one schema per package
CREATE SCHEMA IF NOT EXISTS vorna_pkg_vorna;
CREATE SCHEMA IF NOT EXISTS vorna_pkg_erro;
CREATE SCHEMA IF NOT EXISTS vorna_fis_pkg_inconsistencia_contabil;
CREATE SCHEMA IF NOT EXISTS vorna_pcp_pkg_consulta_estoque;

-- ---------------------------------------------------------------------------------------------
-- Per-session rows. A database session is identified by its backend pid together with the time
-- the backend started (a pid alone is reused by later sessions). The *_dados tables are private;
-- users reach them only through views that show the current session's rows.
-- ---------------------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION vorna.sessao_inicio() RETURNS timestamptz
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT backend_start FROM pg_catalog.pg_stat_activity WHERE pid = pg_catalog.pg_backend_pid()
$$;

-- Removes the rows of sessions that have ended (statement trigger of every per-session table).
-- Rows another open transaction is already removing are skipped, so an insert never waits.
CREATE OR REPLACE FUNCTION vorna.limpa_sessoes_encerradas() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
BEGIN
    EXECUTE format('DELETE FROM %1$I.%2$I WHERE ctid IN (SELECT d.ctid FROM %1$I.%2$I d'
                   ' WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a'
                   ' WHERE a.pid = d.pid AND a.backend_start = d.inicio) FOR UPDATE SKIP LOCKED)',
                   TG_TABLE_SCHEMA, TG_TABLE_NAME);
    RETURN NULL;
END
$$;

CREATE TABLE IF NOT EXISTS vorna.vorna_session_dados (
    pid     integer     NOT NULL DEFAULT pg_backend_pid(),
    inicio  timestamptz NOT NULL DEFAULT vorna.sessao_inicio(),
    name    varchar(100) NOT NULL,
    c_value varchar(4000),
    n_value numeric
);
CREATE INDEX IF NOT EXISTS ix_vorna_session_dados_sessao ON vorna.vorna_session_dados (pid, inicio);
CREATE OR REPLACE TRIGGER tg_vorna_session_limpa AFTER INSERT ON vorna.vorna_session_dados
    FOR EACH STATEMENT EXECUTE FUNCTION vorna.limpa_sessoes_encerradas();
CREATE OR REPLACE VIEW vorna.vorna_session WITH (security_barrier) AS
    SELECT name, c_value, n_value
      FROM vorna.vorna_session_dados
     WHERE pid = pg_backend_pid() AND inicio = vorna.sessao_inicio();

CREATE TABLE IF NOT EXISTS vorna.clausula_in_dados (
    pid      integer     NOT NULL DEFAULT pg_backend_pid(),
    inicio   timestamptz NOT NULL DEFAULT vorna.sessao_inicio(),
    chave    integer     NOT NULL,
    numero   numeric,
    data     timestamp(0),
    caracter varchar(4000)
);
CREATE INDEX IF NOT EXISTS ix_clausula_in_dados_sessao ON vorna.clausula_in_dados (pid, inicio, chave);
CREATE OR REPLACE TRIGGER tg_clausula_in_limpa AFTER INSERT ON vorna.clausula_in_dados
    FOR EACH STATEMENT EXECUTE FUNCTION vorna.limpa_sessoes_encerradas();
CREATE OR REPLACE VIEW vorna.clausula_in WITH (security_barrier) AS
    SELECT chave, numero, data, caracter
      FROM vorna.clausula_in_dados
     WHERE pid = pg_backend_pid() AND inicio = vorna.sessao_inicio();

-- ---------------------------------------------------------------------------------------------
-- vorna_fis: companies, accounting
-- ---------------------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS vorna_fis.empresa (
    codigo_empresa integer      NOT NULL,
    razao_social   varchar(100) NOT NULL,
    logotipo       bytea,
    CONSTRAINT pk_empresa PRIMARY KEY (codigo_empresa)
);

-- Accounting entries; an entry set (same company, date, key, kind and document) must balance.
CREATE TABLE IF NOT EXISTS vorna_fis.lancamento_contabil (
    id_lancamento_contabil bigint       NOT NULL,
    codigo_empresa         integer      NOT NULL,
    data                   timestamp(0) NOT NULL,
    chave                  bigint       NOT NULL,
    especie                varchar(30)  NOT NULL,
    documento              varchar(30),
    conta_contabil         varchar(30),
    historico              varchar(200),
    valor_debito           numeric      NOT NULL DEFAULT 0,
    valor_credito          numeric      NOT NULL DEFAULT 0,
    CONSTRAINT pk_lancamento_contabil PRIMARY KEY (id_lancamento_contabil),
    CONSTRAINT fk_lancamento_contabil_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorna_fis.empresa
);
CREATE SEQUENCE IF NOT EXISTS vorna_fis.sq_lancamento_contabil;

-- Accounting inconsistencies recorded for the current session (read by the inconsistency screen).
CREATE TABLE IF NOT EXISTS vorna_fis.inconsistencia_contabilizacao_dados (
    pid            integer     NOT NULL DEFAULT pg_backend_pid(),
    inicio         timestamptz NOT NULL DEFAULT vorna.sessao_inicio(),
    codigo_empresa integer,
    data           timestamp(0),
    chave          bigint,
    especie        varchar(30),
    documento      varchar(30),
    descricao_erro text
);
CREATE INDEX IF NOT EXISTS ix_inconsistencia_contabilizacao_sessao
    ON vorna_fis.inconsistencia_contabilizacao_dados (pid, inicio);
CREATE OR REPLACE TRIGGER tg_inconsistencia_contabilizacao_limpa AFTER INSERT
    ON vorna_fis.inconsistencia_contabilizacao_dados
    FOR EACH STATEMENT EXECUTE FUNCTION vorna.limpa_sessoes_encerradas();
CREATE OR REPLACE VIEW vorna_fis.inconsistencia_contabilizacao WITH (security_barrier) AS
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM vorna_fis.inconsistencia_contabilizacao_dados
     WHERE pid = pg_backend_pid() AND inicio = vorna.sessao_inicio();

-- ---------------------------------------------------------------------------------------------
-- vorna: users' rights, role password, constraint descriptions (administration tables: not
-- granted to vorna_user; read through security-definer functions)
-- ---------------------------------------------------------------------------------------------

-- Rights of a database user on the screens; a user without a row holds every right.
CREATE TABLE IF NOT EXISTS vorna.usuario_direito (
    usuario varchar(63) NOT NULL,
    inserir integer     NOT NULL DEFAULT 1,
    alterar integer     NOT NULL DEFAULT 1,
    excluir integer     NOT NULL DEFAULT 1,
    CONSTRAINT pk_usuario_direito PRIMARY KEY (usuario),
    CONSTRAINT ck_usuario_direito_flags CHECK (inserir IN (0, 1) AND alterar IN (0, 1) AND excluir IN (0, 1))
);

-- Companies a database user may work with; a user without rows may work with every company.
CREATE TABLE IF NOT EXISTS vorna.usuario_empresa (
    usuario        varchar(63) NOT NULL,
    codigo_empresa integer     NOT NULL,
    CONSTRAINT pk_usuario_empresa PRIMARY KEY (usuario, codigo_empresa),
    CONSTRAINT fk_usuario_empresa_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorna_fis.empresa
);

-- User texts for constraint names, used by vorna_pkg_erro.mensagem_erro.
CREATE TABLE IF NOT EXISTS vorna.descricao_restricao (
    nome_restricao varchar(63)  NOT NULL,
    descricao      varchar(200) NOT NULL,
    CONSTRAINT pk_descricao_restricao PRIMARY KEY (nome_restricao)
);

-- ---------------------------------------------------------------------------------------------
-- vorna_mat: materials, warehouses, chambers, addresses, integration registry
-- ---------------------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS vorna_mat.material (
    codigo_material  integer      NOT NULL,
    descricao        varchar(100) NOT NULL,
    aplicacao_direta integer      NOT NULL DEFAULT 0,
    CONSTRAINT pk_material PRIMARY KEY (codigo_material),
    CONSTRAINT ck_material_aplicacao_direta CHECK (aplicacao_direta IN (0, 1))
);

CREATE TABLE IF NOT EXISTS vorna_mat.almoxarifado (
    codigo_almoxarifado integer     NOT NULL,
    nome                varchar(60) NOT NULL,
    codigo_empresa      integer     NOT NULL,
    ativo               integer     NOT NULL DEFAULT 1,
    CONSTRAINT pk_almoxarifado PRIMARY KEY (codigo_almoxarifado),
    CONSTRAINT fk_almoxarifado_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorna_fis.empresa
);

CREATE OR REPLACE VIEW vorna_mat.v_almoxarifado AS
    SELECT codigo_almoxarifado, nome, codigo_empresa
      FROM vorna_mat.almoxarifado
     WHERE ativo = 1;

-- A chamber's address layout: start (1-based) and length of each part inside an address's
-- description; a part whose position or length is null does not exist in that chamber.
CREATE TABLE IF NOT EXISTS vorna_mat.camara (
    id_camara           integer     NOT NULL,
    codigo_almoxarifado integer     NOT NULL,
    codigo_camara       integer     NOT NULL,
    descricao           varchar(60) NOT NULL,
    ativo               integer     NOT NULL DEFAULT 1,
    posicao_camara      integer,
    tamanho_camara      integer,
    posicao_rua         integer,
    tamanho_rua         integer,
    posicao_coluna      integer,
    tamanho_coluna      integer,
    posicao_nivel       integer,
    tamanho_nivel       integer,
    posicao_apto        integer,
    tamanho_apto        integer,
    CONSTRAINT pk_camara PRIMARY KEY (id_camara),
    CONSTRAINT uk_camara_codigo UNIQUE (codigo_almoxarifado, codigo_camara),
    CONSTRAINT fk_camara_almoxarifado FOREIGN KEY (codigo_almoxarifado) REFERENCES vorna_mat.almoxarifado
);

CREATE TABLE IF NOT EXISTS vorna_mat.endereco_almoxarifado (
    id_endereco_almoxarifado integer     NOT NULL,
    codigo_almoxarifado      integer     NOT NULL,
    id_camara                integer     NOT NULL,
    busca                    integer     NOT NULL,
    descricao                varchar(60) NOT NULL,
    ativo                    integer     NOT NULL DEFAULT 1,
    CONSTRAINT pk_endereco_almoxarifado PRIMARY KEY (id_endereco_almoxarifado),
    CONSTRAINT uk_endereco_almoxarifado_almox UNIQUE (id_endereco_almoxarifado, codigo_almoxarifado),
    CONSTRAINT uk_endereco_almoxarifado_busca UNIQUE (codigo_almoxarifado, busca),
    CONSTRAINT fk_endereco_almoxarifado_almox FOREIGN KEY (codigo_almoxarifado) REFERENCES vorna_mat.almoxarifado,
    CONSTRAINT fk_endereco_almoxarifado_camara FOREIGN KEY (id_camara) REFERENCES vorna_mat.camara
);

CREATE TABLE IF NOT EXISTS vorna_mat.integracao_api (
    id_integracao_api integer      NOT NULL,
    nome              varchar(100) NOT NULL,
    url               varchar(400),
    usuario           varchar(100),
    senha             varchar(200),
    CONSTRAINT pk_integracao_api PRIMARY KEY (id_integracao_api),
    CONSTRAINT uk_integracao_api_nome UNIQUE (nome)
);

CREATE TABLE IF NOT EXISTS vorna_mat.integracao_recurso (
    id_integracao_recurso integer      NOT NULL,
    id_integracao_api     integer      NOT NULL,
    nome_recurso          varchar(100) NOT NULL,
    stored_procedure      varchar(200),
    frequencia            integer,
    id_job                integer,
    resolve_automatico    integer,
    ponteiro_integracao   timestamp(0),
    ultima_mensagem       varchar(200),
    CONSTRAINT pk_integracao_recurso PRIMARY KEY (id_integracao_recurso),
    CONSTRAINT uk_integracao_recurso_nome UNIQUE (id_integracao_api, nome_recurso),
    CONSTRAINT fk_integracao_recurso_api FOREIGN KEY (id_integracao_api) REFERENCES vorna_mat.integracao_api
);

-- id_resolve_integracao names a later row and is written before that row exists: no foreign key.
CREATE TABLE IF NOT EXISTS vorna_mat.integracao_log (
    id_integracao_log     bigint       NOT NULL,
    id_integracao_recurso integer      NOT NULL,
    timestamp_log         timestamp(0),
    identificador         varchar(30),
    chave                 varchar(100),
    situacao              varchar(100),
    json_envio            text,
    json_retorno          text,
    mensagem_retorno      text,
    resolve_integracao    integer,
    id_resolve_integracao bigint,
    CONSTRAINT pk_integracao_log PRIMARY KEY (id_integracao_log),
    CONSTRAINT fk_integracao_log_recurso FOREIGN KEY (id_integracao_recurso) REFERENCES vorna_mat.integracao_recurso
);
CREATE INDEX IF NOT EXISTS ix_integracao_log_pendente
    ON vorna_mat.integracao_log (id_integracao_recurso, identificador, chave, resolve_integracao);
CREATE SEQUENCE IF NOT EXISTS vorna_mat.sq_integracao_log;

-- ---------------------------------------------------------------------------------------------
-- vorna_ven: products
-- ---------------------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS vorna_ven.produto (
    sequencial_produto           integer      NOT NULL,
    codigo_produto               varchar(20)  NOT NULL,
    descricao                    varchar(100) NOT NULL,
    codigo_unidade_medida        varchar(3)   NOT NULL,
    codigo_material              integer,
    apuracao_quantidade_expedida integer      NOT NULL DEFAULT 1,
    CONSTRAINT pk_produto PRIMARY KEY (sequencial_produto),
    CONSTRAINT uk_produto_codigo UNIQUE (codigo_produto),
    CONSTRAINT fk_produto_material FOREIGN KEY (codigo_material) REFERENCES vorna_mat.material
);

CREATE TABLE IF NOT EXISTS vorna_ven.produto_ean (
    codigo_empresa     integer     NOT NULL,
    sequencial_produto integer     NOT NULL,
    codigo_ean         varchar(14) NOT NULL,
    CONSTRAINT pk_produto_ean PRIMARY KEY (codigo_empresa, sequencial_produto, codigo_ean),
    CONSTRAINT uk_produto_ean_codigo UNIQUE (codigo_empresa, codigo_ean),
    CONSTRAINT fk_produto_ean_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorna_fis.empresa,
    CONSTRAINT fk_produto_ean_produto FOREIGN KEY (sequencial_produto) REFERENCES vorna_ven.produto
);

-- ---------------------------------------------------------------------------------------------
-- vorna_pcp: parameters, operations, reasons, labels (stock), inventories
-- ---------------------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS vorna_pcp.parametros (
    codigo_empresa               integer NOT NULL,
    utiliza_data_base_inventario integer NOT NULL DEFAULT 0,
    CONSTRAINT pk_parametros PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_parametros_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorna_fis.empresa,
    CONSTRAINT ck_parametros_data_base CHECK (utiliza_data_base_inventario IN (0, 1))
);

CREATE TABLE IF NOT EXISTS vorna_pcp.setor_industria (
    id_setor_industria integer     NOT NULL,
    descricao          varchar(60) NOT NULL,
    CONSTRAINT pk_setor_industria PRIMARY KEY (id_setor_industria)
);

-- Reasons for blocking and unblocking labels.
CREATE TABLE IF NOT EXISTS vorna_pcp.motivo_bloqueio (
    id_motivo_bloqueio integer     NOT NULL,
    descricao          varchar(60) NOT NULL,
    CONSTRAINT pk_motivo_bloqueio PRIMARY KEY (id_motivo_bloqueio)
);

-- Labelled boxes: a box is in stock while neither cancelled nor shipped.
CREATE TABLE IF NOT EXISTS vorna_pcp.lote_entrada (
    id_lote_entrada          bigint       NOT NULL,
    sequencial_produto       integer      NOT NULL,
    codigo_almoxarifado      integer      NOT NULL,
    id_endereco_almoxarifado integer,
    id_pallet                bigint,
    cancelado                integer      NOT NULL DEFAULT 0,
    expedido                 integer      NOT NULL DEFAULT 0,
    bloqueado                integer      NOT NULL DEFAULT 0,
    data_etiqueta            timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    data_expedicao           timestamp(0),
    data_producao            timestamp(0),
    data_validade            timestamp(0),
    numero_caixa             integer,
    peso                     numeric      NOT NULL DEFAULT 0,
    quantidade               numeric      NOT NULL DEFAULT 1,
    CONSTRAINT pk_lote_entrada PRIMARY KEY (id_lote_entrada),
    CONSTRAINT fk_lote_entrada_produto FOREIGN KEY (sequencial_produto) REFERENCES vorna_ven.produto,
    CONSTRAINT fk_lote_entrada_almoxarifado FOREIGN KEY (codigo_almoxarifado) REFERENCES vorna_mat.almoxarifado,
    CONSTRAINT fk_lote_entrada_endereco FOREIGN KEY (id_endereco_almoxarifado, codigo_almoxarifado)
        REFERENCES vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado),
    CONSTRAINT ck_lote_entrada_flags CHECK (cancelado IN (0, 1) AND expedido IN (0, 1) AND bloqueado IN (0, 1))
);
CREATE INDEX IF NOT EXISTS ix_lote_entrada_almoxarifado ON vorna_pcp.lote_entrada (codigo_almoxarifado, sequencial_produto);
CREATE INDEX IF NOT EXISTS ix_lote_entrada_endereco ON vorna_pcp.lote_entrada (id_endereco_almoxarifado);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_lote_entrada;

CREATE TABLE IF NOT EXISTS vorna_pcp.hist_bloqueio_lote_entrada (
    id_hist_bloqueio_lote_entrada bigint       NOT NULL,
    id_lote_entrada               bigint       NOT NULL,
    id_setor_industria            integer,
    id_motivo_bloqueio            integer,
    bloqueado                     integer      NOT NULL,
    data_operacao                 timestamp(0) NOT NULL,
    usuario                       varchar(63)  NOT NULL,
    CONSTRAINT pk_hist_bloqueio_lote_entrada PRIMARY KEY (id_hist_bloqueio_lote_entrada),
    CONSTRAINT fk_hist_bloqueio_lote_entrada FOREIGN KEY (id_lote_entrada) REFERENCES vorna_pcp.lote_entrada
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_hist_bloqueio_lote_entrada;

-- Stock postings (adjustments) by warehouse and product; an inventory's finalization writes
-- them with its key and the undo deletes them. Added to the labels' stock in the balances.
CREATE TABLE IF NOT EXISTS vorna_pcp.lancamento_estoque (
    id_lancamento_estoque bigint       NOT NULL,
    codigo_almoxarifado   integer      NOT NULL,
    sequencial_produto    integer      NOT NULL,
    id_lote_entrada       bigint,
    data_lancamento       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    quantidade            numeric      NOT NULL DEFAULT 0,
    peso                  numeric      NOT NULL DEFAULT 0,
    id_inventario         integer,
    numero_contagem       integer,
    historico             varchar(200),
    usuario               varchar(63)  NOT NULL DEFAULT upper(session_user),
    CONSTRAINT pk_lancamento_estoque PRIMARY KEY (id_lancamento_estoque),
    CONSTRAINT fk_lancamento_estoque_almox FOREIGN KEY (codigo_almoxarifado) REFERENCES vorna_mat.almoxarifado,
    CONSTRAINT fk_lancamento_estoque_produto FOREIGN KEY (sequencial_produto) REFERENCES vorna_ven.produto,
    CONSTRAINT fk_lancamento_estoque_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorna_pcp.lote_entrada
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_lancamento_estoque;

-- Stock balances prepared per session by carrega_registros_est06 (private; read through
-- ppl_consulta_saldo_estoque()).
CREATE TABLE IF NOT EXISTS vorna_pcp.saldo_estoque_sessao (
    pid                      integer     NOT NULL DEFAULT pg_backend_pid(),
    inicio                   timestamptz NOT NULL DEFAULT vorna.sessao_inicio(),
    sequencial_produto       integer     NOT NULL,
    codigo_almoxarifado      integer     NOT NULL,
    quantidade_saldo_estoque numeric     NOT NULL,
    peso_saldo_estoque       numeric     NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_saldo_estoque_sessao ON vorna_pcp.saldo_estoque_sessao (pid, inicio);
CREATE OR REPLACE TRIGGER tg_saldo_estoque_sessao_limpa AFTER INSERT ON vorna_pcp.saldo_estoque_sessao
    FOR EACH STATEMENT EXECUTE FUNCTION vorna.limpa_sessoes_encerradas();
