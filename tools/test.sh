#!/usr/bin/env bash
# Builds everything and runs every test: the plain build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a minute of
# fuzzing. KESTRIN32_QUICK=1 runs the plain build's tests only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="$(nproc)"

echo "== build and test"
bash "$root/tools/build.sh"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
[ "${KESTRIN32_QUICK:-0}" = 1 ] && exit 0

echo "== the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
asan="$root/build-asan"
# -O1 without debug information builds in half the time; traces still name functions.
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$asan"
# The crash test kills the program at random moments and the X11 test times a
# window manager; one build of each is enough.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" --output-on-failure -j"$jobs" -E "CrashTest|x11"

echo "== fuzzing for ${FUZZ_SECONDS:-60} s"
bash "$root/bench/fuzz" "${FUZZ_SECONDS:-60}"
