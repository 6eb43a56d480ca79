#!/usr/bin/env bash
# Builds the Debian package, checks it (version from the plan, contents, lintian), installs it into
# a throwaway root and uses it as a plant would:
# vorna-coleta --help, then, on a private PostgreSQL, the host stand-in, `sqitch deploy` and
# `sqitch verify` from the installed files, the demo data and a stock balance read by the
# installed vorna-coleta.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh default
work="$(mktemp -d /tmp/vorna-package.XXXXXX)"
chmod 755 "$work"
source scripts/pg.sh
cleanup() {
    pg_down "$work/pg"
    rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config build/default/CPackConfig.cmake -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
deb="$(ls "$work"/*.deb)"
# Its version against the plan, its contents and lintian.
bash tests/package/check_package.sh build/default "$deb"
dpkg-deb -x "$deb" "$work/root"
installed="$work/root/usr"
"$installed/bin/vorna-coleta" --help >/dev/null

pg_up "$work/pg" "${VORNA_TEST_PGPORT:-$((20000 + RANDOM % 20000))}"
pg_create_db planta
bash hostdb/apply.sh planta
sqitch --chdir "$installed/share/vorna-inventario/moduledb" deploy --verify db:pg:planta
sqitch --chdir "$installed/share/vorna-inventario/moduledb" verify db:pg:planta
cat demodb/[0-9][0-9]_*.sql | psql -X -q -v ON_ERROR_STOP=1 -d planta
"$installed/bin/vorna-senha-papel" --help >/dev/null
VORNA_ROLE_PASSWORD="$(openssl rand -hex 12)" VORNA_DB="dbname=planta" "$installed/bin/vorna-senha-papel"
VORNA_DB="host=$PGHOST port=$PGPORT dbname=planta user=operador" "$installed/bin/vorna-coleta" saldo 20 400401
echo "package-check: $(basename "$deb") installed into a throwaway root and deployed"
