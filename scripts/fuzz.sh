#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS (default 60),
# starting from the seed corpus kept in fuzz/corpus/<target>. New inputs collect in
# build-fuzz/corpus/<target>; a crash is saved in build-fuzz/findings/ and fails the script.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(session_replies_fuzzer upload_check_fuzzer settings_reader_fuzzer command_line_fuzzer
    report_page_fuzzer)
build=${PORTALSHUTTLE_FUZZ_BUILD:-build-fuzz}
scripts/install-deps.sh fuzz

CXX=clang++-14 cmake -S . -B "$build" -DPORTALSHUTTLE_FUZZ=ON -DBUILD_TESTING=OFF \
  -DPORTALSHUTTLE_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$build/findings"
status=0
for target in "${targets[@]}"; do
  # Absolute paths: a target may change its working folder.
  seeds="$PWD/fuzz/corpus/${target%_fuzzer}"
  work="$PWD/$build/corpus/${target%_fuzzer}"
  mkdir -p "$work"
  log="$PWD/$build/findings/$target.log"
  echo "== $target: ${seconds} s"
  if "$build/fuzz/$target" "$work" "$seeds" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$PWD/$build/findings/$target-" -timeout=25 -rss_limit_mb=4096 >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "   no finding in ${runs:-?} executions, corpus $(ls "$work" | wc -l) inputs"
  else
    status=1
    echo "   FINDING: see $log"
    grep -m5 -E 'ERROR|runtime error|==[0-9]+==|: [a-z].*$' "$log" | sed 's/^/   /' || true
  fi
done
exit $status
