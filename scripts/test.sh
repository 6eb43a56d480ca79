#!/usr/bin/env bash
# Test command: installs what is missing, builds, starts a private PostgreSQL with the host database
# as a template, and runs every test. Extra arguments go to ctest (e.g. -R Db).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
preset="${VORNA_PRESET:-default}"
bash scripts/build.sh "$preset"

source scripts/pg.sh
work="$(mktemp -d /tmp/vorna-test.XXXXXX)"
chmod 755 "$work"
port="${VORNA_TEST_PGPORT:-$((20000 + RANDOM % 20000))}"
cleanup() {
    pg_down "$work/pg"
    rm -rf "$work"
}
trap cleanup EXIT
pg_up "$work/pg" "$port"

export VORNA_TEST_TEMPLATE=vorna_template
pg_create_db vorna_template
bash hostdb/apply.sh vorna_template >"$work/hostdb.log" 2>&1 || { cat "$work/hostdb.log" >&2; exit 1; }

export VORNA_TEST_WORKDIR="$work"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
ctest --preset "$preset" -j2 "$@"
