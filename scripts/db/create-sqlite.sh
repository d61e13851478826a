#!/usr/bin/env bash
# Creates (or keeps) a SQLite journal database file with the shipped table O2008TRANSPROT.
# portalshuttle attaches the data source's file under the schema name VARAVIVO, so the table needs no
# schema here.
# Usage: create-sqlite.sh FILE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# == 1)) || die "usage: create-sqlite.sh FILE"
command -v sqlite3 >/dev/null || die "sqlite3 not found (Debian package sqlite3)"
mkdir -p "$(dirname "$1")" || die "cannot create the folder of $1"

sqlite3 -bail "$1" <"$(schema_file sqlite)" || die "cannot create the journal table in $1"
