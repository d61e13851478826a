#!/usr/bin/env bash
# Stops the PostgreSQL server that start-postgresql.sh started from DIR and removes its private
# folder; nothing to do when none runs.
# Usage: stop-postgresql.sh DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# == 1)) || die "usage: stop-postgresql.sh DIR"
home="$(postgresql_home "$1")" || exit 0
bin="$(postgresql_bin)" || die "PostgreSQL server programs not found (Debian package postgresql)"
as_server_user() { "$@"; }
((EUID == 0)) && as_server_user() { runuser -u postgres -- "$@"; }
if as_server_user "$bin/pg_ctl" status -D "$home/data" >/dev/null 2>&1; then
  as_server_user "$bin/pg_ctl" stop -D "$home/data" -m fast -w -t 60 >/dev/null ||
    die "PostgreSQL in $home did not stop within 60 s"
fi
rm -rf "$home" "$1/home"
