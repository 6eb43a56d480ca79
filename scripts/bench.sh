#!/usr/bin/env bash
# Benchmarks: builds, starts a private PostgreSQL with the host database as a template, and runs
# every benchmark (or those named: bash scripts/bench.sh dataset_open grid_first_screen).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh default

source scripts/pg.sh
work="$(mktemp -d /tmp/vorna-bench.XXXXXX)"
chmod 755 "$work"
port="${VORNA_TEST_PGPORT:-$((20000 + RANDOM % 20000))}"
cleanup() {
    pg_down "$work/pg"
    rm -rf "$work"
}
trap cleanup EXIT
pg_up "$work/pg" "$port"
pg_create_db vorna_template
bash scripts/db.sh vorna_template >"$work/db.log" 2>&1 || { cat "$work/db.log" >&2; exit 1; }

export VORNA_TEST_TEMPLATE=vorna_template QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
if (($#)); then
    benches=("$@")
else
    benches=()
    for b in build/default/bench/bench_*; do
        [ -f "$b" ] && [ -x "$b" ] && benches+=("$(basename "$b" | sed 's/^bench_//')")
    done
fi
# Each benchmark prints its goals as lines "goal: <goal>; measured <median>", collected at the end.
: >"$work/goals"
for b in "${benches[@]}"; do
    echo "== $b"
    "build/default/bench/bench_$b" --benchmark_color=false | tee "$work/$b.out"
    if grep -q '^goal:' "$work/$b.out"; then
        sed -n "s/^goal: /$b: /p" "$work/$b.out" >>"$work/goals"
    else
        echo "$b: prints no goal" >>"$work/goals"
    fi
done
echo "== goals"
cat "$work/goals"
