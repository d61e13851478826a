#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server on 127.0.0.1:PORT with its cluster, socket and log in a
# private folder that DIR/home points to (see postgresql_home in common.sh), and makes sure it holds a login role with a password, the database journal with the schema
# varavivo and the journal table. Run as root, the server runs as the unprivileged user postgres
# (PostgreSQL refuses to run as root). Runs again harmlessly: a server already running is kept.
# The text columns are wide enough for any path and status. The password comes from the
# environment, never from the command line, where every user could read it.
# Usage: JOURNAL_PASSWORD=... start-postgresql.sh DIR PORT [USER]   (default user journal,
#        password journal-pw)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# >= 2 && $# <= 3)) || die "usage: JOURNAL_PASSWORD=... start-postgresql.sh DIR PORT [USER]"
dir="$(absolute_dir "$1")"
port="$2"
user="${3:-journal}"
password="${JOURNAL_PASSWORD:-journal-pw}"
check_port "$port"
[[ "$user" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || die "user name must be a plain identifier: $user"
bin="$(postgresql_bin)" || die "PostgreSQL server programs not found (Debian package postgresql)"
command -v psql >/dev/null || die "psql not found (Debian package postgresql-client)"

as_server_user() { "$@"; }
if ((EUID == 0)); then
  id postgres >/dev/null 2>&1 || die "running as root needs the user postgres to own the server"
  as_server_user() { runuser -u postgres -- "$@"; }
fi
home="$(postgresql_home "$dir" create)"

if ! as_server_user "$bin/pg_ctl" status -D "$home/data" >/dev/null 2>&1; then
  if [[ ! -f "$home/data/PG_VERSION" ]]; then
    rm -rf "$home/data"
    as_server_user "$bin/initdb" -D "$home/data" -U postgres --auth-local=trust \
      --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      die "initdb failed in $home/data, see $dir/initdb.log"
  fi
  port_in_use "$port" && die "port $port on 127.0.0.1 is already in use"
  as_server_user "$bin/pg_ctl" start -D "$home/data" -l "$home/server.log" -w -t 60 \
    -o "-k $home -p $port -c listen_addresses=127.0.0.1" >/dev/null ||
    die "PostgreSQL did not come up on port $port within 60 s, see $home/server.log"
fi

psql_admin() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -h "$home" -p "$port" -U postgres "$@"; }
wait_until 30 psql_admin -d postgres -c "SELECT 1" ||
  die "PostgreSQL in $home does not answer on port $port, see $home/server.log"

quoted_password="${password//\'/\'\'}"
psql_admin -d postgres >/dev/null <<SQL || die "cannot set up the role $user in $dir"
SELECT 'CREATE ROLE $user LOGIN' WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$user')
\gexec
ALTER ROLE $user LOGIN PASSWORD '$quoted_password';
SQL
postgresql_journal_database "$home" "$port" journal "$user" TEXT
