#!/usr/bin/env bash
# Stops the MariaDB server that start-mariadb.sh started from DIR; nothing to do when none runs.
# Usage: stop-mariadb.sh DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

(($# == 1)) || die "usage: stop-mariadb.sh DIR"
[[ -d "$1" ]] || exit 0
pid="$(running_pid "$1/mariadbd.pid")" || exit 0
kill -TERM "$pid"
wait_until 60 bash -c "! kill -0 $pid" && exit 0
kill -KILL "$pid" 2>/dev/null || true
die "MariaDB (pid $pid) did not stop within 60 s and was killed"
