#!/usr/bin/env bash
# Times whole portalshuttle runs against the terminal simulator and prints one table of figures,
# each against its target with PASS or FAIL:
#   - small runs against the floor the protocol sets (probe pauses plus the bare exchange),
#   - CPU time of a run that waits out a silent terminal,
#   - upload throughput beside a minimal client reading the same bytes over the same loopback,
#     the time of a large upload beside that copy plus storing the bytes durably, how upload
#     time grows with size, and peak memory of uploads up to 1 GiB and of a hostile declaration,
#   - a paced download against its pacing floor, and download memory against file size.
# Everything happens in a throw-away folder and a private network namespace (port 5010 and ICMP
# are the tool's own), both gone when the script ends. Takes about three minutes; needs root.
# Usage: bench/transfer/run.sh [BUILD_DIR]   (default: build)
# Needs the targets portalshuttle, portalshuttle-terminal, raw_upload_reader, measure_run and
# pause_loop. PORTALSHUTTLE_BENCH_KEEP=1 keeps the folder (figures/, logs/) for a look afterwards.
# With PORTALSHUTTLE_BENCH_ROWS=FILE the rows go to FILE instead of a table (bench/run uses this).
set -euo pipefail

die() {
  echo "run.sh: $*" >&2
  exit 1
}

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=$(cd "${1:-build}" 2>/dev/null && pwd) || die "build folder ${1:-build} not found"

if [[ -z ${PORTALSHUTTLE_BENCH_NETNS:-} ]]; then
  ((EUID == 0)) || die "needs root: it enters a private network namespace"
  exec unshare -n env PORTALSHUTTLE_BENCH_NETNS=1 bash "${BASH_SOURCE[0]}" "$build_dir"
fi
ip link set lo up

tool=$build_dir/portalshuttle
simulator=$build_dir/portalshuttle-terminal
raw_reader=$build_dir/bench/transfer/raw_upload_reader
measure_run=$build_dir/bench/transfer/measure_run
pause_loop=$build_dir/bench/transfer/pause_loop
for program in "$tool" "$simulator" "$raw_reader" "$measure_run" "$pause_loop"; do
  [[ -x $program ]] || die "$program not found; build the targets portalshuttle \
portalshuttle-terminal raw_upload_reader measure_run pause_loop (with -DPORTALSHUTTLE_BENCHMARKS=ON)"
done

readonly small_rounds=7 idle_rounds=5 upload_rounds=3 download_rounds=3
readonly small_size=2048 window_ms=10000
readonly mib=$((1024 * 1024))
readonly probe_pause_ms=400 block=512 block_pause_ms=10

world=$(mktemp -d "${TMPDIR:-/tmp}/portalshuttle-bench.XXXXXX")
simulator_pid=
cleanup() {
  stop_simulator
  if [[ -n ${PORTALSHUTTLE_BENCH_KEEP:-} ]]; then
    echo "run.sh: kept $world" >&2
  else
    rm -rf "$world"
  fi
}
trap cleanup EXIT

# --- the world: settings file, SQLite journal, terminal and server folders ----------------------

build_world() {
  mkdir -p "$world"/{site/work,Keoyy,terminal,server/terminals/bench,odbc,logs,figures}
  "$repo/scripts/db/create-sqlite.sh" "$world/journal.sqlite"
  "$repo/scripts/db/write-odbc-config.sh" "$world/odbc" "sqlite:JOURNAL:$world/journal.sqlite"
  printf 'S;Datenbank;\n3;Alias;JOURNAL\nS;Datenbank;\n11;Dialekt;SQLITE\nS;Datenbank;\n5;User;\nS;Datenbank;\n6;Passwort;\n' \
    >"$world/Keoyy/96499"
  export ODBCSYSINI=$world/odbc ODBCINI=$world/odbc/odbc.ini
}

# Random bytes an upload body may carry: no zero byte and no "END " (the end marker's search key).
make_upload_file() {
  head -c "$2" /dev/urandom | tr '\000' '\001' | LC_ALL=C sed 's/END /ENDX/g' >"$1"
  [[ $(stat -c %s "$1") == "$2" ]] || die "could not make $1 of $2 bytes"
  if LC_ALL=C grep -qaF 'END ' "$1"; then die "$1 still holds an end marker"; fi
}

make_files() {
  make_upload_file "$world/terminal/upsmall.dta" "$small_size"
  make_upload_file "$world/terminal/up256.dta" $((256 * mib))
  head -c $((64 * mib)) "$world/terminal/up256.dta" >"$world/terminal/up64.dta"
  cat "$world"/terminal/up256.dta "$world"/terminal/up256.dta "$world"/terminal/up256.dta \
    "$world"/terminal/up256.dta >"$world/terminal/up1024.dta"
  # Sent after a begin line declaring 9999999999999999999 bytes; a sparse file does.
  truncate -s $((1536 * mib)) "$world/terminal/hostile.dta"
  head -c "$small_size" /dev/urandom >"$world/server/terminals/bench/small.dta"
  head -c "$mib" /dev/urandom >"$world/server/terminals/bench/dl1m.dta"
  # Only its first seconds are sent; a sparse file is read like any other.
  truncate -s $((100 * mib)) "$world/server/terminals/bench/dl100m.dta"
  cat "$world"/terminal/up*.dta "$world"/server/terminals/bench/*.dta >/dev/null
}

# --- the simulator ------------------------------------------------------------------------------

start_simulator() {
  local log=$world/logs/simulator-$1.log
  shift
  "$simulator" --dir "$world/terminal" "$@" 2>"$log" &
  simulator_pid=$!
  for _ in $(seq 100); do
    grep -qs "listening on" "$log" && return 0
    sleep 0.05
  done
  die "the simulator did not start; see $log"
}

stop_simulator() {
  if [[ -n $simulator_pid ]]; then
    kill "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
    simulator_pid=
  fi
}

# --- measuring ----------------------------------------------------------------------------------

# measure NAME [measure_run option...] -- PROGRAM ARG...: one run, its figures appended to
# figures/NAME (wall_us user_us sys_us peak_kib exit window_peak_kib stopped), its output to logs/.
measure() {
  local name=$1
  shift
  local options=()
  while [[ $1 != -- ]]; do
    options+=("$1")
    shift
  done
  shift
  (cd "$world/site/work" &&
    "$measure_run" "${options[@]}" "$world/figures/$name" "$@" >>"$world/logs/$name.log" 2>&1) ||
    true
}

# column NAME N: the Nth figure of every run of NAME, one a line.
column() { awk -v n="$2" '{ print $n }' "$world/figures/$1"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

median_of() { column "$1" "$2" | median; }

# Median user + system CPU time of the runs of NAME, in ms.
median_cpu_ms() { column "$1" 2 | paste - <(column "$1" 3) | awk '{ print ($1 + $2) / 1000 }' | median; }

best_of() { column "$1" "$2" | sort -n | head -n 1; }

# Every run of NAME ended with the exit code given; a run that failed measures nothing.
expect_exit() {
  local codes
  codes=$(column "$1" 5 | sort -u | tr '\n' ' ')
  if [[ $codes != "$2 " ]]; then
    tail -n 5 "$world/logs/$1.log" >&2
    die "runs of $1 ended with exit codes $codes(expected $2)"
  fi
}

calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
verdict() { awk "BEGIN { print ($1) ? \"PASS\" : \"FAIL\" }"; }

rows=()
row() { rows+=("$(printf '%-44s %26s  %-30s %s' "$1" "$2" "$3" "$4")"); }
note() { rows+=("$(printf '%-44s %26s  %s' "$1" "$2" "$3")"); }

# --- the measurements ---------------------------------------------------------------------------

upload_target() { echo "$world/server/terminals/bench/$1"; }

measure_small_runs() {
  local bench=$world/server/terminals/bench
  # A first run of each fills the page cache with the programs and libraries.
  measure warmup -- "$tool" DNL 127.0.0.1 "$bench/small.dta" small.dta
  measure warmup -- "$tool" UPL 127.0.0.1 upsmall.dta "$(upload_target warm.dta)" 0
  for ((round = 1; round <= small_rounds; round++)); do
    measure small-download -- "$tool" DNL 127.0.0.1 "$bench/small.dta" small.dta
    measure small-upload -- "$tool" UPL 127.0.0.1 upsmall.dta "$(upload_target "small-$round.dta")" 0
    measure small-raw -- "$raw_reader" 127.0.0.1 5010 upsmall.dta
  done
  expect_exit small-download 0
  expect_exit small-upload 0
  expect_exit small-raw 0
}

measure_uploads() {
  local size round
  for ((round = 1; round <= upload_rounds; round++)); do
    for size in 64 256; do
      sync  # no earlier write-back running under the runs
      measure "raw-$size" -- "$raw_reader" 127.0.0.1 5010 "up$size.dta"
      measure "upload-$size" -- "$tool" UPL 127.0.0.1 "up$size.dta" \
        "$(upload_target "up$size-$round.dta")" 0
      rm -f "$(upload_target "up$size-$round.dta")"
      # What storing the same bytes durably costs on its own, in the same folder: copy, flush,
      # rename, flush the folder.
      sync
      measure "store-$size" -- bash -c 'dd if="$1" of="$2.tmp" bs=4M conv=fsync status=none &&
        mv "$2.tmp" "$2" && sync "$(dirname "$2")"' _ "$world/terminal/up$size.dta" \
        "$(upload_target "stored-$size-$round.dta")"
      rm -f "$(upload_target "stored-$size-$round.dta")"
    done
  done
  sync
  measure upload-1024 -- "$tool" UPL 127.0.0.1 up1024.dta "$(upload_target up1024.dta)" 0
  rm -f "$(upload_target up1024.dta)"
  for size in 64 256 1024; do
    expect_exit "upload-$size" 0
  done
  for size in 64 256; do
    expect_exit "raw-$size" 0
    expect_exit "store-$size" 0
  done
}

# A begin line declaring 9999999999999999999 bytes, then 1.5 GiB: the run must fail, and at once.
measure_hostile_upload() {
  measure hostile -- "$tool" UPL 127.0.0.1 hostile.dta "$(upload_target hostile.dta)" 0
  expect_exit hostile 99
  [[ ! -e $(upload_target hostile.dta) ]] || die "the hostile upload left a file"
}

measure_downloads() {
  local bench=$world/server/terminals/bench round pauser
  for ((round = 1; round <= download_rounds; round++)); do
    # The same number of bare pauses alongside, so that both see the machine in the same state.
    "$pause_loop" $(($(pacing_ms "$mib") / block_pause_ms)) "$block_pause_ms" >>"$world/figures/pause" &
    pauser=$!
    measure download-1m --peak-at-ms "$window_ms" -- "$tool" DNL 127.0.0.1 "$bench/dl1m.dta" dl1m.dta
    wait "$pauser"
  done
  expect_exit download-1m 0
  measure download-100m --stop-at-ms "$window_ms" -- \
    "$tool" DNL 127.0.0.1 "$bench/dl100m.dta" dl100m.dta
  [[ $(column download-100m 7) == 1 ]] || die "the 100 MiB download ended before ${window_ms} ms"
}

# Small downloads that end without a transfer: NAME idle against a silent terminal (waiting out the
# 5 s greeting timeout), NAME closed against one that closes before greeting. Probe, connect and
# journal are alike, so the difference in sleeps is what the wait itself costs.
measure_runs_without_transfer() {
  local name=$1 round
  for ((round = 1; round <= idle_rounds; round++)); do
    measure "$name" -- "$tool" DNL 127.0.0.1 "$world/server/terminals/bench/small.dta" small.dta
  done
  expect_exit "$name" 99
}

# Pacing of a download of SIZE bytes in ms: one pause after every 512-byte read, the last read
# being the one that comes back short (or empty).
pacing_ms() { echo $((($1 / block + 1) * block_pause_ms)); }

# --- the table ----------------------------------------------------------------------------------

report_small_runs() {
  local download upload raw floor
  download=$(calc "$(median_of small-download 1) / 1000")
  upload=$(calc "$(median_of small-upload 1) / 1000")
  raw=$(calc "$(median_of small-raw 1) / 1000")
  floor=$((probe_pause_ms + $(pacing_ms "$small_size")))
  row "small download (2 KiB), median of $small_rounds" "$download ms = $(calc "$download / $floor" 2) x floor" \
    "<= 1.1 x $floor ms" "$(verdict "$download <= 1.1 * $floor")"
  floor=$(calc "$probe_pause_ms + $raw")
  row "small upload (2 KiB), median of $small_rounds" "$upload ms = $(calc "$upload / $floor" 2) x floor" \
    "<= 1.1 x $floor ms" "$(verdict "$upload <= 1.1 * $floor")"
  note "  bare upload exchange (raw client)" "$raw ms" "(added to the 400 ms of probe pauses above)"
}

report_idle() {
  local cpu wakes
  cpu=$(median_cpu_ms idle)
  wakes=$(calc "$(median_of idle 8) - $(median_of closed 8)" 0)
  row "idle: CPU of a run vs a silent terminal" "$(calc "$cpu") ms user+sys" "<= 15 ms (median of 5)" \
    "$(verdict "$cpu <= 15")"
  row "idle: wake-ups of its 5 s wait" "$wakes sleeps" "<= 5" "$(verdict "$wakes <= 5")"
  note "  its wall time" "$(calc "$(median_of idle 1) / 1000000" 2) s" "(5 s greeting timeout)"
  note "  CPU of a run that closes before greeting" \
    "$(calc "$(median_cpu_ms closed)") ms" \
    "(the same run without the wait: its spread is the machine's)"
  note "  sleeps of the whole run / of a closed one" \
    "$(median_of idle 8) / $(median_of closed 8)" "(probe, connect, journal alike)"
}

report_uploads() {
  local overhead size tool_s raw_s store_s tool_rate raw_rate peak floor_s
  local -A net
  # What a tool run costs beyond the bare exchange (probe pauses, start-up, journal), taken from
  # the 2 KiB runs; what remains of a large run is the exchange with checking and storing, to be
  # set beside the raw client's whole run of the same exchange.
  overhead=$(calc "$(median_of small-upload 1) - $(median_of small-raw 1)" 0)
  note "upload run overhead beyond the bare exchange" "$(calc "$overhead / 1000") ms" \
    "(probe, start-up, journal: taken off the runs below)"
  # Large runs take the best of their rounds: the storage of this kind of machine only ever adds.
  for size in 64 256; do
    tool_s=$(calc "($(best_of "upload-$size" 1) - $overhead) / 1000000" 4)
    raw_s=$(calc "$(best_of "raw-$size" 1) / 1000000" 4)
    store_s=$(calc "$(best_of "store-$size" 1) / 1000000" 4)
    net[$size]=$tool_s
    tool_rate=$(calc "$size / $tool_s" 0)
    raw_rate=$(calc "$size / $raw_s" 0)
    row "upload $size MiB: tool vs raw copy, best of $upload_rounds" \
      "$tool_rate vs $raw_rate MiB/s = $(calc "$tool_rate / $raw_rate" 2) x" ">= 0.5 x raw" \
      "$(verdict "$tool_rate >= 0.5 * $raw_rate")"
  done
  # The large upload against what it cannot avoid: moving the bytes over loopback and writing and
  # flushing them to a file in the same folder.
  tool_s=$(calc "($(best_of upload-256 1) - $(median_of small-upload 1)) / 1000000" 3)
  raw_s=$(calc "$(best_of raw-256 1) / 1000000" 3)
  store_s=$(calc "$(best_of store-256 1) / 1000000" 3)
  floor_s=$(calc "$raw_s + $store_s" 3)
  row "upload 256 MiB less small upload, best of $upload_rounds" \
    "$tool_s s = $(calc "$tool_s / $floor_s" 2) x floor" "<= 1.25 x $floor_s s" \
    "$(verdict "$tool_s <= 1.25 * $floor_s")"
  note "  floor: raw loopback copy + storing" "$raw_s s + $store_s s" \
    "(raw client; dd, fsync, rename, folder sync)"
  row "upload time 256 MiB / 64 MiB" "${net[256]} s / ${net[64]} s = $(calc "${net[256]} / ${net[64]}" 2) x" \
    "<= 4.4 x" "$(verdict "${net[256]} <= 4.4 * ${net[64]}")"
  for size in 64 256 1024; do
    peak=$(calc "$(column "upload-$size" 4 | sort -n | tail -1) / 1024" 1)
    row "upload $size MiB: peak RSS (largest run)" "$peak MiB" "<= 32 MiB" \
      "$(verdict "$peak <= 32")"
  done
  peak=$(calc "$(column hostile 4) / 1024" 1)
  row "hostile length 9999999999999999999 + 1.5 GiB" "$peak MiB, exit $(column hostile 5)" \
    "<= 32 MiB, exit 99" "$(verdict "$peak <= 32 && $(column hostile 5) == 99")"
}

report_downloads() {
  local fixed wall floor small1 big100 full1 pause paced
  fixed=$(calc "$(median_of small-download 1) / 1000 - $(pacing_ms "$small_size")" 0)
  wall=$(calc "$(median_of download-1m 1) / 1000000" 2)
  floor=$(calc "($(pacing_ms "$mib") + $fixed) / 1000" 2)
  row "download 1 MiB, median of $download_rounds" "$wall s = $(calc "$wall / $floor" 3) x floor" \
    "<= 1.05 x $floor s" "$(verdict "$wall <= 1.05 * $floor")"
  note "  floor" "$(pacing_ms "$mib") ms + $fixed ms" "(2049 paced reads + fixed run cost of the small download)"
  pause=$(calc "$(median <"$world/figures/pause") / 1000" 3)
  paced=$(calc "($(pacing_ms "$mib") / $block_pause_ms * $pause + $fixed) / 1000" 2)
  note "  bare 10 ms pause on this machine: $pause ms" "$(calc "$wall / $paced" 3) x $paced s" \
    "(information: 2049 such pauses + fixed run cost)"
  small1=$(calc "$(column download-1m 6 | sort -n | tail -1) / 1024" 1)
  big100=$(calc "$(column download-100m 6) / 1024" 1)
  full1=$(calc "$(column download-1m 4 | sort -n | tail -1) / 1024" 1)
  row "download peak RSS over first 10 s: 1 vs 100 MiB" "$small1 vs $big100 MiB" "within 4 MiB" \
    "$(verdict "($big100 - $small1) <= 4 && ($small1 - $big100) <= 4")"
  note "  1 MiB download, whole run" "$full1 MiB" "(100 MiB run stopped with SIGTERM at 10 s)"
}

print_table() {
  printf '\nportalshuttle transfer benchmark: %s, %s cores, %s\n\n' "$(uname -r)" "$(nproc)" \
    "$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
  printf '%-44s %26s  %-30s %s\n' "measure" "measured" "target" "result"
  printf '%s\n' "${rows[@]}"
  printf '\nfailed: %d of %d\n' "$(printf '%s\n' "${rows[@]}" | grep -c 'FAIL$' || true)" \
    "$(printf '%s\n' "${rows[@]}" | grep -cE '(PASS|FAIL)$')"
}

echo "run.sh: setting up in $world" >&2
build_world
make_files
start_simulator normal
echo "run.sh: small runs" >&2
measure_small_runs
echo "run.sh: uploads of 64 and 256 MiB (3 rounds) and 1 GiB" >&2
measure_uploads
echo "run.sh: downloads of 1 MiB (about 21 s each) and 100 MiB (stopped at 10 s)" >&2
measure_downloads
stop_simulator
start_simulator silent --silent
echo "run.sh: runs against a silent terminal (about 5.5 s each)" >&2
measure_runs_without_transfer idle
grep -q "Terminal Timeout" "$world/logs/idle.log" ||
  die "the silent-terminal runs did not end with Terminal Timeout; see $world/logs/idle.log"
stop_simulator
start_simulator closed --close-at greeting
echo "run.sh: runs against a terminal that closes before greeting" >&2
measure_runs_without_transfer closed
stop_simulator
start_simulator hostile --declare-length 9999999999999999999
echo "run.sh: an upload declaring 9999999999999999999 bytes" >&2
measure_hostile_upload
stop_simulator

report_small_runs
report_idle
report_uploads
report_downloads
if [[ -n ${PORTALSHUTTLE_BENCH_ROWS:-} ]]; then
  printf '%s\n' "${rows[@]}" >"$PORTALSHUTTLE_BENCH_ROWS"
else
  print_table
fi
