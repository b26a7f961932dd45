#!/usr/bin/env bash
# Builds everything and runs every test: the format check, the plain build
# (warnings are errors), the Windows build under Wine (tools/test-windows.sh),
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests of the writing thread under ThreadSanitizer, and a minute of fuzzing.
# KESTRIN32_QUICK=1 stops after the plain build's tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="$(nproc)"

echo "== format"
bash "$root/tools/format-check.sh"

echo "== build and test"
bash "$root/tools/build.sh" -DKESTRIN32_WERROR=ON
ctest --test-dir "$build" --output-on-failure -j"$jobs"
[ "${KESTRIN32_QUICK:-0}" = 1 ] && exit 0

echo "== the Windows programs and their tests under Wine"
bash "$root/tools/test-windows.sh"

echo "== the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
asan="$root/build-asan"
# -O1 without debug information builds in half the time; traces still name functions.
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=None -DKESTRIN32_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$asan"
# The crash test kills the program at random moments and the X11 test times a
# window manager; one build of each is enough.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" --output-on-failure -j"$jobs" -E "CrashTest|x11"

echo "== the tests of the writing thread under ThreadSanitizer"
tsan="$root/build-tsan"
# The tests whose runs write more than one buffer, in the test program or in
# the programs it starts; the window's tests write small files only, so the
# window is left out of this build.
threaded="LineWriterTest|HostileInputTest|ModelTest|FaultTest|ConcurrencyTest"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=None -DKESTRIN32_WERROR=ON \
  -DKESTRIN32_BUILD_UI=OFF \
  -DCMAKE_CXX_FLAGS="-O1 -g1 -fsanitize=thread -fno-omit-frame-pointer" >/dev/null
cmake --build "$tsan"
ctest --test-dir "$tsan" --output-on-failure -j"$jobs" -R "$threaded"

echo "== fuzzing for ${FUZZ_SECONDS:-60} s"
bash "$root/bench/fuzz" "${FUZZ_SECONDS:-60}"
