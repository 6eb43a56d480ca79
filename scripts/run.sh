#!/usr/bin/env bash
# Main job: installs what is missing, builds, starts a private PostgreSQL with the demo host
# database (unless VORNA_DB names a database of your own) and the reference integration API,
# then the host stand-in, which loads the library and opens the inventory list.
#   --grande (or VORNA_DEMO_GRANDE=1) adds the large demo inventory 900: 100,000 boxes in 20 chambers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

args=()
for a in "$@"; do
    if [ "$a" = --grande ]; then
        export VORNA_DEMO_GRANDE=1
    else
        args+=("$a")
    fi
done
set -- ${args[@]+"${args[@]}"}

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<MSG
run: there is no display to show the inventory screens on.
     Run it on a desktop session, or under a virtual X server:
         xvfb-run -a bash scripts/run.sh
     (xvfb-run comes with the Debian package xvfb, which the set-up installs.)
MSG
    bash scripts/setup.sh
    exit 2
fi

bash scripts/setup.sh
# Only what the main job runs: the tests and benchmarks are built by scripts/test.sh.
bash scripts/build.sh default vorna_inventario vorna-host vorna-refapi vorna-coleta
build="$root/build/default"

if [ "$(id -u)" -eq 0 ]; then
    home="${VORNA_HOME:-/var/lib/vorna-demo}"
else
    home="${VORNA_HOME:-$HOME/.local/share/vorna-demo}"
fi
mkdir -p "$home"
chmod 755 "$home"

secret() { # a generated secret kept in a private file of the demo folder
    local file="$home/$1"
    [ -s "$file" ] || (umask 077 && openssl rand -hex 16 >"$file")
    cat "$file"
}
# The API's password goes only to the reference API and the demo registry, never to the host.
api_password="${VORNA_API_PASSWORD:-$(secret api-password)}"
unset VORNA_API_PASSWORD

pids=()
own_cluster=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ -n "$own_cluster" ]; then
        pg_down "$home/pg"
    fi
}
trap cleanup EXIT

# The reference integration API, over HTTPS with a certificate of its own that the library trusts.
# It starts first: the demo registry then names the address it really listens on.
mkdir -p "$home/refapi"
api_port="${VORNA_API_PORT:-8443}"
VORNA_API_PASSWORD="$api_password" "$build/tools/refapi/vorna-refapi" --host 127.0.0.1 --https-port "$api_port" \
    --cert "$home/refapi/cert.pem" --key "$home/refapi/key.pem" --make-cert \
    --user integracao --password-env VORNA_API_PASSWORD --store "$home/refapi/received" \
    >"$home/refapi/refapi.log" 2>&1 &
refapi=$!
pids+=("$refapi")
api_url=""
for _ in $(seq 100); do
    api_url="$(sed -n 's|^refapi: listening on \(https://.*\)$|\1|p' "$home/refapi/refapi.log" | head -n 1)"
    if [ -n "$api_url" ] || ! kill -0 "$refapi" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ -z "$api_url" ]; then
    echo "run: the reference integration API did not start on port $api_port (VORNA_API_PORT):" >&2
    cat "$home/refapi/refapi.log" >&2
    exit 1
fi
export VORNA_API_CA_FILE="$home/refapi/cert.pem"
echo "run: reference integration API on $api_url (documents kept in $home/refapi/received)"

if [ -z "${VORNA_DB:-}" ]; then
    source scripts/pg.sh
    own_cluster=1
    pg_up "$home/pg" "${VORNA_PGPORT:-55432}"
    if psql -d postgres -Atc "select 1 from pg_database where datname = 'vorna'" | grep -q 1 && ! pg_collation_ok vorna; then
        # Made before names sorted the Portuguese way: the demo database is made again.
        echo "run: recreating the demo database vorna with the Portuguese collation"
        psql -q -d postgres -c "DROP DATABASE vorna WITH (FORCE)"
    fi
    pg_create_db vorna
    echo "run: building database vorna on $PGHOST: host stand-in, module (sqitch deploy), demo data"
    if [ "${VORNA_DEMO_GRANDE:-0}" = 1 ]; then
        echo "run: with the large demo inventory 900 (100,000 boxes; the first time takes a minute)"
    fi
    build_db() { VORNA_API_PASSWORD="$api_password" VORNA_API_URL="$api_url" bash scripts/db.sh vorna >"$home/db.log" 2>&1; }
    if ! build_db; then
        if ! grep -q '^Cannot find change' "$home/db.log"; then
            cat "$home/db.log" >&2
            exit 1
        fi
        # Deployed from a development plan this checkout does not have: the demo database is kept
        # under another name and made again.
        kept="vorna_$(date +%Y%m%d%H%M%S)"
        echo "run: the demo database holds a module change this checkout's plan does not ($(grep -m1 '^Cannot find change' "$home/db.log"));" \
            "kept as database $kept, and vorna made again"
        psql -q -d postgres -c "ALTER DATABASE vorna RENAME TO $kept"
        pg_create_db vorna
        build_db || { cat "$home/db.log" >&2; exit 1; }
    fi
    export VORNA_DB="host=$PGHOST port=$PGPORT dbname=vorna user=${VORNA_USER:-operador}"
    unset PGUSER
else
    echo "run: the integration registry of your database (VORNA_DB) is left as it is; the demo API listens on" \
        "$api_url (scripts/db.sh writes it when given VORNA_API_URL)"
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$home/xdg"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
# The host reads its connection string from VORNA_DB: a password in it never shows on a command line.
echo "run: opening the inventory (database: $(sed -E 's/(password[[:space:]]*=[[:space:]]*)[^[:space:]]*/\1***/g; s#(://[^:/@]*:)[^@]*@#\1***@#' <<<"$VORNA_DB"))"
"$build/tools/host/vorna-host" "$@"
