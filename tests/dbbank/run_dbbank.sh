#!/usr/bin/env bash
# Runs one database-bank script through squor32 -c in a fresh folder, against an SQLite file
# ("sqlite") or a database of its own in the driver tests' PostgreSQL cluster ("pg", STATE
# names the cluster's folder), then reads the tables with sqlite3 or psql (NAME.sql). In the
# script @LOGIN@ stands for the login text and @DB@ for the database's name. The output,
# with the day's date and the cluster's folder made constant, must equal NAME.out (SQLite)
# or NAME.pg.out (PostgreSQL). No line of the output, the capture file or the stored
# options may show the login's password.
# Usage: run_dbbank.sh ENGINE SCRIPT sqlite|pg [STATE SCHEMA]
set -uo pipefail
engine="$1"
script="$2"
backend="$3"
support="$(cd "$(dirname "$engine")" && pwd)/support/SUPPORT.BNK"
base="${script%.*}"
name="$(basename "$base")"
password="Pw-9f3kq"
work="$(mktemp -d)"
database=""
pgdir=""
cleanup() {
    if [ -n "$database" ]; then
        psql -q -X -h "$pgdir" -U postgres -d postgres -c "DROP DATABASE IF EXISTS $database" \
            >/dev/null 2>&1
    fi
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir support && cp "$support" support/ || exit 1
export APATH=support
if [ "$backend" = pg ]; then
    pgdir="$(cat "$4")"
    database="e2e_$name"
    psql -q -X -v ON_ERROR_STOP=1 -h "$pgdir" -U postgres -d postgres \
        -c "SET client_min_messages = warning" -c "DROP DATABASE IF EXISTS $database" \
        -c "CREATE DATABASE $database" >/dev/null || exit 1
    psql -q -X -v ON_ERROR_STOP=1 -h "$pgdir" -U postgres -d "$database" -f "$5" >/dev/null \
        || exit 1
    login="$pgdir\\postgres\\$password\\$database"
    expected="$base.pg.out"
    query=(psql -q -X -A -t -h "$pgdir" -U postgres -d "$database" -f "$base.sql")
else
    database=""
    login="\\user\\$password\\quorin.db"
    expected="$base.out"
    query=(sqlite3 -batch quorin.db)
fi
# gone.sh takes the database away from the session (SYSTEM 'sh gone.sh'): its server ends the
# connection, or the SQLite file loses its tables.
if [ "$backend" = pg ]; then
    cat > gone.sh <<EOF
ask() { psql -q -X -A -t -h '$pgdir' -U postgres -d postgres -c "\$1"; }
ask "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '$database'" >/dev/null
for i in \$(seq 100); do
    [ "\$(ask "SELECT count(*) FROM pg_stat_activity WHERE datname = '$database'")" = 0 ] && break
    sleep 0.05
done
EOF
else
    printf '%s\n' ": > quorin.db" > gone.sh
fi
# The login goes into the script with its backslashes doubled for sed.
sed -e "s|@LOGIN@|$(printf '%s' "$login" | sed 's/[\\|&]/\\&/g')|g" \
    -e "s|@DB@|${database:-quorin}|g" "$script" > input.cmd
actual="$work/.actual"
"$engine" -c < input.cmd > "$actual" 2> .stderr
status=$?
echo "--- status $status" >> "$actual"
if [ -f "$base.sql" ]; then
    echo "--- tables" >> "$actual"
    if [ "$backend" = pg ]; then
        "${query[@]}" >> "$actual" 2>&1
    else
        "${query[@]}" < "$base.sql" >> "$actual" 2>&1
    fi
fi
fail=0
if grep -rq -- "$password" "$actual" .stderr ./*.OPT ./*.opt ./*.LOG ./*.log 2>/dev/null; then
    echo "the password was shown or stored:"
    grep -rn -- "$password" "$actual" .stderr ./*.OPT ./*.opt ./*.LOG ./*.log 2>/dev/null
    fail=1
fi
sed -i -e "s/$(date +'%d %b %Y' | tr a-z A-Z)/DD MON YYYY/g" \
    -e "s/$(date +'%Y-%m-%d') [0-9:]*/YYYY-MM-DD hh:mm:ss/g" \
    -e "s/$(date +'%Y:%m:%d')/YYYY:MM:DD/g" "$actual"
[ -n "$pgdir" ] && sed -i -e "s|$pgdir|CLUSTER|g" "$actual"
if [ "${QUORIN_BLESS:-0}" = 1 ]; then
    cp "$actual" "$expected"
fi
if ! diff -u "$expected" "$actual"; then
    fail=1
fi
if [ -s .stderr ]; then
    echo "--- standard error:"
    cat .stderr
    fail=1
fi
exit $fail
