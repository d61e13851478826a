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
postgresql_journal_database "$home" "$port" journal_narrow "$user" "VARCHAR(20)"
