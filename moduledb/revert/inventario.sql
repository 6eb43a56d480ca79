-- Revert vorna-inventario:inventario from pg

BEGIN;
SET LOCAL client_min_messages = warning;

DROP TRIGGER IF EXISTS tg_controle_contagem_inventario_empresa ON vorna_pcp.controle_contagem_inventario;
DROP TRIGGER IF EXISTS tg_inventario_empresa ON vorna_pcp.inventario;
DROP TRIGGER IF EXISTS tg_inventario_endereco_empresa ON vorna_pcp.inventario_endereco;
DROP TRIGGER IF EXISTS tg_inventario_produto_empresa ON vorna_pcp.inventario_produto;
DROP FUNCTION IF EXISTS vorna.verifica_empresa_inventario();
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_almoxarifado;
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_codbar_inventario;
DROP INDEX IF EXISTS vorna_pcp.ix_lancamento_estoque_inventario;
ALTER TABLE vorna_pcp.lancamento_estoque DROP CONSTRAINT IF EXISTS fk_lancamento_estoque_inventario;
DROP TABLE IF EXISTS vorna_pcp.controle_contagem_inventario, vorna_pcp.inventario, vorna_pcp.inventario_codbar, vorna_pcp.inventario_contagem, vorna_pcp.inventario_contagem_pallet, vorna_pcp.inventario_endereco, vorna_pcp.inventario_ocorrencias, vorna_pcp.inventario_produto, vorna_pcp.motivo_inventario, vorna_pcp.operacao_inventario;
DROP SEQUENCE IF EXISTS vorna_pcp.sq_controle_contagem_inventari, vorna_pcp.sq_inventario, vorna_pcp.sq_inventario_codbar, vorna_pcp.sq_inventario_contagem, vorna_pcp.sq_inventario_contagem_pallet, vorna_pcp.sq_inventario_endereco, vorna_pcp.sq_inventario_ocorrencias, vorna_pcp.sq_inventario_produto;
DROP SCHEMA IF EXISTS vorna_pcp_pkg_controle_cont_inventario;
DROP SCHEMA IF EXISTS vorna_pcp_pkg_inventario;
DELETE FROM vorna.descricao_restricao
 WHERE nome_restricao IN ('uk_inventario_produto', 'uk_inventario_endereco', 'uk_controle_contagem_inventario', 'fk_inventario_almoxarifado', 'fk_inventario_operacao', 'fk_inventario_motivo', 'fk_inventario_contagem_produto', 'fk_inventario_contagem_pallet_end', 'fk_controle_contagem_inventario', 'fk_inventario_codbar_inventario');

COMMIT;
