#!/usr/bin/env bash
# Writes DIR/odbcinst.ini (the SQLite3, MariaDB and PostgreSQL Unicode drivers) and DIR/odbc.ini
# with the data sources given, for use with ODBCSYSINI=DIR and ODBCINI=DIR/odbc.ini.
# Usage: write-odbc-config.sh DIR [SOURCE...]
#   sqlite:NAME:FILE               the SQLite file FILE (see create-sqlite.sh); a locked file is
#                                  waited for up to 60 s (the driver's Timeout, in ms)
#   mariadb:NAME:PORT              MariaDB on 127.0.0.1:PORT (see start-mariadb.sh)
#   postgresql:NAME:PORT[:DBNAME]  PostgreSQL on 127.0.0.1:PORT, database DBNAME (default journal)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# >= 1)) || die "usage: write-odbc-config.sh DIR [sqlite:NAME:FILE|mariadb:NAME:PORT|postgresql:NAME:PORT[:DBNAME]]..."
dir="$(absolute_dir "$1")"
shift

driver_path() {
  local file
  for file in "/usr/lib/x86_64-linux-gnu/odbc/$1" /usr/lib/*/odbc/"$1" "/usr/lib/odbc/$1"; do
    [[ -f "$file" ]] && { echo "$file"; return 0; }
  done
  die "ODBC driver $1 not found (Debian package $2)"
}

sqlite_driver="$(driver_path libsqlite3odbc.so libsqliteodbc)"
mariadb_driver="$(driver_path libmaodbc.so odbc-mariadb)"
postgresql_driver="$(driver_path psqlodbcw.so odbc-postgresql)"

cat >"$dir/odbcinst.ini.new" <<INI
[SQLite3]
Description=SQLite3 ODBC Driver
Driver=$sqlite_driver

[MariaDB]
Description=MariaDB Connector/ODBC
Driver=$mariadb_driver

[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode)
Driver=$postgresql_driver
INI

{
  for source in "$@"; do
    IFS=: read -r kind name target database <<<"$source"
    [[ -n "$name" && -n "$target" ]] || die "data source needs KIND:NAME:TARGET: $source"
    case "$kind" in
      sqlite)
        [[ "$target" == /* ]] || target="$PWD/$target"
        printf '[%s]\nDriver=SQLite3\nDatabase=%s\nTimeout=60000\n\n' "$name" "$target"
        ;;
      mariadb)
        check_port "$target"
        printf '[%s]\nDriver=MariaDB\nServer=127.0.0.1\nPort=%s\nCHARSET=utf8mb4\n\n' \
          "$name" "$target"
        ;;
      postgresql)
        check_port "$target"
        printf '[%s]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=%s\n\n' \
          "$name" "$target" "${database:-journal}"
        ;;
      *) die "unknown kind of data source: $source" ;;
    esac
  done
} >"$dir/odbc.ini.new"

mv "$dir/odbcinst.ini.new" "$dir/odbcinst.ini"
mv "$dir/odbc.ini.new" "$dir/odbc.ini"
