#!/usr/bin/env bash
# How the run's time grows on shapes no library should have: each at N and 2N.
# Linear growth shows as a ratio near 2.      bash bench/hostile.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
data="$(mktemp -d /dev/shm/kestrin32-hostile-XXXXXX)"
trap 'rm -rf "$data"' EXIT
bash "$root/tools/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null

seconds() { date +%s.%N; }
run() { # shape n -> seconds of the best of three
  local best=""
  "$build/bench/generate_library" "$1" "$data/lib.orig" "$data/add" "$2"
  for _ in 1 2 3; do
    cp "$data/lib.orig" "$data/lib"
    local s e t
    s=$(seconds)
    (cd "$data" && "$build/cli/kestrin32-merge" --type 3 lib add >/dev/null 2>&1) || true
    e=$(seconds)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}
printf '%-34s %10s %10s %6s\n' shape "N" "2N" ratio
for row in "longline 50000000 one line of N bytes" \
            "samename 2000000 N entries of one name" \
            "manyrefs 1000000 an add line of N references"; do
  read -r shape n label <<<"$row"
  a=$(run "$shape" "$n")
  b=$(run "$shape" $((2 * n)))
  printf '%-34s %9.3fs %9.3fs %6.2f\n' "$label" "$a" "$b" "$(echo "$b / $a" | bc -l)"
done
