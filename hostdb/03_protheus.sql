CREATE SCHEMA IF NOT EXISTS vorna_mat_pkg_integracao_protheus;

-- Calls of the PROTHEUS stand-in, and its switch to fail (one row; falhar = 1 makes every call fail).
CREATE TABLE IF NOT EXISTS vorna_mat.protheus_chamada (
    id_protheus_chamada bigint       GENERATED ALWAYS AS IDENTITY,
    recurso             varchar(60)  NOT NULL,
    chave               varchar(60),
    operacao            varchar(1),
    data_chamada        timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario             varchar(63)  NOT NULL DEFAULT upper(session_user),
    CONSTRAINT pk_protheus_chamada PRIMARY KEY (id_protheus_chamada)
);
CREATE TABLE IF NOT EXISTS vorna_mat.protheus_simulacao (
    id       integer NOT NULL DEFAULT 1,
    falhar   integer NOT NULL DEFAULT 0,
    mensagem varchar(400),
    CONSTRAINT pk_protheus_simulacao PRIMARY KEY (id),
    CONSTRAINT ck_protheus_simulacao_um CHECK (id = 1)
);
INSERT INTO vorna_mat.protheus_simulacao (id, falhar) VALUES (1, 0) ON CONFLICT DO NOTHING;

-- ---------------------------------------------------------------------------------------------
-- PROTHEUS stand-in: records each call; fails while vorna_mat.protheus_simulacao.falhar = 1
-- ---------------------------------------------------------------------------------------------

CREATE OR REPLACE PROCEDURE vorna_mat_pkg_integracao_protheus.inventario(chave text, operacao text)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_sim vorna_mat.protheus_simulacao;
BEGIN
    SELECT * INTO v_sim FROM vorna_mat.protheus_simulacao WHERE id = 1;
    IF coalesce(v_sim.falhar, 0) = 1 THEN
        RAISE EXCEPTION '%', coalesce(v_sim.mensagem, 'PROTHEUS: integração do inventário ' || coalesce(chave, '') ||
                                                      ' recusada.');
    END IF;
    IF operacao IS NULL OR operacao NOT IN ('I', 'U', 'D') THEN
        RAISE EXCEPTION 'PROTHEUS: operação inválida: %.', coalesce(operacao, '(nula)');
    END IF;
    INSERT INTO vorna_mat.protheus_chamada (recurso, chave, operacao) VALUES ('INVENTARIO', chave, operacao);
END
$$;
