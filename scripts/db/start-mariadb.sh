#!/usr/bin/env bash
# Starts a throw-away MariaDB server on 127.0.0.1:PORT with its data, socket and log in DIR, and
# makes sure it holds the database VARAVIVO with the shipped journal table and a user with a
# password.
# Runs again harmlessly: a server already running from DIR is kept.
# The text columns are wide enough for any path and status. The password comes from the
# environment, never from the command line, where every user could read it.
# Usage: JOURNAL_PASSWORD=... start-mariadb.sh DIR PORT [USER]   (default user journal,
#        password journal-pw)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# >= 2 && $# <= 3)) || die "usage: JOURNAL_PASSWORD=... start-mariadb.sh DIR PORT [USER]"
dir="$(absolute_dir "$1")"
port="$2"
user="${3:-journal}"
password="${JOURNAL_PASSWORD:-journal-pw}"
check_port "$port"
for program in mariadb-install-db mariadbd mariadb mariadb-admin; do
  command -v "$program" >/dev/null || [[ -x "/usr/sbin/$program" ]] ||
    die "$program not found (Debian package mariadb-server)"
done
mariadbd="$(command -v mariadbd || echo /usr/sbin/mariadbd)"
socket="$dir/sock"
(("${#socket}" < 100)) || die "socket path too long for a unix socket: $socket"

admin() { mariadb-admin --no-defaults --socket="$socket" --user=root "$@"; }
client() { mariadb --no-defaults --socket="$socket" --user=root "$@"; }

if ! running_pid "$dir/mariadbd.pid" >/dev/null; then
  if [[ ! -d "$dir/data/mysql" ]]; then
    rm -rf "$dir/data"
    mariadb-install-db --no-defaults --datadir="$dir/data" --user=root \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      die "mariadb-install-db failed in $dir/data, see $dir/install.log"
  fi
  port_in_use "$port" && die "port $port on 127.0.0.1 is already in use"
  "$mariadbd" --no-defaults --datadir="$dir/data" --socket="$socket" --port="$port" \
    --bind-address=127.0.0.1 --user=root --pid-file="$dir/mariadbd.pid" \
    --log-error="$dir/error.log" --skip-name-resolve --character-set-server=utf8mb4 \
    --innodb-buffer-pool-size=16M --innodb-log-file-size=8M >/dev/null 2>&1 </dev/null &
  disown
  wait_until 60 admin ping ||
    die "MariaDB did not come up on port $port within 60 s, see $dir/error.log"
fi

client <"$(schema_file mariadb)" ||
  die "cannot create the journal table on the MariaDB server in $dir"
client <<SQL || die "cannot set up the user and the table on the MariaDB server in $dir"
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL ON VARAVIVO.* TO '$user'@'127.0.0.1';
GRANT ALL ON VARAVIVO.* TO '$user'@'localhost';
ALTER TABLE VARAVIVO.O2008TRANSPROT MODIFY TRSUSR TEXT, MODIFY TRSTYP TEXT, MODIFY TRSFILE TEXT,
  MODIFY TRSTRM TEXT, MODIFY TRSSTA TEXT;
SQL
