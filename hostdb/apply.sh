#!/usr/bin/env bash
# Applies the host stand-in (the host ERP's own schemas, tables and routines that a plant already
# has) to database DBNAME, for the demo and the tests. Connection from the usual libpq environment
# (PGHOST, PGPORT, PGUSER), as a superuser. Safe to run again on the same database.
# The module's own objects come after it (moduledb/, deployed with Sqitch), the demo data last
# (demodb/); scripts/db.sh does all three.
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
    echo "apply.sh: the host stand-in must be applied by a superuser" >&2
    exit 1
fi

files=()
for f in "$here"/[0-9][0-9]_*.sql; do
    files+=(-f "$f")
done
run_psql --single-transaction "${files[@]}"
