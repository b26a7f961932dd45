#!/usr/bin/env bash
# Two builds of kestrin32-merge on the benchmark's cases, in turns, so that
# the disk's and the machine's drift fall on both alike:
#   bash bench/turns.sh OLD_MERGE NEW_MERGE DATA_DIR [RUNS]
# DATA_DIR holds the files bench/run.sh generates (wide.lib, wide.add,
# deep4m.lib, deep.add, many.add, floor.add, small.add). Prints, per case and build, the
# median wall time and the median CPU time (user + system); every result must
# be the one recorded in bench/expected.sha256.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old="$(realpath "$1")" new="$(realpath "$2")" data="$(realpath "$3")" runs="${4:-5}"
work="$data/turns"
cases=("wide wide.lib wide.add" "deep4m deep4m.lib deep.add" "deep4m-many deep4m.lib many.add"
       "deep4m-floor deep4m.lib floor.add" "deep4m-small deep4m.lib small.add")
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A wall cpu
for i in $(seq "$runs"); do
  for c in "${cases[@]}"; do
    read -r name lib add <<<"$c"
    for build in old new; do
      merge="${!build}"
      rm -rf "$work" && mkdir -p "$work" && cp "$data/$lib" "$work/lib" && sync
      start=$(date +%s.%N)
      status=0
      (cd "$work" && /usr/bin/time -f '%U %S' -o "$data/cpu" "$merge" --type 3 lib "$data/$add" \
        >/dev/null 2>&1) || status=$?
      end=$(date +%s.%N)
      [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { echo "$build $name failed ($status)" >&2; exit 1; }
      want=$(awk -v n="$name" '$2 == n {print $1}' "$root/bench/expected.sha256")
      [ "$(sha256sum <"$work/lib" | cut -d' ' -f1)" = "$want" ] ||
        { echo "$build $name: the result differs from the recorded one" >&2; exit 1; }
      wall[$build.$name]+="$(echo "$end - $start" | bc -l) "
      cpu[$build.$name]+="$(awk '{print $1 + $2}' "$data/cpu") "
    done
  done
done
rm -rf "$work"
printf '%-14s %10s %10s %10s %10s\n' case "old wall" "new wall" "old cpu" "new cpu"
for c in "${cases[@]}"; do
  read -r name _ _ <<<"$c"
  printf '%-14s %10.3f %10.3f %10.3f %10.3f\n' "$name" \
    "$(printf '%s\n' ${wall[old.$name]} | median)" "$(printf '%s\n' ${wall[new.$name]} | median)" \
    "$(printf '%s\n' ${cpu[old.$name]} | median)" "$(printf '%s\n' ${cpu[new.$name]} | median)"
done
