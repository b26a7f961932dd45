#!/usr/bin/env bash
# Speed and memory of a run against the minimal safe replace of the same file:
# dd if=LIB of=NEW bs=1M conv=fsync, then mv NEW LIB over an identical copy.
#   bash bench/run.sh [DATA_DIR] [RUNS]   (about 3 GB free there; RUNS default 5)
# Each figure is the median of RUNS runs, merge and baseline alternating, the
# library's pages written back (sync) before each; (b), (c) and (b) with (c)'s
# lines but no reference run in turns, with one baseline a turn. Every result
# must be the one recorded in bench/expected.sha256.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
data="${1:-$root/build-release/bench-data}"
runs="${2:-5}"
bash "$root/tools/deps.sh"
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (package time)" >&2; exit 1; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null
merge="$build/cli/kestrin32-merge"
gen="$build/bench/generate_library"
mkdir -p "$data"
work="$data/work"

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One merge on a fresh copy: prints seconds and peak RSS in KiB.
merge_once() {
  local lib="$1" add="$2"
  rm -rf "$work" && mkdir -p "$work" && cp "$lib" "$work/lib" && sync
  local start end status=0
  start=$(now)
  (cd "$work" && /usr/bin/time -f %M -o "$data/rss" "$merge" --type 3 lib "$add" >/dev/null 2>&1) ||
    status=$?
  end=$(now)
  [ "$status" -le 0 ] || [ "$status" -eq 3 ] || { echo "merge failed ($status)" >&2; exit 1; }
  echo "$(echo "$end - $start" | bc -l) $(cat "$data/rss")"
}

# The baseline on a fresh copy: prints seconds.
baseline_once() {
  rm -rf "$work" && mkdir -p "$work" && cp "$1" "$work/lib" && sync
  local start end
  start=$(now)
  dd if="$work/lib" of="$work/new" bs=1M conv=fsync status=none
  mv "$work/new" "$work/lib"
  end=$(now)
  echo "$end - $start" | bc -l
}

# The result of the last merge must be the one recorded for name.
check_result() {
  local sum; sum=$(sha256sum <"$work/lib" | cut -d' ' -f1)
  local want; want=$(awk -v n="$1" '$2 == n {print $1}' "$root/bench/expected.sha256")
  [ "$sum" = "$want" ] || { echo "$1: the result differs from the recorded one" >&2; exit 1; }
}

# measure LIB NAME ADD [NAME ADD ...]: the add files against one library, in
# turns within each run, so that the disk's changing speed falls on all of
# them alike, and one baseline a run. Prints for each add file, in order, the
# median merge time, the median baseline and the peak RSS (MiB); checks the
# results.
measure() {
  local lib="$1" names=() adds=() times=() peaks=() b=()
  shift
  while (( $# )); do names+=("$1"); adds+=("$2"); times+=(""); peaks+=(0); shift 2; done
  for i in $(seq "$runs"); do
    for k in "${!names[@]}"; do
      read -r t r < <(merge_once "$lib" "${adds[$k]}")
      [ "$i" != 1 ] || check_result "${names[$k]}"
      times[$k]+="$t "; (( r > peaks[k] )) && peaks[$k]=$r
    done
    b+=("$(baseline_once "$lib")")
  done
  local base; base=$(printf '%s\n' "${b[@]}" | median)
  for k in "${!names[@]}"; do
    echo "$(printf '%s\n' ${times[$k]} | median) $base $(echo "${peaks[$k]} / 1024" | bc -l)"
  done
}

verdict() { if (( $(echo "$1 <= $2" | bc -l) )); then echo ok; else echo MISSED; fi; }

"$gen" wide "$data/wide.lib" "$data/wide.add"
"$gen" deep "$data/deep4m.lib" "$data/deep.add" 4000000
"$gen" deep "$data/deep8m.lib" "$data/deep8.add" 8000000
"$gen" refs "$data/many.add" 100000 10
# What users have: an add file of a thousand lines of three references.
"$gen" refs "$data/small.add" 1000 3
# (b)'s add lines and then as many lines as (c)'s, as long as (c)'s once
# expanded, with no reference: what (c) pays before any lookup.
"$gen" plain "$data/plain.add" 100000 10
cat "$data/deep.add" "$data/plain.add" >"$data/floor.add"

read -r ta ba ra < <(measure "$data/wide.lib" wide "$data/wide.add")
# (c) is a difference of two runs: (b), (c) and the floor go in turns.
{ read -r tb bb rb; read -r tc bc_ rc; read -r tf bf rf; read -r ts bs rs; } < <(measure \
  "$data/deep4m.lib" deep4m "$data/deep.add" deep4m-many "$data/many.add" deep4m-floor \
  "$data/floor.add" deep4m-small "$data/small.add")
read -r t8 b8 r8 < <(measure "$data/deep8m.lib" deep8m "$data/deep.add")

mb() { echo $(( $(stat -c %s "$1") / 1000000 )); }
printf 'median of %s runs each, %s\n' "$runs" "$(date +%F)"
printf '%-36s %5s MB  merge %6.2f s  baseline %6.2f s  ratio %5.2f  peak %6.1f MiB\n' \
  "(a) 1,000 entries among other blocks" "$(mb "$data/wide.lib")" "$ta" "$ba" "$(echo "$ta / $ba" | bc -l)" "$ra" \
  "(b) 4,000,000 entries, random names" "$(mb "$data/deep4m.lib")" "$tb" "$bb" "$(echo "$tb / $bb" | bc -l)" "$rb" \
  "(b) 8,000,000 entries, random names" "$(mb "$data/deep8m.lib")" "$t8" "$b8" "$(echo "$t8 / $b8" | bc -l)" "$r8" \
  "(c) (b) with 100,000 x 10 references" "$(mb "$data/deep4m.lib")" "$tc" "$bc_" "$(echo "$tc / $bc_" | bc -l)" "$rc" \
  "(b) with (c)'s lines, no references" "$(mb "$data/deep4m.lib")" "$tf" "$bf" "$(echo "$tf / $bf" | bc -l)" "$rf" \
  "(b)'s library, 1,000 x 3 references" "$(mb "$data/deep4m.lib")" "$ts" "$bs" "$(echo "$ts / $bs" | bc -l)" "$rs"
ra_=$(echo "$ta / $ba" | bc -l); rb_=$(echo "$tb / $bb" | bc -l)
g8=$(echo "$t8 / $tb" | bc -l); gc=$(echo "($tc - $tb) / $tb" | bc -l)
printf 'target (a) ratio <= 1.2: %.2f %s;  peak <= 16 MiB: %.1f %s\n' "$ra_" "$(verdict "$ra_" 1.2)" "$ra" "$(verdict "$ra" 16)"
printf 'target (b) ratio <= 3: %.2f %s;  peak <= 160 MiB: %.1f %s\n' "$rb_" "$(verdict "$rb_" 3)" "$rb" "$(verdict "$rb" 160)"
printf 'target (b) 8M / 4M time <= 2.1: %.2f %s\n' "$g8" "$(verdict "$g8" 2.1)"
printf 'target (c) expansion adds <= 0.12 of (b): %.2f %s;  peak <= 45 MiB: %.1f %s\n' "$gc" \
  "$(verdict "$gc" 0.12)" "$rc" "$(verdict "$rc" 45)"
printf '  of which (c)'"'"'s lines without references add: %.2f\n' "$(echo "($tf - $tb) / $tb" | bc -l)"
rm -rf "$data"
