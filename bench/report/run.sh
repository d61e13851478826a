#!/usr/bin/env bash
# Times portalshuttle-report on a journal of 100,000 rows in each database it reads (SQLite,
# MariaDB, PostgreSQL), the table indexed on (TRSTRM, TRSDAT) as its manual page advises, and
# prints one row per database against the target of one second, with PASS or FAIL.
# The journal: 200 terminals, runs every 86 s over the last 100 days, uploads and downloads in
# turn, every tenth run failed. Throw-away servers under BUILD_DIR/bench-report-db (scripts/db),
# stopped again at the end. Takes about a minute; needs root for the servers.
# Usage: bench/report/run.sh [BUILD_DIR]   (default: build; needs its portalshuttle-report)
# With PORTALSHUTTLE_BENCH_ROWS=FILE the rows go to FILE instead of a table (bench/run uses this).
set -euo pipefail

die() {
  echo "run.sh: $*" >&2
  exit 1
}

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=$(cd "${1:-build}" 2>/dev/null && pwd) || die "build folder ${1:-build} not found"
report=$build_dir/portalshuttle-report
[[ -x $report ]] || die "$report not found; build the target portalshuttle-report"

readonly rows=100000 terminals=200 step_seconds=86 rounds=5 target_seconds=1.0
db=$build_dir/bench-report-db
work=$(mktemp -d "${TMPDIR:-/tmp}/portalshuttle-report-bench.XXXXXX")
cleanup() {
  "$repo/scripts/db/teardown-journal-dbs.sh" "$db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "run.sh: starting the journal databases in $db" >&2
PORTALSHUTTLE_REQUIRE_DATABASES=1 "$repo/scripts/db/setup-journal-dbs.sh" "$db" >&2 ||
  die "the journal databases did not start, see $db/status"
set -a
source "$db/env"
set +a

# One row per run: its age, its type, its terminal, its status. SQLite before 3.44 knows neither
# MOD nor CONCAT, the others take both.
row_values() {  # $1: the expression for the row number, $2: "sqlite" for SQLite's operators
  local i=$1 mod2 mod10 terminal
  if [[ ${2:-} == sqlite ]]; then
    mod2="$i % 2" mod10="$i % 10" terminal="'T' || ($i % $terminals)"
  else
    mod2="MOD($i, 2)" mod10="MOD($i, 10)" terminal="CONCAT('T', MOD($i, $terminals))"
  fi
  echo "'nord', CASE WHEN $mod2 = 0 THEN 'UPL' ELSE 'DNL' END, 'a.dta', $terminal,
    CASE WHEN $mod10 = 0 THEN 'Terminal Timeout'
         WHEN $mod2 = 0 THEN 'Datei \"/d/nord/a.dta\" erfolgreich empfangen und gespeichert'
         ELSE '250 DOWNLOADFILE END ok' END"
}

fill_sqlite() {
  sqlite3 -bail "$db/journal.db" <<SQL
DELETE FROM O2008TRANSPROT;
DROP INDEX IF EXISTS O2008TRANSPROT_TRM_DAT;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $rows - 1)
INSERT INTO O2008TRANSPROT
SELECT datetime('now', '-' || (i * $step_seconds) || ' seconds'), $(row_values i sqlite) FROM n;
CREATE INDEX O2008TRANSPROT_TRM_DAT ON O2008TRANSPROT (TRSTRM, TRSDAT);
ANALYZE;
SQL
}

# TEXT columns take an index on a prefix only.
fill_mariadb() {
  mariadb --no-defaults --socket="$db/mariadb/sock" --user=root VARAVIVO <<SQL
TRUNCATE TABLE O2008TRANSPROT;
DROP INDEX IF EXISTS O2008TRANSPROT_TRM_DAT ON O2008TRANSPROT;
INSERT INTO O2008TRANSPROT
SELECT CURRENT_TIMESTAMP - INTERVAL (seq * $step_seconds) SECOND, $(row_values seq)
FROM seq_0_to_$((rows - 1));
CREATE INDEX O2008TRANSPROT_TRM_DAT ON O2008TRANSPROT (TRSTRM(64), TRSDAT);
ANALYZE TABLE O2008TRANSPROT;
SQL
}

fill_postgresql() {
  PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 \
    -h "$(readlink "$db/postgresql/home")" -p "$POSTGRESQL_PORT" -U postgres -d journal <<SQL
TRUNCATE VARAVIVO.O2008TRANSPROT;
DROP INDEX IF EXISTS VARAVIVO.O2008TRANSPROT_TRM_DAT;
INSERT INTO VARAVIVO.O2008TRANSPROT
SELECT LOCALTIMESTAMP - i * INTERVAL '$step_seconds seconds', $(row_values i)
FROM generate_series(0, $rows - 1) AS i;
CREATE INDEX O2008TRANSPROT_TRM_DAT ON VARAVIVO.O2008TRANSPROT (TRSTRM, TRSDAT);
ANALYZE VARAVIVO.O2008TRANSPROT;
SQL
}

# Median wall time of the report in seconds; the report must show every terminal.
time_report() {  # $1: data source, $2: dialect
  local settings=$work/$1.settings i start end status times=()
  printf 'S;Datenbank;\r\n3;Alias;%s\r\nS;Datenbank;\r\n11;Dialekt;%s\r\nS;Datenbank;\r\n5;Benutzer;%s\r\nS;Datenbank;\r\n6;Passwort;%s\r\n' \
    "$1" "$2" "$JOURNAL_USER" "$JOURNAL_PASSWORD" >"$settings"
  for ((i = 0; i < rounds; i++)); do
    start=$(date +%s.%N)
    status=0
    "$report" --settings "$settings" >"$work/out" 2>"$work/err" || status=$?
    end=$(date +%s.%N)
    ((status <= 1)) || die "portalshuttle-report on $1 failed: $(cat "$work/err")"
    grep -q "^$terminals terminals, " "$work/out" ||
      die "portalshuttle-report on $1 did not show $terminals terminals: $(tail -n 1 "$work/out")"
    times+=("$(awk "BEGIN { print $end - $start }")")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p"
}

out=${PORTALSHUTTLE_BENCH_ROWS:-$work/rows}
: >"$out"
for database in sqlite:JournalSQLite:SQLITE mariadb:JournalMariaDB:MYSQL \
    postgresql:JournalPostgreSQL:POSTGRESQL; do
  IFS=: read -r name dsn dialect <<<"$database"
  echo "run.sh: $name: $rows rows" >&2
  "fill_$name" >"$work/fill.log" 2>&1 || die "filling the $name journal failed: $(cat "$work/fill.log")"
  seconds=$(time_report "$dsn" "$dialect")
  verdict=$(awk "BEGIN { print ($seconds < $target_seconds) ? \"PASS\" : \"FAIL\" }")
  printf '%-44s %26s  %-30s %s\n' "report, 100k rows, $name, median of $rounds" \
    "$(awk "BEGIN { printf \"%.3f s\", $seconds }")" "< $target_seconds s" "$verdict" >>"$out"
done
if [[ -z ${PORTALSHUTTLE_BENCH_ROWS:-} ]]; then
  printf '%-44s %26s  %-30s %s\n' "measure" "measured" "target" "result"
  cat "$out"
fi
