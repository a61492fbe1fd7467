#!/bin/sh
# A throwaway PostgreSQL cluster for the driver tests: "start STATE SCHEMA [ADDRESS]" makes
# one in a temporary folder (trust, fsync off), loads the schema into database quorin with a
# role that may only read, and writes the folder into STATE; "stop STATE" stops it and
# removes the folder. It listens on a socket in that folder and, only when ADDRESS is given
# (such as 127.0.0.1), on TCP at that address, both at port PGPORT (5432 when unset). As
# root the server runs as the postgres user.
set -eu
action=$1
state=$2
address=${4:-}
port=${PGPORT:-5432}
bindir=$(pg_config --bindir)
run=""
if [ "$(id -u)" = 0 ]; then run="runuser -u postgres --"; fi

stop() {
    [ -f "$state" ] || return 0
    dir=$(cat "$state")
    if [ -d "$dir/data" ]; then
        $run "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    rm -f "$state"
}

case $action in
start)
    stop
    dir=$(mktemp -d /tmp/quorin-pg.XXXXXX)
    chmod 755 "$dir"
    [ -n "$run" ] && chown postgres "$dir"
    echo "$dir" >"$state"
    $run "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C >"$dir/initdb.log" 2>&1
    $run "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses=$address -c port=$port -c unix_socket_directories=$dir -c fsync=off -c full_page_writes=off -c synchronous_commit=off" \
        start >/dev/null
    psql -q -X -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d postgres -c "CREATE DATABASE quorin" >/dev/null
    psql -q -X -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d quorin -f "$3" >/dev/null
    psql -q -X -v ON_ERROR_STOP=1 -h "$dir" -U postgres -d quorin >/dev/null <<'SQL'
CREATE ROLE reader LOGIN;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader;
SQL
    ;;
stop) stop ;;
*) echo "usage: $0 start STATE SCHEMA [ADDRESS] | stop STATE" >&2; exit 2 ;;
esac
