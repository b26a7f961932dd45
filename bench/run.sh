#!/usr/bin/env bash
# Speed and memory of a run against a flushing copy of the same file.
#   bash bench/run.sh [DATA_DIR]      (needs about 1.5 GB free there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
data="${1:-$root/build-release/bench-data}"
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null
merge="$build/cli/kestrin32-merge"
gen="$build/bench/generate_library"
mkdir -p "$data"

seconds() { date +%s.%N; }

# Prints: wall seconds and peak RSS in KiB of one run on a fresh copy of $1.
measure_merge() {
  local lib="$1" add="$2" work="$data/work"
  rm -rf "$work" && mkdir -p "$work" && cp "$lib" "$work/lib" && sync
  local start end
  start=$(seconds)
  (cd "$work" && /usr/bin/time -v -o "$data/time.txt" "$merge" --type 3 lib "$add" >/dev/null 2>&1) || true
  end=$(seconds)
  local rss; rss=$(awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}' "$data/time.txt")
  echo "$(echo "$end - $start" | bc -l) $rss"
  rm -rf "$work"
}

measure_dd() {
  local start end
  start=$(seconds)
  dd if="$1" of="$data/dd.out" bs=1M conv=fsync status=none
  end=$(seconds)
  rm -f "$data/dd.out"
  echo "$end - $start" | bc -l
}

# The disk of a shared machine is noisy: alternate the two, keep the fastest.
report() {
  local label="$1" lib="$2" add="$3" t="" d="" rss=0
  for _ in 1 2 3; do
    read -r ti ri < <(measure_merge "$lib" "$add")
    di=$(measure_dd "$lib")
    if [ -z "$t" ] || (( $(echo "$ti < $t" | bc -l) )); then t=$ti; fi
    if [ -z "$d" ] || (( $(echo "$di < $d" | bc -l) )); then d=$di; fi
    (( ri > rss )) && rss=$ri
  done
  local mb; mb=$(( $(stat -c %s "$lib") / 1000000 ))
  printf '%-28s %6s MB  merge %7.2f s  dd %7.2f s  ratio %5.2f  peak %6.1f MiB\n' \
    "$label" "$mb" "$t" "$d" "$(echo "$t / $d" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  LAST_TIME=$t
}

"$gen" wide "$data/wide.lib" "$data/wide.add"
"$gen" deep "$data/deep4m.lib" "$data/deep.add" 4000000
"$gen" deep "$data/deep2m.lib" "$data/deep.add" 2000000

echo "target: (a) ratio <= 1.5, peak <= 32 MiB; (b) ratio <= 8, peak <= 256 MiB; 2M->4M <= 2.3x"
report "(a) 1,000 entries, wide" "$data/wide.lib" "$data/wide.add"
report "(b) 2,000,000 entries" "$data/deep2m.lib" "$data/deep.add"
t2=$LAST_TIME
report "(b) 4,000,000 entries" "$data/deep4m.lib" "$data/deep.add"
t4=$LAST_TIME
printf '(b) time 4M / 2M: %.2f\n' "$(echo "$t4 / $t2" | bc -l)"
rm -rf "$data"
