#!/usr/bin/env bash
# Runs a Windows program under Wine, as ctest's emulator for the Windows build
# (CMakeLists.txt sets it, test discovery included):
#   wine-run.sh PREFIX [PROGRAM [ARGUMENT]...]
# PREFIX is the build's own Wine prefix, made on first use (without PROGRAM
# that is all it does); the exit status is the program's.
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No dialogs that offer to install Mono or Gecko: no program here needs them.
# No menu entries on the Linux desktop for the links an installer makes.
# No debugger on a crash either: winedbg can hang there, and a test that
# crashed must fail rather than keep ctest waiting.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# The 64-bit loader itself, which Debian keeps out of PATH: its wine script
# would take wine32 where one is installed.
if command -v wine64 >/dev/null; then
  wine=wine64
elif [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
  export WINELOADER="$wine"
else
  wine=wine
fi
if [ ! -e "$prefix/.made" ]; then
  mkdir -p "$(dirname "$prefix")"
  # ctest -j starts several programs at once; one of them makes the prefix.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$prefix/.made" ]; then
    "$wine" wineboot.exe --init >/dev/null 2>&1
    touch "$prefix/.made"
  fi
  exec 9>&-
fi
(($#)) || exit 0
exec "$wine" "$@"
