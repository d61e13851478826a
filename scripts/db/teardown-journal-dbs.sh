#!/usr/bin/env bash
# Stops the database servers that setup-journal-dbs.sh started in DIR. MariaDB's data stays in DIR,
# so a later setup starts faster; PostgreSQL's private folder is removed (see postgresql_home).
# Usage: teardown-journal-dbs.sh DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

(($# == 1)) || die "usage: teardown-journal-dbs.sh DIR"
status=0
"$here/stop-mariadb.sh" "$1/mariadb" || status=1
"$here/stop-postgresql.sh" "$1/postgresql" || status=1
exit "$status"
