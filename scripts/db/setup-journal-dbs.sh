#!/usr/bin/env bash
# Sets up every journal database in DIR for tests and demonstrations: a SQLite file, a MariaDB and
# a PostgreSQL server on free loopback ports, and an ODBC configuration with the data sources
#   JournalSQLite, JournalMariaDB, JournalPostgreSQL, JournalNowhere (PostgreSQL on a port
#   where nothing listens) and JournalPostgreSQLNarrow (a journal table whose text columns hold
#   20 characters, see create-narrow-postgresql.sh).
# Writes DIR/env (shell assignments: ODBCSYSINI, ODBCINI, the ports, user and password; mode
# 0600) and
# DIR/status (one line per database: "NAME ok" or "NAME failed: reason"). A server that cannot be
# started is reported on stderr and in DIR/status; the script then fails only when
# PORTALSHUTTLE_REQUIRE_DATABASES=1. Running it again keeps running servers and their ports.
# Usage: setup-journal-dbs.sh DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

(($# == 1)) || die "usage: setup-journal-dbs.sh DIR"
dir="$(absolute_dir "$1")"
user=journal
password=journal-pw

# Ports of an earlier run are kept so that its still running servers stay reachable.
MARIADB_PORT="" POSTGRESQL_PORT="" NOWHERE_PORT=""
[[ -f "$dir/env" ]] && source "$dir/env"
# A kept port is given up when its server is gone and something else took the port meanwhile.
running_pid "$dir/mariadb/mariadbd.pid" >/dev/null ||
  { [[ -n "$MARIADB_PORT" ]] && port_in_use "$MARIADB_PORT" && MARIADB_PORT=""; }
[[ -f "$dir/postgresql/home/data/postmaster.pid" ]] ||
  { [[ -n "$POSTGRESQL_PORT" ]] && port_in_use "$POSTGRESQL_PORT" && POSTGRESQL_PORT=""; }

free_port() {
  local i port
  for ((i = 0; i < 100; i++)); do
    port=$((20000 + RANDOM % 40000))
    [[ " $* " == *" $port "* ]] && continue
    port_in_use "$port" || { echo "$port"; return 0; }
  done
  return 1
}
[[ -n "$MARIADB_PORT" ]] || MARIADB_PORT="$(free_port)" || die "no free port for MariaDB"
[[ -n "$POSTGRESQL_PORT" ]] || POSTGRESQL_PORT="$(free_port "$MARIADB_PORT")" ||
  die "no free port for PostgreSQL"
[[ -n "$NOWHERE_PORT" ]] && ! port_in_use "$NOWHERE_PORT" ||
  NOWHERE_PORT="$(free_port "$MARIADB_PORT" "$POSTGRESQL_PORT")" || die "no free port"

: >"$dir/status.new"
failed=0
record() {
  local name="$1" log="$dir/$1.setup.log"
  shift
  if "$@" >"$log" 2>&1; then
    echo "$name ok" >>"$dir/status.new"
  else
    failed=1
    echo "$name failed: $(tail -n 1 "$log")" >>"$dir/status.new"
    echo "setup-journal-dbs.sh: $name: $(cat "$log")" >&2
  fi
}
record sqlite "$here/create-sqlite.sh" "$dir/journal.db"
# The password reaches the servers through the environment, never a command line.
export JOURNAL_PASSWORD="$password"
record mariadb "$here/start-mariadb.sh" "$dir/mariadb" "$MARIADB_PORT" "$user"
record postgresql "$here/start-postgresql.sh" "$dir/postgresql" "$POSTGRESQL_PORT" "$user"
grep -qx "postgresql ok" "$dir/status.new" &&
  record postgresql-narrow "$here/create-narrow-postgresql.sh" "$dir/postgresql" \
    "$POSTGRESQL_PORT" "$user"
"$here/write-odbc-config.sh" "$dir" "sqlite:JournalSQLite:$dir/journal.db" \
  "mariadb:JournalMariaDB:$MARIADB_PORT" "postgresql:JournalPostgreSQL:$POSTGRESQL_PORT" \
  "postgresql:JournalNowhere:$NOWHERE_PORT" \
  "postgresql:JournalPostgreSQLNarrow:$POSTGRESQL_PORT:journal_narrow" || exit 1

# The env file holds the password: readable by its owner only.
(umask 077 && cat >"$dir/env.new") <<ENV
ODBCSYSINI='$dir'
ODBCINI='$dir/odbc.ini'
MARIADB_PORT=$MARIADB_PORT
POSTGRESQL_PORT=$POSTGRESQL_PORT
NOWHERE_PORT=$NOWHERE_PORT
JOURNAL_USER=$user
JOURNAL_PASSWORD=$password
ENV
chmod 600 "$dir/env.new" && mv "$dir/env.new" "$dir/env"
mv "$dir/status.new" "$dir/status"
((failed == 0)) || [[ "${PORTALSHUTTLE_REQUIRE_DATABASES:-0}" != 1 ]]
