#!/usr/bin/env bash
# Applies the host database (roles, schemas, routines, demo data, rights) to database DBNAME.
# Connection from the usual libpq environment (PGHOST, PGPORT, PGUSER), as a superuser.
# Safe to run again on the same database.
# Optional settings (never stored in the scripts):
#   VORNA_ROLE_PASSWORD  password checked by vorna.habilitar_papel (stored as a crypt hash)
#   VORNA_API_PASSWORD   password of the MorvelinWebhooks integration API
#   VORNA_API_URL        its address (the main job gives the one it started the reference API on)
#   VORNA_DEMO_GRANDE=1  adds the large demo inventory 900 (100,000 boxes; demo_grande.sql)
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 DBNAME" >&2
    exit 2
fi
db="$1"
here="$(cd "$(dirname "$0")" && pwd)"

run_psql() {
    PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -d "$db" "$@"
}

if [ "$(run_psql -tAc "select rolsuper from pg_roles where rolname = current_user")" != "t" ]; then
    echo "apply.sh: the host database must be applied by a superuser" >&2
    exit 1
fi

files=()
for f in "$here"/[0-9][0-9]_*.sql; do
    files+=(-f "$f")
done
run_psql --single-transaction "${files[@]}"

if [ "${VORNA_DEMO_GRANDE:-0}" = 1 ]; then
    run_psql --single-transaction -f "$here/demo_grande.sql"
fi

if [ -n "${VORNA_ROLE_PASSWORD:-}" ]; then
    run_psql <<'SQL'
\getenv senha VORNA_ROLE_PASSWORD
INSERT INTO vorna.papel_senha (papel, hash)
VALUES ('vorna_user', public.crypt(:'senha', public.gen_salt('bf')))
ON CONFLICT (papel) DO UPDATE SET hash = excluded.hash;
SQL
fi

if [ -n "${VORNA_API_PASSWORD:-}" ]; then
    run_psql <<'SQL'
\getenv senha VORNA_API_PASSWORD
UPDATE vorna_mat.integracao_api SET senha = :'senha' WHERE nome = 'MorvelinWebhooks';
SQL
fi

if [ -n "${VORNA_API_URL:-}" ]; then
    run_psql <<'SQL'
\getenv url VORNA_API_URL
UPDATE vorna_mat.integracao_api SET url = :'url' WHERE nome = 'MorvelinWebhooks';
SQL
fi
