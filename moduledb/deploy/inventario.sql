-- Deploy vorna-inventario:inventario to pg
-- The inventory documents: operations, reasons, the inventory, its lines, counts, readings and
-- released counts; the rule that a user writes only
-- inventories of companies allowed to him; the tie of the host's stock postings to the inventory
-- that made them; the user texts of the constraints.

BEGIN;
SET LOCAL client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS vorna_pcp_pkg_inventario;
CREATE SCHEMA IF NOT EXISTS vorna_pcp_pkg_controle_cont_inventario;
CREATE TABLE IF NOT EXISTS vorna_pcp.operacao_inventario (
    codigo_operacao            integer      NOT NULL,
    descricao                  varchar(100) NOT NULL,
    tipo_operacao              varchar(1)   NOT NULL,
    numero_contagem            integer      NOT NULL DEFAULT 1,
    realizar_contagem_pallet   integer      NOT NULL DEFAULT 0,
    realizar_contagem_endereco integer      NOT NULL DEFAULT 0,
    id_endereco_almoxarifado   integer,
    id_setor_industria         integer,
    id_motivo_bloqueio         integer,
    id_motivo_desbloqueio      integer,
    ativo                      integer      NOT NULL DEFAULT 1,
    CONSTRAINT pk_operacao_inventario PRIMARY KEY (codigo_operacao),
    CONSTRAINT ck_operacao_inventario_tipo CHECK (tipo_operacao IN ('C', 'R', 'B', 'P')),
    CONSTRAINT ck_operacao_inventario_contagens CHECK (numero_contagem BETWEEN 1 AND 99),
    CONSTRAINT fk_operacao_inventario_endereco FOREIGN KEY (id_endereco_almoxarifado)
        REFERENCES vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado),
    CONSTRAINT fk_operacao_inventario_setor FOREIGN KEY (id_setor_industria) REFERENCES vorna_pcp.setor_industria,
    CONSTRAINT fk_operacao_inventario_bloqueio FOREIGN KEY (id_motivo_bloqueio) REFERENCES vorna_pcp.motivo_bloqueio,
    CONSTRAINT fk_operacao_inventario_desbloqueio FOREIGN KEY (id_motivo_desbloqueio)
        REFERENCES vorna_pcp.motivo_bloqueio
);

CREATE TABLE IF NOT EXISTS vorna_pcp.motivo_inventario (
    id_motivo_inventario integer      NOT NULL,
    descricao            varchar(100) NOT NULL,
    tipo_operacao        varchar(1)   NOT NULL,
    ativo                integer      NOT NULL DEFAULT 1,
    CONSTRAINT pk_motivo_inventario PRIMARY KEY (id_motivo_inventario),
    CONSTRAINT ck_motivo_inventario_tipo CHECK (tipo_operacao IN ('I', 'R', 'B', 'P'))
);

CREATE TABLE IF NOT EXISTS vorna_pcp.inventario (
    id_inventario        integer      NOT NULL,
    data                 timestamp(0) NOT NULL,
    codigo_almoxarifado  integer      NOT NULL,
    situacao             integer      NOT NULL DEFAULT 0,
    data_inicio_contagem timestamp(0),
    data_fim_contagem    timestamp(0),
    data_base_estoque    timestamp(0),
    custo_medio          integer      NOT NULL DEFAULT 0,
    tipo_operacao        varchar(1),
    id_motivo_inventario integer,
    codigo_operacao      integer,
    CONSTRAINT pk_inventario PRIMARY KEY (id_inventario),
    CONSTRAINT fk_inventario_almoxarifado FOREIGN KEY (codigo_almoxarifado) REFERENCES vorna_mat.almoxarifado,
    CONSTRAINT fk_inventario_motivo FOREIGN KEY (id_motivo_inventario) REFERENCES vorna_pcp.motivo_inventario,
    CONSTRAINT fk_inventario_operacao FOREIGN KEY (codigo_operacao) REFERENCES vorna_pcp.operacao_inventario,
    CONSTRAINT ck_inventario_situacao CHECK (situacao IN (0, 1, 2)),
    CONSTRAINT ck_inventario_custo_medio CHECK (custo_medio IN (0, 1)),
    CONSTRAINT ck_inventario_tipo CHECK (tipo_operacao IN ('I', 'R', 'B', 'P'))
);
CREATE INDEX IF NOT EXISTS ix_inventario_almoxarifado ON vorna_pcp.inventario (codigo_almoxarifado, situacao);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario;

-- Lines go with their inventory (only pending inventories are deleted).
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_produto (
    id_inventario_produto integer NOT NULL,
    id_inventario         integer NOT NULL,
    sequencial_produto    integer NOT NULL,
    atualizar             integer DEFAULT 0,
    CONSTRAINT pk_inventario_produto PRIMARY KEY (id_inventario_produto),
    CONSTRAINT uk_inventario_produto UNIQUE (id_inventario, sequencial_produto),
    CONSTRAINT fk_inventario_produto_inventario FOREIGN KEY (id_inventario)
        REFERENCES vorna_pcp.inventario ON DELETE CASCADE,
    CONSTRAINT fk_inventario_produto_produto FOREIGN KEY (sequencial_produto) REFERENCES vorna_ven.produto
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario_produto;

CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_endereco (
    id_inventario_endereco   integer NOT NULL,
    id_inventario            integer NOT NULL,
    codigo_almoxarifado      integer NOT NULL,
    id_endereco_almoxarifado integer NOT NULL,
    privado                  integer NOT NULL DEFAULT 0,
    CONSTRAINT pk_inventario_endereco PRIMARY KEY (id_inventario_endereco),
    CONSTRAINT uk_inventario_endereco UNIQUE (id_inventario, codigo_almoxarifado, id_endereco_almoxarifado),
    CONSTRAINT fk_inventario_endereco_inventario FOREIGN KEY (id_inventario)
        REFERENCES vorna_pcp.inventario ON DELETE CASCADE,
    CONSTRAINT fk_inventario_endereco_endereco FOREIGN KEY (id_endereco_almoxarifado, codigo_almoxarifado)
        REFERENCES vorna_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_almoxarifado)
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario_endereco;

-- Pallets counted at an address line, with their pallet-level totals.
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_contagem_pallet (
    id_inventario_contagem_pallet bigint       NOT NULL,
    id_inventario_endereco        integer      NOT NULL,
    numero_contagem               integer      NOT NULL,
    id_pallet                     bigint,
    volume                        numeric,
    peso                          numeric,
    data_producao                 timestamp(0),
    data_validade                 timestamp(0),
    data_criacao                  timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario_criacao               varchar(63)  NOT NULL DEFAULT upper(session_user),
    CONSTRAINT pk_inventario_contagem_pallet PRIMARY KEY (id_inventario_contagem_pallet),
    CONSTRAINT fk_inventario_contagem_pallet_end FOREIGN KEY (id_inventario_endereco)
        REFERENCES vorna_pcp.inventario_endereco
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario_contagem_pallet;

-- Counted boxes: one row per box and count number.
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_contagem (
    id_inventario_contagem        bigint       NOT NULL,
    id_inventario_produto         integer      NOT NULL,
    numero_contagem               integer      NOT NULL,
    id_lote_entrada               bigint       NOT NULL,
    id_endereco_almoxarifado      integer,
    id_inventario_contagem_pallet bigint,
    id_pallet                     bigint,
    data_contagem                 timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario_contagem              varchar(63)  NOT NULL DEFAULT upper(session_user),
    CONSTRAINT pk_inventario_contagem PRIMARY KEY (id_inventario_contagem),
    CONSTRAINT uk_inventario_contagem UNIQUE (id_inventario_produto, numero_contagem, id_lote_entrada),
    CONSTRAINT fk_inventario_contagem_produto FOREIGN KEY (id_inventario_produto)
        REFERENCES vorna_pcp.inventario_produto,
    CONSTRAINT fk_inventario_contagem_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorna_pcp.lote_entrada,
    CONSTRAINT fk_inventario_contagem_pallet FOREIGN KEY (id_inventario_contagem_pallet)
        REFERENCES vorna_pcp.inventario_contagem_pallet
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario_contagem;

-- Bar-code readings of an inventory; a null count number means count 1.
CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_codbar (
    id_inventario_codbar bigint       NOT NULL,
    id_inventario        integer      NOT NULL,
    sequencial_produto   integer,
    codbar               varchar(100) NOT NULL,
    numero_contagem      integer,
    peso                 numeric      NOT NULL DEFAULT 0,
    quantidade           numeric      NOT NULL DEFAULT 0,
    data_leitura         timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario_leitura      varchar(63),
    maquina_leitura      varchar(63),
    CONSTRAINT pk_inventario_codbar PRIMARY KEY (id_inventario_codbar),
    CONSTRAINT fk_inventario_codbar_inventario FOREIGN KEY (id_inventario) REFERENCES vorna_pcp.inventario,
    CONSTRAINT fk_inventario_codbar_produto FOREIGN KEY (sequencial_produto) REFERENCES vorna_ven.produto
);
CREATE INDEX IF NOT EXISTS ix_inventario_codbar_inventario ON vorna_pcp.inventario_codbar (id_inventario);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario_codbar;

CREATE TABLE IF NOT EXISTS vorna_pcp.inventario_ocorrencias (
    id_inventario_ocorrencias     bigint       NOT NULL,
    id_inventario_produto         integer      NOT NULL,
    id_inventario_contagem_pallet bigint,
    numero_contagem               integer,
    descricao                     varchar(400),
    data_ocorrencia               timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario                       varchar(63)  NOT NULL DEFAULT upper(session_user),
    CONSTRAINT pk_inventario_ocorrencias PRIMARY KEY (id_inventario_ocorrencias),
    CONSTRAINT fk_inventario_ocorrencias_produto FOREIGN KEY (id_inventario_produto)
        REFERENCES vorna_pcp.inventario_produto
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_inventario_ocorrencias;

CREATE TABLE IF NOT EXISTS vorna_pcp.controle_contagem_inventario (
    id_controle_contagem_inventari integer      NOT NULL,
    id_inventario                  integer      NOT NULL,
    numero_contagem_liberada       integer      NOT NULL,
    data_liberacao                 timestamp(0),
    usuario_liberacao              varchar(63),
    reenderecar                    integer      NOT NULL DEFAULT 0,
    CONSTRAINT pk_controle_contagem_inventario PRIMARY KEY (id_controle_contagem_inventari),
    CONSTRAINT uk_controle_contagem_inventario UNIQUE (id_inventario, numero_contagem_liberada),
    CONSTRAINT fk_controle_contagem_inventario FOREIGN KEY (id_inventario) REFERENCES vorna_pcp.inventario
);
CREATE SEQUENCE IF NOT EXISTS vorna_pcp.sq_controle_contagem_inventari;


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

-- Stock postings name the inventory that made them; its undo finds them by it.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'fk_lancamento_estoque_inventario'
                                              AND conrelid = 'vorna_pcp.lancamento_estoque'::regclass) THEN
        ALTER TABLE vorna_pcp.lancamento_estoque
            ADD CONSTRAINT fk_lancamento_estoque_inventario FOREIGN KEY (id_inventario) REFERENCES vorna_pcp.inventario;
    END IF;
END
$$;
CREATE INDEX IF NOT EXISTS ix_lancamento_estoque_inventario ON vorna_pcp.lancamento_estoque (id_inventario);

INSERT INTO vorna.descricao_restricao (nome_restricao, descricao) VALUES
    ('uk_inventario_produto', 'produto já incluído no inventário'),
    ('uk_inventario_endereco', 'endereço já incluído no inventário'),
    ('uk_controle_contagem_inventario', 'contagem já liberada para o inventário'),
    ('fk_inventario_almoxarifado', 'almoxarifado do inventário'),
    ('fk_inventario_operacao', 'operação do inventário'),
    ('fk_inventario_motivo', 'motivo do inventário'),
    ('fk_inventario_contagem_produto', 'contagens do item do inventário'),
    ('fk_inventario_contagem_pallet_end', 'contagens de pallet do endereço do inventário'),
    ('fk_controle_contagem_inventario', 'contagens liberadas do inventário'),
    ('fk_inventario_codbar_inventario', 'leituras de código de barras do inventário')
ON CONFLICT DO NOTHING;

COMMIT;
