#!/usr/bin/env bash
# Times digest_file against md5sum on the same 256 MiB file, alternating the two so both see the
# same cache and machine load, and prints md5sum_time / digest_time (1.0 or more: not slower).
# Usage: digest_vs_md5sum.sh [BUILD_DIR]   (default: build; needs the digest_file target built)
set -euo pipefail

build_dir=${1:-build}
digest_file=$build_dir/bench/checksum/digest_file
rounds=5
if [[ ! -x $digest_file ]]; then
  echo "digest_vs_md5sum: $digest_file not found; build the digest_file target first" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/payload.bin
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
cat "$file" >/dev/null  # warm the page cache

# Wall time of one run in microseconds (integer arithmetic keeps the script free of bc).
micros_of() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

seconds() { printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)); }

digest_best=0
md5sum_best=0
for ((round = 1; round <= rounds; round++)); do
  d=$(micros_of "$digest_file" "$file")
  m=$(micros_of md5sum "$file")
  echo "round $round: digest_file $(seconds "$d") s, md5sum $(seconds "$m") s"
  if ((digest_best == 0 || d < digest_best)); then digest_best=$d; fi
  if ((md5sum_best == 0 || m < md5sum_best)); then md5sum_best=$m; fi
done

ratio_hundredths=$((md5sum_best * 100 / digest_best))
echo "best of $rounds: digest_file $(seconds "$digest_best") s, md5sum $(seconds "$md5sum_best") s"
printf 'ratio md5sum_time/digest_time: %d.%02d (target >= 1.0)\n' \
  $((ratio_hundredths / 100)) $((ratio_hundredths % 100))
