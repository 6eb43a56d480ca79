-- Revert vorna-inventario:inventario_linhas from pg

BEGIN;
SET LOCAL client_min_messages = warning;

DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.inventario_pendente(numeric);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.parte_endereco_confere(text,integer,integer,text);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.bloqueia_etiquetas_endereco(numeric,numeric,numeric,boolean);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.incluir_endereco_almoxarifado(numeric,numeric,numeric,text,text,text,text);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.incluir_produtos_almoxarifado(numeric);

COMMIT;
