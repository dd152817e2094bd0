#!/usr/bin/env bash
# with_postgres.sh TEST [ARGS...]: runs TEST with a PostgreSQL server of its own (Debian's
# postgresql: initdb and pg_ctl in a temporary folder), listening on a socket in that folder
# only, and names it to TEST in KALVENA_TEST_PG as libpq's connection words separated by ";"
# (host=<folder>;port=<port>;user=kalvena); TEST makes a database of its own there for each
# case. The server asks for the password (scram-sha-256), which TEST's libpq reads from a
# password file of the script's (PGPASSFILE, as ~/.pgpass would be read); KALVENA_TEST_PG_PASSWORD
# names it for the cases that hand it over another way. The server runs as an ordinary user (initdb refuses root: as root the script runs it as
# nobody) and stops with the script. Where PostgreSQL is not installed, TEST runs without it
# and says so for its server cases.
set -euo pipefail
initdb=$(ls -1d /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$initdb" ]; then
  echo "NOTE: PostgreSQL is not installed (Debian: postgresql): its cases are skipped" >&2
  exec "$@"
fi
bin=$(dirname "$initdb")
work=$(mktemp -d)
as_server() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi; }
cleanup() {
  as_server "$bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 143" TERM INT
[ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$work"
chmod 700 "$work"
password=kalvena-$RANDOM-$RANDOM
printf '%s\n' "$password" >"$work/password"
[ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$work/password"
as_server "$initdb" -D "$work/data" -U kalvena -A scram-sha-256 --pwfile="$work/password" -E UTF8 --locale=C.UTF-8 \
  --no-sync >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; exit 1; }
port=$((20000 + RANDOM % 20000))
as_server "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 \
  -o "-k $work -c listen_addresses= -p $port -c fsync=off -c max_connections=40" start >/dev/null ||
  { cat "$work/server.log" >&2; exit 1; }
export KALVENA_TEST_PG="host=$work;port=$port;user=kalvena"
export KALVENA_TEST_PG_PASSWORD=$password
printf '%s:%s:*:kalvena:%s\n' "$work" "$port" "$password" >"$work/pgpass"
chmod 600 "$work/pgpass"
export PGPASSFILE=$work/pgpass
status=0
"$@" || status=$?
exit $status
