#!/usr/bin/env bash
# The capacity of one transfer server: N simulated terminals (one portalshuttle-terminal each, on
# 127.0.1.1..127.0.1.N), R rounds of small uploads and downloads, P portalshuttle runs at a time,
# each a real process with the settings file and a journal row. Two passes:
#   sqlite      one server (one private network namespace) journaling into a SQLite file;
#   postgresql  two servers at once (two namespaces, half the terminals and P/2 runs each) sharing
#               one PostgreSQL journal, reached over its unix socket, which crosses namespaces.
# Per pass it prints the runs, the runs that did not end as they should, the journal rows found in
# the database, the wall time beside the floor of the schedule, runs per second, the median CPU
# time (user + system) of a run and the largest peak RSS of a run.
# With -f every tenth terminal is silent (never greets), resets the connection at once, or
# (mixed) one of the two: those runs must end with 99, every other with 0, and every run has its
# row. Everything is bounded: 90 s per run, 15 min per pass. Where portalshuttle-report is built,
# each pass ends with a report over its journal, which must name exactly the faulty terminals as
# failing (report.txt and report.html stay in the pass's folder with PORTALSHUTTLE_BENCH_KEEP=1).
#   bench/fleet/run.sh [-n N] [-r R] [-p P] [-f none|silent|reset|mixed] [-d sqlite|postgresql|both]
#                      [BUILD_DIR]   (defaults: 200 terminals, 2 rounds, 200 at a time, no faults,
#                                     both passes, build)
# Needs root (namespaces), the targets portalshuttle, portalshuttle-terminal and fleet_runner, and
# PostgreSQL for the second pass. PORTALSHUTTLE_BENCH_KEEP=1 keeps the folder (reports, logs).
# With PORTALSHUTTLE_BENCH_ROWS=FILE the PASS/FAIL rows go to FILE (bench/run uses this).
set -euo pipefail

die() {
  echo "run.sh: $*" >&2
  exit 1
}

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$repo/bench/fleet
terminals=200 rounds=2 parallel=200 faults=none databases=both sqlite_mode=wal
while getopts n:r:p:f:d:j: option; do
  case $option in
    n) terminals=$OPTARG ;;
    r) rounds=$OPTARG ;;
    p) parallel=$OPTARG ;;
    f) faults=$OPTARG ;;
    d) databases=$OPTARG ;;
    j) sqlite_mode=$OPTARG ;;
    *) die "usage: run.sh [-n N] [-r R] [-p P] [-f none|silent|reset|mixed] [-d sqlite|postgresql|both] [BUILD_DIR]" ;;
  esac
done
shift $((OPTIND - 1))
build_dir=$(cd "${1:-build}" 2>/dev/null && pwd) || die "build folder ${1:-build} not found"
[[ $terminals =~ ^[0-9]+$ ]] && ((terminals >= 2 && terminals <= 254)) ||
  die "-n takes 2 to 254 terminals (127.0.1.1 to 127.0.1.254)"
[[ $rounds =~ ^[0-9]+$ ]] && ((rounds >= 1 && rounds <= 100)) || die "-r takes 1 to 100 rounds"
[[ $parallel =~ ^[0-9]+$ ]] && ((parallel >= 2 && parallel <= 1000)) || die "-p takes 2 to 1000"
[[ $faults =~ ^(none|silent|reset|mixed)$ ]] || die "-f takes none, silent, reset or mixed"
[[ $databases =~ ^(sqlite|postgresql|both)$ ]] || die "-d takes sqlite, postgresql or both"
[[ $sqlite_mode =~ ^(wal|delete)$ ]] || die "-j takes wal or delete"
((EUID == 0)) || die "needs root: every server is a private network namespace"
for program in portalshuttle portalshuttle-terminal bench/fleet/fleet_runner; do
  [[ -x $build_dir/$program ]] || die "$build_dir/$program not found; build the targets \
portalshuttle portalshuttle-terminal fleet_runner (with -DPORTALSHUTTLE_BENCHMARKS=ON)"
done

readonly small_size=2048 probe_pause_ms=400 block=512 block_pause_ms=10 greeting_timeout_ms=5000
readonly pass_timeout_s=900 pg_port=5432

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
world=$(mktemp -d "${TMPDIR:-/tmp}/portalshuttle-fleet.XXXXXX")
pg_started=
cleanup() {
  [[ -n $pg_started ]] && "$repo/scripts/db/stop-postgresql.sh" "$world/pg" || true
  if [[ -n ${PORTALSHUTTLE_BENCH_KEEP:-} ]]; then
    echo "run.sh: kept $world" >&2
  else
    rm -rf "$world"
  fi
}
trap cleanup EXIT

# --- the world ----------------------------------------------------------------------------------

# 2 KiB without a zero byte or "END " (the upload's end marker), the same for every terminal.
make_files() {
  head -c "$small_size" /dev/urandom | tr '\000' '\001' | LC_ALL=C sed 's/END /ENDX/g' \
    >"$world/upload.dta"
  head -c "$small_size" /dev/urandom >"$world/download.dta"
  [[ $(stat -c %s "$world/upload.dta") == "$small_size" ]] || die "could not make the upload file"
}

# The PostgreSQL server lives in a private network namespace too; clients reach it through the
# unix socket in its private folder, which run.sh adds as a data source of its own.
start_postgresql() {
  unshare -n bash -c 'ip link set lo up && exec "$1" "$2" "$3"' _ \
    "$repo/scripts/db/start-postgresql.sh" "$world/pg" "$pg_port" >"$world/pg.log" 2>&1 ||
    die "PostgreSQL did not start; see $world/pg.log"
  pg_started=1
  pg_home=$(readlink "$world/pg/home")
  printf '[FleetPostgreSQL]\nDriver=PostgreSQL Unicode\nServername=%s\nPort=%s\nDatabase=journal\n\n' \
    "$pg_home" "$pg_port" >>"$world/odbc/odbc.ini"
}

# CPU clock ticks of the PostgreSQL server so far: the postmaster's own and those of the backends
# it forked for every connection and has reaped since.
postgresql_ticks() {
  local pid
  pid=$(head -n 1 "$pg_home/data/postmaster.pid")
  awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pid/stat"
}

pg_query() {
  psql -X -q -At -F '|' -h "$pg_home" -p "$pg_port" -U journal -d journal -c "$1"
}

# settings PASS_DIR ALIAS DIALECT: the settings file ../../Keoyy/96499 of the runs' working folder.
settings() {
  mkdir -p "$1/site/work" "$1/Keoyy"
  printf 'S;Datenbank;\n3;Alias;%s\nS;Datenbank;\n11;Dialekt;%s\nS;Datenbank;\n5;User;journal\nS;Datenbank;\n6;Passwort;journal-pw\n' \
    "$2" "$3" >"$1/Keoyy/96499"
}

# --- a pass -------------------------------------------------------------------------------------

# run_servers PASS_DIR FIRST:LAST:PARALLEL...: one server (namespace) per range, all started at
# the same moment once each has its simulators up.
run_servers() {
  local pass_dir=$1 range first last share pids=() n=0 waited
  shift
  for range in "$@"; do
    IFS=: read -r first last share <<<"$range"
    n=$((n + 1))
    timeout --kill-after=10 "$pass_timeout_s" unshare -n bash "$here/server.sh" "$build_dir" \
      "$pass_dir" "$first" "$last" "$rounds" "$share" "$faults" "server$n" \
      2>"$pass_dir/server$n.log" &
    pids+=($!)
  done
  for ((waited = 0; waited < 1200; waited++)); do
    (($(find "$pass_dir" -maxdepth 2 -name ready | wc -l) == n)) && break
    sleep 0.05
  done
  cpu_ticks >"$pass_dir/ticks"
  touch "$pass_dir/go"
  for ((n = 0; n < ${#pids[@]}; n++)); do
    wait "${pids[n]}" || die "server $((n + 1)) failed; see $pass_dir/server$((n + 1)).log"
  done
  cpu_ticks >>"$pass_dir/ticks"
  cat "$pass_dir"/server*/report >"$pass_dir/report"
}

# Busy and all clock ticks of the whole machine so far: what else ran beside the fleet shows in
# the difference between its busy share and the runs' own CPU.
cpu_ticks() {
  awk '$1 == "cpu" { all = 0; for (i = 2; i <= NF; i++) all += $i; print all - $5 - $6, all }' /proc/stat
}

faulty() { [[ $faults != none ]] && (($1 % 10 == 0)); }

# Runs whose exit code is not the one their terminal calls for (timed out ones included).
count_failures() {
  local pass_dir=$1 index key code timed rest failures=0
  while read -r index key code timed rest; do
    if faulty "$key"; then
      [[ $code == 99 && $timed == 0 ]] || failures=$((failures + 1))
    else
      [[ $code == 0 && $timed == 0 ]] || failures=$((failures + 1))
    fi
  done <"$pass_dir/report"
  echo "$failures"
}

# Rows missing from the journal: every terminal must have one per round.
count_missing_rows() {
  local counts=$1 i found missing=0
  for ((i = 1; i <= terminals; i++)); do
    found=$(awk -F'|' -v t="127.0.1.$i" '$1 == t { n += $2 } END { print n + 0 }' "$counts")
    ((found >= rounds)) || missing=$((missing + rounds - found))
  done
  echo "$missing"
}

# The floor of the schedule: each run's fixed pauses (the probe's two 200 ms pauses; a 2 KiB
# download's five paced reads of 10 ms; a silent terminal's 5 s greeting timeout), summed per
# terminal (its runs cannot overlap) and over all runs divided by the parallelism; the larger.
floor_ms() {
  local i round pause per_terminal=0 total=0 this
  for ((i = 1; i <= terminals; i++)); do
    this=0
    for ((round = 1; round <= rounds; round++)); do
      pause=$probe_pause_ms
      (((i + round) % 2 == 0)) || pause=$((pause + (small_size / block + 1) * block_pause_ms))
      if faulty "$i" && [[ $faults == silent || ($faults == mixed && $((i % 20)) == 10) ]]; then
        pause=$((probe_pause_ms + greeting_timeout_ms))
      fi
      this=$((this + pause))
    done
    total=$((total + this))
    ((this > per_terminal)) && per_terminal=$this
  done
  echo $((total / parallel > per_terminal ? total / parallel : per_terminal))
}

calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
verdict() { awk "BEGIN { print ($1) ? \"PASS\" : \"FAIL\" }"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
row() { rows+=("$(printf '%-44s %26s  %-30s %s' "$1" "$2" "$3" "$4")"); }
note() { rows+=("$(printf '%-44s %26s  %s' "$1" "$2" "$3")"); }

# report PASS_DIR LABEL: the figures of one pass, printed and as table rows.
report() {
  local pass_dir=$1 label=$2 runs failures rows_found missing wall floor cpu_floor rate cpu rss busy
  runs=$(wc -l <"$pass_dir/report")
  failures=$(count_failures "$pass_dir")
  rows_found=$(awk -F'|' '{ n += $2 } END { print n + 0 }' "$pass_dir/row-counts")
  missing=$(count_missing_rows "$pass_dir/row-counts")
  wall=$(awk 'NR == 1 || $5 < s { s = $5 } $6 > e { e = $6 } END { print (e - s) / 1e6 }' \
    "$pass_dir/report")
  floor=$(calc "$(floor_ms) / 1000" 2)
  cpu_floor=$(awk -v c="$(nproc)" '{ t += $7 + $8 } END { printf "%.2f", t / 1e6 / c }' \
    "$pass_dir/report")
  rate=$(calc "$runs / $wall" 0)
  cpu=$(awk '{ print ($7 + $8) / 1000 }' "$pass_dir/report" | median)
  rss=$(awk '$9 > m { m = $9 } END { printf "%.1f", m / 1024 }' "$pass_dir/report")
  busy=$(awk 'NR == 1 { b = $1; a = $2 } NR == 2 { printf "%.0f", 100 * ($1 - b) / ($2 - a) }' \
    "$pass_dir/ticks")
  {
    echo "$label: $terminals terminals x $rounds rounds, $parallel at a time, faults: $faults"
    echo "  runs $runs, failures $failures, journal rows $rows_found of $runs"
    echo "  wall $(calc "$wall" 2) s; floor of the schedule $floor s (fixed pauses), CPU floor $cpu_floor s (all runs' CPU / $(nproc) cores)"
    echo "  $rate runs/s, median CPU per run $(calc "$cpu" 2) ms, largest RSS of a run $rss MiB"
    echo "  machine busy $busy % of its CPU from go to the last end (simulators, database, other work)"
  } >&2
  row "fleet $label: runs ending as due, rows" "$failures failed, $rows_found/$runs rows" \
    "0 failed, every row" "$(verdict "$failures == 0 && $missing == 0 && $rows_found == $runs")"
  if [[ $faults == none ]]; then
    row "fleet $label: runs per second" "$rate runs/s in $(calc "$wall" 2) s" ">= 150 runs/s" \
      "$(verdict "$rate >= 150")"
  else
    note "fleet $label: runs per second" "$rate runs/s in $(calc "$wall" 2) s" \
      "(faulty terminals: the floor below is what counts)"
  fi
  note "  floor: fixed pauses / all CPU on $(nproc) cores" "$floor s / $cpu_floor s" \
    "($runs runs, $parallel at a time)"
  row "fleet $label: CPU per run, median" "$(calc "$cpu" 2) ms user+sys" "<= 8 ms" \
    "$(verdict "$cpu <= 8")"
  note "  largest peak RSS of a run" "$rss MiB" "(one run)"
  note "  machine CPU busy during the pass" "$busy %" "(runs, simulators, database and anything else)"
}

# check_report PASS_DIR LABEL: portalshuttle-report over the pass's journal must name exactly the
# faulty terminals as failing, in its text; its page is kept beside the text for a look.
check_report() {
  local pass_dir=$1 label=$2 report=$build_dir/portalshuttle-report expected named i
  [[ -x $report ]] || return 0
  for ((i = 1; i <= terminals; i++)); do
    if faulty "$i"; then echo "127.0.1.$i"; fi
  done | sort >"$pass_dir/expected-failing"
  "$report" --settings "$pass_dir/Keoyy/96499" --html "$pass_dir/report.html" >"$pass_dir/report.txt" \
    2>"$pass_dir/report.err" || true
  awk '$1 == "FAIL" { print $2 }' "$pass_dir/report.txt" | sort >"$pass_dir/named-failing"
  expected=$(wc -l <"$pass_dir/expected-failing")
  named=$(wc -l <"$pass_dir/named-failing")
  echo "  portalshuttle-report names $named terminals failing, $expected are faulty" >&2
  row "fleet $label: report's failing terminals" "$named named, $expected faulty" \
    "exactly the faulty ones" \
    "$(verdict "$(cmp -s "$pass_dir/expected-failing" "$pass_dir/named-failing" && echo 1 || echo 0)")"
}

sqlite_pass() {
  local pass_dir=$world/sqlite
  settings "$pass_dir" FleetSQLite SQLITE
  "$repo/scripts/db/create-sqlite.sh" "$pass_dir/journal.sqlite"
  [[ $(sqlite3 "$pass_dir/journal.sqlite" "PRAGMA journal_mode = $sqlite_mode") == "$sqlite_mode" ]] ||
    die "cannot set journal mode $sqlite_mode on $pass_dir/journal.sqlite"
  echo "run.sh: SQLite pass: one server, $terminals terminals" >&2
  run_servers "$pass_dir" "1:$terminals:$parallel"
  sqlite3 "$pass_dir/journal.sqlite" \
    "SELECT TRSTRM, COUNT(*) FROM O2008TRANSPROT GROUP BY TRSTRM" >"$pass_dir/row-counts"
  report "$pass_dir" SQLite
  check_report "$pass_dir" SQLite
}

postgresql_pass() {
  local pass_dir=$world/postgresql half=$((terminals / 2))
  settings "$pass_dir" FleetPostgreSQL POSTGRESQL
  start_postgresql
  pg_query "DELETE FROM varavivo.o2008transprot" >/dev/null
  echo "run.sh: PostgreSQL pass: two servers, $half and $((terminals - half)) terminals" >&2
  local ticks_before ticks_after database_cpu
  ticks_before=$(postgresql_ticks)
  run_servers "$pass_dir" "1:$half:$((parallel / 2))" \
    "$((half + 1)):$terminals:$((parallel - parallel / 2))"
  ticks_after=$(postgresql_ticks)
  pg_query "SELECT trstrm, COUNT(*) FROM varavivo.o2008transprot GROUP BY trstrm" \
    >"$pass_dir/row-counts"
  report "$pass_dir" PostgreSQL
  check_report "$pass_dir" PostgreSQL
  database_cpu=$(calc "($ticks_after - $ticks_before) * 1000 / $(getconf CLK_TCK) / $(wc -l <"$pass_dir/report")" 2)
  echo "  database server CPU per run $database_cpu ms (a server process forked per connection)" >&2
  note "  database server CPU per run, mean" "$database_cpu ms" \
    "(on this machine too; on its own host not the transfer server's)"
}

make_files
"$repo/scripts/db/write-odbc-config.sh" "$world/odbc" \
  "sqlite:FleetSQLite:$world/sqlite/journal.sqlite"
export ODBCSYSINI=$world/odbc ODBCINI=$world/odbc/odbc.ini
[[ $databases == postgresql ]] || sqlite_pass
[[ $databases == sqlite ]] || postgresql_pass

if [[ -n ${PORTALSHUTTLE_BENCH_ROWS:-} ]]; then
  printf '%s\n' "${rows[@]}" >"$PORTALSHUTTLE_BENCH_ROWS"
else
  printf '\nportalshuttle fleet benchmark: %s, %s cores, load before: %s\n\n' "$(uname -r)" \
    "$(nproc)" "$load_before"
  printf '%-44s %26s  %-30s %s\n' "measure" "measured" "target" "result"
  printf '%s\n' "${rows[@]}"
fi
