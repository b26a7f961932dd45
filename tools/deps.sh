#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev qt6-base-dev qt6-translations-l10n libgl-dev fonts-dejavu-core libxcb1-dev pkg-config xvfb openbox xfwm4 mutter xwayland qt6-wayland dbus xdotool x11-utils imagemagick fusefat dosfstools e2fsprogs)
# The Windows build and Wine, without what they recommend: wine64 recommends
# wine32, which breaks wine64 here.
windows=(g++-mingw-w64-x86-64-posix wine wine64)
missing=() missingWindows=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
for p in "${windows[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missingWindows+=("$p")
done
if ((${#missing[@]} + ${#missingWindows[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
  if ((${#missingWindows[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missingWindows[@]}"
  fi
fi
