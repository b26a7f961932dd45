#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing:
# the one list of them, which CI (.ci/run) installs through here too.
#   bash tools/deps.sh [--windows-with-recommends]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev qt6-base-dev qt6-translations-l10n libgl-dev fonts-dejavu-core libxcb1-dev pkg-config xvfb openbox xfwm4 mutter xwayland qt6-wayland dbus xdotool x11-utils imagemagick fusefat dosfstools e2fsprogs)
windows=(g++-mingw-w64-x86-64-posix wine wine64 nsis zip unzip)
bash "$root/tools/install-missing.sh" "${packages[@]}"
if [ "${1:-}" = --windows-with-recommends ]; then
  # CI: with what they recommend, as on the machine the Windows leg was tried
  # on; wine32 among it cannot come without the i386 architecture, and
  # tools/wine-run.sh starts the 64-bit loader itself, so it cannot take over.
  bash "$root/tools/install-missing.sh" "${windows[@]}"
else
  # Without what they recommend: wine64 recommends wine32, which breaks
  # wine64 here.
  bash "$root/tools/install-missing.sh" --no-install-recommends "${windows[@]}"
fi
