#!/usr/bin/env bash
# Stops the PostgreSQL server that start-postgresql.sh started from DIR; nothing to do when none
# runs.
# Usage: stop-postgresql.sh DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# == 1)) || die "usage: stop-postgresql.sh DIR"
[[ -f "$1/data/PG_VERSION" ]] || exit 0
bin="$(postgresql_bin)" || die "PostgreSQL server programs not found (Debian package postgresql)"
as_server_user() { "$@"; }
((EUID == 0)) && as_server_user() { runuser -u postgres -- "$@"; }
as_server_user "$bin/pg_ctl" status -D "$1/data" >/dev/null 2>&1 || exit 0
as_server_user "$bin/pg_ctl" stop -D "$1/data" -m fast -w -t 60 >/dev/null ||
  die "PostgreSQL in $1 did not stop within 60 s"
