#!/usr/bin/env bash
# Creates (or keeps) the database journal_narrow on the PostgreSQL server that start-postgresql.sh
# started from DIR: a journal table VARAVIVO.O2008TRANSPROT whose text columns hold only 20
# characters, owned by USER, for tests of values too long for their column.
# Usage: create-narrow-postgresql.sh DIR PORT [USER]   (default user journal)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# >= 2 && $# <= 3)) || die "usage: create-narrow-postgresql.sh DIR PORT [USER]"
dir="$(absolute_dir "$1")"
port="$2"
user="${3:-journal}"
check_port "$port"
[[ "$user" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || die "user name must be a plain identifier: $user"
command -v psql >/dev/null || die "psql not found (Debian package postgresql-client)"

home="$(postgresql_home "$dir")" || die "no PostgreSQL server started from $dir"
psql_admin() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -h "$home" -p "$port" -U postgres "$@"; }
psql_admin -d postgres >/dev/null <<SQL || die "cannot create the database journal_narrow in $dir"
SELECT 'CREATE DATABASE journal_narrow OWNER $user ENCODING ''UTF8'' TEMPLATE template0'
  WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = 'journal_narrow')
\gexec
SQL
psql_admin -d journal_narrow >/dev/null <<SQL || die "cannot create the narrow journal table in $dir"
CREATE SCHEMA IF NOT EXISTS VARAVIVO AUTHORIZATION $user;
CREATE TABLE IF NOT EXISTS VARAVIVO.O2008TRANSPROT (
  TRSDAT TIMESTAMP,
  TRSUSR VARCHAR(20),
  TRSTYP VARCHAR(20),
  TRSFILE VARCHAR(20),
  TRSTRM VARCHAR(20),
  TRSSTA VARCHAR(20)
);
ALTER TABLE VARAVIVO.O2008TRANSPROT OWNER TO $user;
SQL
