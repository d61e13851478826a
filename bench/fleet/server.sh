#!/usr/bin/env bash
# One transfer server of the fleet benchmark, run by run.sh inside a private network namespace of
# its own (unshare -n): starts one portalshuttle-terminal per terminal FIRST..LAST on 127.0.1.I,
# each with its own folder and files, writes ROUNDS runs per terminal into a job list (terminal I
# uploads in round R when I + R is even, else downloads), waits for run.sh's go, and runs the list
# with fleet_runner, PARALLEL at a time. Every tenth terminal misbehaves when FAULTS is silent,
# reset or mixed (silent and reset alternating).
#   server.sh BUILD_DIR PASS_DIR FIRST LAST ROUNDS PARALLEL FAULTS NAME
# PASS_DIR holds site/work (the runs' working folder, below Keoyy/96499), go (created by run.sh
# when every server is ready); this server writes PASS_DIR/NAME/{ready,report,logs/,sim/}.
set -euo pipefail

die() {
  echo "server.sh: $*" >&2
  exit 1
}

(($# == 8)) || die "usage: server.sh BUILD_DIR PASS_DIR FIRST LAST ROUNDS PARALLEL FAULTS NAME"
build_dir=$1 pass_dir=$2 first=$3 last=$4 rounds=$5 parallel=$6 faults=$7 name=$8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$pass_dir/$name
readonly run_timeout_s=90 ready_timeout_s=30 go_timeout_s=120

ip link set lo up
mkdir -p "$out"/{logs,sim}

# The fault a terminal has, as simulator options; none for nine in ten.
fault_options() {
  local i=$1
  ((i % 10 == 0)) || return 0
  case $faults in
    none) ;;
    silent) echo --silent ;;
    reset) echo --reset-at greeting ;;
    mixed) ((i % 20 == 10)) && echo --silent || echo --reset-at greeting ;;
    *) die "unknown fault mode $faults" ;;
  esac
}

simulators=()
stop_simulators() {
  local pid
  for pid in "${simulators[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${simulators[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_simulators EXIT

for ((i = first; i <= last; i++)); do
  mkdir -p "$pass_dir/terminals/t$i" "$pass_dir/server/t$i"
  cp "$pass_dir/../upload.dta" "$pass_dir/terminals/t$i/up.dta"
  cp "$pass_dir/../download.dta" "$pass_dir/server/t$i/small.dta"
  # shellcheck disable=SC2046  # the options are words
  "$build_dir/portalshuttle-terminal" --address "127.0.1.$i" --dir "$pass_dir/terminals/t$i" \
    $(fault_options "$i") 2>"$out/sim/$i.log" &
  simulators+=($!)
done

for ((waited = 0; ; waited++)); do
  ready=$(grep -ls "listening on" "$out"/sim/*.log | wc -l)
  ((ready == last - first + 1)) && break
  ((waited < ready_timeout_s * 10)) || die "only $ready of $((last - first + 1)) simulators started"
  sleep 0.1
done

tool=$build_dir/portalshuttle
jobs=$out/jobs
: >"$jobs"
for ((round = 1; round <= rounds; round++)); do
  for ((i = first; i <= last; i++)); do
    if (((i + round) % 2 == 0)); then
      printf '%s\t%s\t%s\tUPL\t%s\tup.dta\t%s\t0\n' "$i" "$pass_dir/site/work" "$tool" \
        "127.0.1.$i" "$pass_dir/server/t$i/up-$round.dta" >>"$jobs"
    else
      printf '%s\t%s\t%s\tDNL\t%s\t%s\tsmall.dta\n' "$i" "$pass_dir/site/work" "$tool" \
        "127.0.1.$i" "$pass_dir/server/t$i/small.dta" >>"$jobs"
    fi
  done
done

touch "$out/ready"
for ((waited = 0; waited < go_timeout_s * 20; waited++)); do
  [[ -e $pass_dir/go ]] && break
  sleep 0.05
done
[[ -e $pass_dir/go ]] || die "no go from run.sh within $go_timeout_s s"
"$build_dir/bench/fleet/fleet_runner" "$parallel" "$run_timeout_s" "$jobs" "$out/report" \
  "$out/logs"
