#!/usr/bin/env bash
# Checks the shipped systemd units and cron lines without installing anything:
#   - systemd-analyze verify accepts the service (as an instance) and the timer without a single
#     complaint, after the program path in ExecStart is pointed at the freshly built program;
#   - every program that ExecStart names exists and is executable;
#   - every job line of the cron file is a command the shell can parse.
# A misspelled copy of the service must draw a complaint, so that a verify that checks nothing
# here cannot pass for one that found nothing.
# Usage: verify_units.sh SOURCE_DIR PROGRAM        (exit 77: systemd-analyze is not installed)
set -uo pipefail
(($# == 2)) || { echo "usage: verify_units.sh SOURCE_DIR PROGRAM" >&2; exit 2; }
source_dir=$1
program=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not found (package systemd)"; exit 77; }
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for unit in portalshuttle@.service portalshuttle@.timer; do
  sed "s|/usr/bin/portalshuttle|$program|g" "$source_dir/contrib/systemd/$unit" >"$work/$unit" ||
    fail "cannot copy $unit"
done
grep -qF "$program" "$work/portalshuttle@.service" ||
  fail "the service's ExecStart does not run /usr/bin/portalshuttle, where the package puts it"

# verify reports problems on stderr and keeps exit status 0 for many of them (an unknown key, a
# bad value), so any output at all is a failure. Man pages are not installed in a build tree.
verify() { (cd "$work" && systemd-analyze verify --man=no "$@" 2>&1); }
for unit in portalshuttle@example.service portalshuttle@example.timer; do
  output=$(verify "$work/$unit")
  status=$?
  ((status == 0)) && [[ -z "$output" ]] || fail "systemd-analyze verify $unit (status $status): $output"
done

sed 's/^RuntimeMaxSec=/RuntimeMaxSek=/' "$work/portalshuttle@.service" >"$work/misspelt@.service"
[[ -n "$(verify "$work/misspelt@example.service")" ]] ||
  fail "systemd-analyze verify says nothing about a misspelt key: it checks nothing here"

exec_start=$(grep '^ExecStart=' "$work/portalshuttle@.service")
for word in ${exec_start#ExecStart=}; do
  [[ "$word" == /* && "$word" != *'$'* && "$word" != *.lock ]] || continue
  [[ -x "$word" ]] || fail "ExecStart names $word, which is not an executable file"
done

# Job lines: five time fields, the user, the command; cron turns \% into %.
jobs=0
while read -r _ _ _ _ _ user command; do
  jobs=$((jobs + 1))
  [[ "$user" == portalshuttle ]] || fail "cron line runs as $user, not portalshuttle"
  sh -n -c "${command//\\%/%}" || fail "cron command does not parse: $command"
  [[ "$command" == *"flock --wait "*" /var/lib/portalshuttle/locks/"* ]] ||
    fail "cron command is not serialised by the terminal's lock: $command"
done < <(grep -E '^[0-9*]' "$source_dir/contrib/cron/portalshuttle")
((jobs > 0)) || fail "the cron file has no job line"

((failures == 0)) && echo "units and cron lines check out"
((failures == 0))
