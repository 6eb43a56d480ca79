#!/usr/bin/env bash
# Builds database DBNAME the way a plant's is: the host stand-in (hostdb/), the module's objects
# deployed with Sqitch (moduledb/), then the demo data (demodb/) unless --no-demo. Connection from
# the usual libpq environment (PGHOST, PGPORT, PGUSER), as a superuser. Safe to run again.
#   --to CHANGE       deploy the module only up to CHANGE (a change or tag of moduledb/sqitch.plan)
#   --no-demo         host stand-in and module only
#   --host-only       the host stand-in alone
# Optional settings (never stored in a file):
#   VORNA_ROLE_PASSWORD  password of vorna_user checked by vorna.habilitar_papel (a crypt hash is stored)
#   VORNA_API_PASSWORD   password of the MorvelinWebhooks integration API (demo registry)
#   VORNA_API_URL        its address (the main job gives the one it started the reference API on)
#   VORNA_DEMO_GRANDE=1  adds the large demo inventory 900 (100,000 boxes; demodb/demo_grande.sql)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

to="" demo=1 module=1 db=""
while [ $# -gt 0 ]; do
    case "$1" in
    --to) to="$2"; shift 2 ;;
    --no-demo) demo=0; shift ;;
    --host-only) demo=0; module=0; shift ;;
    -*) echo "usage: $0 [--to CHANGE] [--no-demo|--host-only] DBNAME" >&2; exit 2 ;;
    *) db="$1"; shift ;;
    esac
done
[ -n "$db" ] || { echo "usage: $0 [--to CHANGE] [--no-demo|--host-only] DBNAME" >&2; exit 2; }

run_psql() {
    PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -d "$db" "$@"
}

bash "$root/hostdb/apply.sh" "$db"
if ((module)); then
    (cd "$root/moduledb" && sqitch deploy ${to:+--to "$to"} "db:pg:$db")
fi
if ((demo)); then
    files=()
    for f in "$root"/demodb/[0-9][0-9]_*.sql; do
        files+=(-f "$f")
    done
    run_psql --single-transaction "${files[@]}"
    if [ "${VORNA_DEMO_GRANDE:-0}" = 1 ]; then
        run_psql --single-transaction -f "$root/demodb/demo_grande.sql"
    fi
fi
if ((module)); then
    VORNA_DB="dbname=$db" bash "$root/moduledb/vorna-senha-papel" --if-set
fi

if ((demo)) && [ -n "${VORNA_API_PASSWORD:-}" ]; then
    run_psql <<'SQL'
\getenv senha VORNA_API_PASSWORD
UPDATE vorna_mat.integracao_api SET senha = :'senha' WHERE nome = 'MorvelinWebhooks';
SQL
fi

if ((demo)) && [ -n "${VORNA_API_URL:-}" ]; then
    run_psql <<'SQL'
\getenv url VORNA_API_URL
UPDATE vorna_mat.integracao_api SET url = :'url' WHERE nome = 'MorvelinWebhooks';
SQL
fi
