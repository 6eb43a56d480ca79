-- Verify vorna-inventario:papel on pg

DO $$
DECLARE
    v_faltam text[] := ARRAY[]::text[];
BEGIN
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna.papel_senha']) AS nome WHERE to_regclass(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(nome), ARRAY[]::text[]) INTO v_faltam
      FROM unnest(ARRAY['vorna.habilitar_papel(text)', 'vorna.senha_papel_confere(text)', 'vorna.senha_papel_configurada()']) AS nome WHERE to_regprocedure(nome) IS NULL;
    SELECT v_faltam || coalesce(array_agg(t.nome), ARRAY[]::text[]) INTO v_faltam
      FROM (VALUES ('pk_papel_senha', 'vorna.papel_senha')) AS t(nome, tabela)
     WHERE NOT EXISTS (SELECT 1 FROM pg_constraint g WHERE g.conname = t.nome AND g.conrelid = to_regclass(t.tabela));
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vorna_user') THEN
        v_faltam := v_faltam || 'papel vorna_user'::text;
    END IF;
    IF cardinality(v_faltam) > 0 THEN
        RAISE EXCEPTION 'Faltam objetos da alteração papel: %', array_to_string(v_faltam, ', ');
    END IF;
END
$$;
