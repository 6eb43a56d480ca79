-- Verify vorna-inventario:requisitos on pg
\ir ../deploy/requisitos.sql
