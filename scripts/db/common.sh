# Shared helpers of the throw-away database scripts; sourced, not run.

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Absolute form of a directory path, creating the directory.
absolute_dir() {
  mkdir -p "$1" || die "cannot create directory $1"
  (cd "$1" && pwd)
}

check_port() {
  [[ "$1" =~ ^[0-9]+$ ]] && (("$1" > 0 && "$1" < 65536)) || die "not a TCP port: $1"
}

# True while something accepts connections on 127.0.0.1:PORT.
port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Runs the command until it succeeds, at most SECONDS times with a one-second pause.
wait_until() {
  local seconds="$1"
  shift
  local i
  for ((i = 0; i < seconds; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 1
  done
  return 1
}

# Process id from a pid file when that process still runs.
running_pid() {
  local pid
  [[ -f "$1" ]] || return 1
  pid="$(cat "$1" 2>/dev/null)"
  [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

# PostgreSQL's server programs are not on the PATH on Debian.
postgresql_bin() {
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [[ -x "$dir/pg_ctl" ]] && { echo "$dir"; return 0; }
  done
  command -v pg_ctl >/dev/null && { dirname "$(command -v pg_ctl)"; return 0; }
  return 1
}

# The folder that holds a PostgreSQL server's cluster, socket and log. The server runs as the user
# postgres when started by root, and that user may not be able to reach DIR (a clone under /root,
# mode 0700, say), so the files live in a private folder under the system's temporary directory,
# owned by the server's user; DIR/home points there. Prints the folder, creating it when asked.
#   postgresql_home DIR [create]
postgresql_home() {
  local link="$1/home" home
  if [[ -L "$link" && -d "$link" ]]; then
    readlink "$link"
    return 0
  fi
  [[ "${2:-}" == create ]] || return 1
  home="$(mktemp -d "${TMPDIR:-/tmp}/portalshuttle-postgresql.XXXXXX")" ||
    die "cannot create a folder for the PostgreSQL server under ${TMPDIR:-/tmp}"
  if ((EUID == 0)); then
    chown postgres: "$home" || die "cannot hand $home to the user postgres"
  fi
  # Clients must reach the socket in it, root included, which runs the tool without the right to
  # override permissions; the cluster below keeps its own mode 0700.
  chmod 711 "$home" || die "cannot open $home to clients"
  ln -sfn "$home" "$link" || die "cannot link $link to $home"
  echo "$home"
}

# The journal tables that tests and demonstrations use are the ones the package ships.
schema_file() {
  local file
  file="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../contrib/examples" && pwd)/journal-$1.sql"
  [[ -f "$file" ]] || die "journal schema $file not found"
  echo "$file"
}

# Creates (or keeps) the database DB owned by USER on the PostgreSQL server in the folder HOME
# (see postgresql_home) at PORT, with the shipped journal table VARAVIVO.O2008TRANSPROT, owned by
# USER, whose text columns are of TYPE; a table kept from an earlier run gets that type too.
#   postgresql_journal_database HOME PORT DB USER TYPE
postgresql_journal_database() {
  local home=$1 port=$2 db=$3 user=$4 type=$5 schema
  schema="$(schema_file postgresql)"
  psql_as_admin() {
    PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -h "$home" \
      -p "$port" -U postgres "$@"
  }
  psql_as_admin -d postgres >/dev/null <<SQL || die "cannot create the database $db in $home"
SELECT 'CREATE DATABASE $db OWNER $user ENCODING ''UTF8'' TEMPLATE template0'
  WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = '$db')
\gexec
SQL
  psql_as_admin -d "$db" -f "$schema" >/dev/null || die "cannot create the journal table in $db"
  psql_as_admin -d "$db" >/dev/null <<SQL || die "cannot adapt the journal table in $db"
ALTER SCHEMA VARAVIVO OWNER TO $user;
ALTER TABLE VARAVIVO.O2008TRANSPROT ALTER TRSUSR TYPE $type, ALTER TRSTYP TYPE $type,
  ALTER TRSFILE TYPE $type, ALTER TRSTRM TYPE $type, ALTER TRSSTA TYPE $type;
ALTER TABLE VARAVIVO.O2008TRANSPROT OWNER TO $user;
SQL
}
