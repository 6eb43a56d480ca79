#!/usr/bin/env bash
# Test command: installs what is missing, builds, starts a private PostgreSQL with two templates
# built as a plant's database is (vorna_host: the host stand-in alone; vorna_template: that, the
# module deployed with Sqitch and the demo data), and runs every test. Extra arguments go to ctest
# (e.g. -R Db). VORNA_PRESET picks the build (asan: the sanitizers), VORNA_TEST_TARGETS builds only
# those test targets (run them with -L and their areas).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
preset="${VORNA_PRESET:-default}"
# shellcheck disable=SC2086
bash scripts/build.sh "$preset" ${VORNA_TEST_TARGETS:-}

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

export VORNA_TEST_TEMPLATE=vorna_template VORNA_TEST_HOST_TEMPLATE=vorna_host
pg_create_db vorna_host
bash scripts/db.sh --host-only vorna_host >"$work/db.log" 2>&1 || { cat "$work/db.log" >&2; exit 1; }
psql -X -q -d postgres -c "CREATE DATABASE vorna_template TEMPLATE vorna_host"
bash scripts/db.sh vorna_template >>"$work/db.log" 2>&1 || { cat "$work/db.log" >&2; exit 1; }

export VORNA_TEST_WORKDIR="$work"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
ctest --preset "$preset" -j2 "$@"
