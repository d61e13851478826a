#!/usr/bin/env bash
# Installs what is needed, builds portalshuttle twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in both builds; then builds the
# Release tree the benchmarks use, whose optimiser warns about things the others do not.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)
# The journal tests must reach their real databases here, not skip them.
export PORTALSHUTTLE_REQUIRE_DATABASES=1

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DPORTALSHUTTLE_SANITIZE=ON -DPORTALSHUTTLE_BENCHMARKS=OFF
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$jobs"
