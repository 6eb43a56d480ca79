#!/usr/bin/env bash
# Private PostgreSQL cluster on a Unix socket. Source this file, then:
#   pg_up DATADIR PORT     initialises (once) and starts the cluster; sets PGHOST, PGPORT, PGUSER
#   pg_down DATADIR        stops it
#   pg_create_db NAME      creates a database with the Portuguese collation (unless it exists)
#   pg_collation_ok NAME   true when database NAME sorts text with the Portuguese collation
# Texts sort as Portuguese speakers expect (ICU pt-BR: accents and case after the letter).
# As root the server runs as the "postgres" OS user; otherwise as the caller.
set -euo pipefail

pg_bindir() {
    local d
    for d in /usr/lib/postgresql/*/bin; do :; done
    [ -x "$d/pg_ctl" ] || { echo "pg: no PostgreSQL server found (install the postgresql package)" >&2; return 1; }
    echo "$d"
}

pg_as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

pg_up() {
    local datadir="$1" port="$2" bin
    bin="$(pg_bindir)"
    mkdir -p "$datadir"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$datadir"
    chmod 700 "$datadir"
    if [ ! -f "$datadir/data/PG_VERSION" ]; then
        pg_as_owner "$bin/initdb" -D "$datadir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
            --locale-provider=icu --icu-locale=pt-BR >"$datadir/initdb.log" 2>&1 ||
            { cat "$datadir/initdb.log" >&2; return 1; }
        cat >>"$datadir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$datadir'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
idle_in_transaction_session_timeout = '5min'
CONF
    fi
    if ! pg_as_owner "$bin/pg_ctl" -D "$datadir/data" status >/dev/null 2>&1; then
        pg_as_owner "$bin/pg_ctl" -D "$datadir/data" -o "-p $port" -l "$datadir/server.log" -w -t 60 start >/dev/null ||
            { cat "$datadir/server.log" >&2; return 1; }
    fi
    export PGHOST="$datadir" PGPORT="$port" PGUSER=postgres
}

pg_down() {
    local datadir="$1" bin
    bin="$(pg_bindir)"
    pg_as_owner "$bin/pg_ctl" -D "$datadir/data" -m fast -w stop >/dev/null 2>&1 || true
}

pg_collation_ok() {
    [ "$(psql -X -d postgres -Atc "select datlocprovider::text || ':' || coalesce(daticulocale, '') from pg_database where datname = '$1'")" = "i:pt-BR" ]
}

pg_create_db() {
    if ! psql -X -d postgres -Atc "select 1 from pg_database where datname = '$1'" | grep -q 1; then
        psql -X -q -d postgres -c "CREATE DATABASE \"$1\" TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' LOCALE_PROVIDER icu ICU_LOCALE 'pt-BR'"
    fi
}
