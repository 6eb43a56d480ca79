-- Revert vorna-inventario:requisitos from pg
-- The change only checks: nothing to remove.
DO $$ BEGIN END $$;
