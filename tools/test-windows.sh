#!/usr/bin/env bash
# The Windows programs and their tests (the batch front's, the engine's, the
# Env conformance suite, the fault table, the window's by messages and under
# Wine on Xvfb): built with mingw-w64 into
# build-windows/ (or $WINDOWS_BUILD_DIR), warnings as errors, and run under
# Wine in a fresh prefix of their own. Without the cross compiler or Wine it
# says so and skips. Then the installer and the zip (tools/package-windows.sh).
# tools/test.sh calls it after the plain tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="$(nproc)"

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || missing+=(wine wine64)
if ((${#missing[@]})); then
  echo "Windows build skipped: ${missing[*]} not installed" \
    "(apt-get install --no-install-recommends ${missing[*]})"
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DKESTRIN32_BUILD_UI=OFF \
  -DKESTRIN32_WERROR=ON -DKESTRIN32_WINDOWS_ENGINE_TESTS=ON "$@" >/dev/null
cmake --build "$build"

# A fresh prefix each time. Its server is started first and stays up while
# ctest starts one program after the other; it goes at the end.
prefix="$build/wine"
export WINEPREFIX="$prefix"
[ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; } # one left by a stopped run
rm -rf "$prefix" "$prefix.lock"
mkdir -p "$prefix"
wineserver -p
trap 'wineserver -k || true' EXIT
bash "$root/tools/wine-run.sh" "$prefix"
# The window's tests drive it by messages and need no screen: Wine's null
# display driver. Its test on a real X server has a prefix of its own.
bash "$root/tools/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
  >/dev/null 2>&1
# The desktop the prefix's start made has no driver: a new server, whose
# services and desktop start here rather than in ctest's listing of the tests.
wineserver -k
wineserver -w
wineserver -p
bash "$root/tools/wine-run.sh" "$prefix" cmd.exe /c exit </dev/null >/dev/null 2>&1
# Under load a Wine process now and then dies of Wine's own doing: it ends
# at its start without a word, or is killed after its last line was printed
# (in three of seven runs of these tests here; never the same test, never
# alone). A test that fails is run once more; each one that needed it is
# named, so that a failure of the program's own shows as one that repeats.
log="$build/ctest.log"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2 | tee "$log" ||
  status=$?
again="$(sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: (.+) \.\.+.*(\*\*\*Failed|\*\*\*Timeout|Exception).*/\2/p' \
  "$log" | sort -u)"
if [ -n "$again" ]; then
  echo "Failed under Wine at least once, so run again: ${again//$'\n'/, }"
fi
((status == 0)) || exit "$status"

# The installer and the zip: built twice from a clean copy, compared, and
# tested under Wine in prefixes of their own (tools/package-windows.sh).
if command -v makensis >/dev/null && command -v zip >/dev/null && command -v unzip >/dev/null; then
  bash "$root/tools/package-windows.sh"
else
  echo "Windows installer and zip skipped: nsis, zip or unzip not installed" \
    "(apt-get install nsis zip unzip)"
fi
