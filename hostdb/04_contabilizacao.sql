-- On-line accounting: companies whose stock postings are checked against their accounting
-- entries. A stock routine calls verifica_contabilizacao; while the company's accounting holds
-- inconsistent entries, it raises the accounting error (its text carries CTB_ONLINE), which the
-- library answers with the accounting inconsistency screen.

CREATE TABLE IF NOT EXISTS vorna_fis.parametro_contabilizacao (
    codigo_empresa        integer NOT NULL,
    contabilizacao_online integer NOT NULL DEFAULT 0,
    CONSTRAINT pk_parametro_contabilizacao PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_parametro_contabilizacao_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorna_fis.empresa,
    CONSTRAINT ck_parametro_contabilizacao_online CHECK (contabilizacao_online IN (0, 1))
);

-- 1 when the company's postings are accounted on-line.
CREATE OR REPLACE FUNCTION vorna_fis_pkg_inconsistencia_contabil.contabilizacao_online(p_codigo_empresa integer)
    RETURNS integer
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce((SELECT contabilizacao_online FROM vorna_fis.parametro_contabilizacao
                      WHERE codigo_empresa = p_codigo_empresa), 0)
$$;

-- Number of inconsistent accounting entry sets of a company: sets whose debits and credits differ,
-- and entries without an account (the same rules grava_inconsistencia records).
CREATE OR REPLACE FUNCTION vorna_fis_pkg_inconsistencia_contabil.quantidade_inconsistencias(p_codigo_empresa integer)
    RETURNS integer
    LANGUAGE sql STABLE
AS $$
    SELECT (SELECT count(*)::integer
              FROM (SELECT 1
                      FROM vorna_fis.lancamento_contabil l
                     WHERE l.codigo_empresa = p_codigo_empresa
                     GROUP BY l.data, l.chave, l.especie, l.documento
                    HAVING sum(l.valor_debito) <> sum(l.valor_credito)) s)
         + (SELECT count(*)::integer
              FROM vorna_fis.lancamento_contabil l
             WHERE l.codigo_empresa = p_codigo_empresa
               AND nullif(trim(l.conta_contabil), '') IS NULL)
$$;

-- Called by the stock routines before they post: raises the accounting error when the company
-- accounts on-line and its accounting holds inconsistent entries. Does nothing otherwise.
CREATE OR REPLACE PROCEDURE vorna_fis_pkg_inconsistencia_contabil.verifica_contabilizacao(p_codigo_empresa integer)
    LANGUAGE plpgsql
AS $$
DECLARE
    v_quantidade integer;
BEGIN
    IF vorna_fis_pkg_inconsistencia_contabil.contabilizacao_online(p_codigo_empresa) <> 1 THEN
        RETURN;
    END IF;
    v_quantidade := vorna_fis_pkg_inconsistencia_contabil.quantidade_inconsistencias(p_codigo_empresa);
    IF v_quantidade > 0 THEN
        RAISE EXCEPTION USING
            ERRCODE = 'P0001',
            MESSAGE = format('CTB_ONLINE: a contabilização on-line da empresa %s recusou o lançamento: '
                             '%s lançamento(s) contábil(eis) inconsistente(s).', p_codigo_empresa, v_quantidade);
    END IF;
END
$$;
