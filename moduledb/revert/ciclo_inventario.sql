-- Revert vorna-inventario:ciclo_inventario from pg

BEGIN;
SET LOCAL client_min_messages = warning;

DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.conta_caixa(numeric,numeric,numeric,numeric,numeric,numeric,numeric,timestamp without time zone,timestamp without time zone);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.erro_leitura(text,numeric,numeric);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.importa_leituras(numeric,numeric,text,text);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.inicia_importacao();
DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.inventario_em_contagem(numeric,numeric);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.numero_texto(numeric);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_coleta.registra_leitura(numeric,numeric,text,numeric,numeric,text,text,timestamp without time zone);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.inventario_bloqueado(numeric);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.saldo_estoque(numeric,numeric,timestamp without time zone);
DROP FUNCTION IF EXISTS vorna_pcp_pkg_inventario.ultima_contagem_liberada(numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(numeric,numeric,timestamp without time zone,text,numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.aplica_contagem_enderecos(numeric,numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.bloqueio_desbloqueio_endereco(numeric,numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(numeric,numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.desfaz_movimentos(numeric,text[]);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.finalizar_inventario(numeric,numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.recolhe_caixas_fora_inventario(numeric,numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.reenderecar_contagem(numeric,numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.remove_ajuste_finalizacao(numeric);
DROP PROCEDURE IF EXISTS vorna_pcp_pkg_inventario.remove_ajuste_inventario(numeric);
DROP INDEX IF EXISTS vorna_pcp.ix_inventario_movimento_lote_inv;
ALTER TABLE vorna_pcp.inventario_codbar DROP CONSTRAINT IF EXISTS ck_inventario_codbar_peso;
ALTER TABLE vorna_pcp.inventario_codbar DROP CONSTRAINT IF EXISTS ck_inventario_codbar_quantidade;
ALTER TABLE vorna_pcp.inventario_contagem_pallet DROP CONSTRAINT IF EXISTS ck_inventario_contagem_pallet_peso;
ALTER TABLE vorna_pcp.inventario_contagem_pallet DROP CONSTRAINT IF EXISTS ck_inventario_contagem_pallet_volume;
DROP TABLE IF EXISTS vorna_pcp.inventario_movimento_lote;
DROP SEQUENCE IF EXISTS vorna_pcp.sq_inventario_movimento_lote;
DROP SCHEMA IF EXISTS vorna_pcp_pkg_coleta;

COMMIT;
