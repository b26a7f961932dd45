#!/usr/bin/env bash
# Builds the Windows installer and the portable zip from a clean copy of the
# tree with the mingw-w64 toolchain:
#   dist/Kestrin32-VERSION-win64-setup.exe   dist/Kestrin32-VERSION-win64.zip
# A second build from a copy elsewhere, with another time zone, locale, umask
# and number of jobs, must give the same bytes (--once skips it). Then the
# tests of tests/windows-package run both under Wine (--no-tests skips them).
# Needs x86_64-w64-mingw32-g++-posix, makensis (nsis) and zip; the tests also
# wine64, and Xvfb and xdotool for the window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
twice=1 tests=1
for arg in "$@"; do
  case "$arg" in
    --once) twice=0 ;;
    --no-tests) tests=0 ;;
    *) echo "usage: $0 [--once] [--no-tests]" >&2; exit 2 ;;
  esac
done
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v makensis >/dev/null || missing+=(nsis)
command -v zip >/dev/null || missing+=(zip)
if ((${#missing[@]})); then
  echo "package-windows: ${missing[*]} not installed (apt-get install ${missing[*]})" >&2
  exit 1
fi

# Every time stamp in both files is the release's, from debian/changelog.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  released="$(sed -n 's/^ -- .*>  //p' "$root/debian/changelog" | head -n 1)"
  SOURCE_DATE_EPOCH="$(date -d "$released" +%s)"
fi
export SOURCE_DATE_EPOCH

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# build DIR: the two files, built under DIR from a copy of $pristine.
build() {
  local dir="$1" src="$1/kestrin32" out="$1/build" stage="$1/stage/Kestrin32" setup zipfile
  mkdir -p "$dir"
  cp -a "$pristine" "$src"
  [ -f "$src/ui-win32/CMakeLists.txt" ] || {
    echo "package-windows: ui-win32/ has no CMakeLists.txt: kestrin32.exe cannot be built" >&2
    return 1
  }
  # -O2 as the Debian package has it; no debug information, no build path,
  # no link time in the programs.
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
    -DKESTRIN32_BUILD_UI=OFF -DBUILD_TESTING=OFF -DKESTRIN32_WERROR=ON \
    -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$src=." -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-s -Wl,--no-insert-timestamp" >"$dir/cmake.log" 2>&1 || {
    cat "$dir/cmake.log" >&2
    return 1
  }
  cmake --build "$out" --target kestrin32-merge kestrin32 >"$dir/build.log" 2>&1 || {
    tail -n 60 "$dir/build.log" >&2
    return 1
  }
  version="$(sed -n 's/^#define KESTRIN32_VERSION "\(.*\)"$/\1/p' "$out/generated/Version.h")"

  # The folder of the zip, which the installer copies into Program Files.
  mkdir -p "$stage/Beispiele"
  cp "$out/ui-win32/kestrin32.exe" "$out/cli/kestrin32-merge.exe" "$src/help/Kestrin32.HLP" "$stage/"
  cp "$src/examples/Beispiel.lib" "$src/examples/Beispiel.add" "$stage/Beispiele/"
  # Text for Notepad, whatever its age: CR LF.
  sed 's/$/\r/' "$src/README.md" >"$stage/README.txt"
  sed 's/$/\r/' "$src/LICENSE" >"$stage/LICENSE.txt"
  find "$stage/.." -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
  chmod 0755 "$stage"/*.exe
  find "$stage/.." -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

  mkdir -p "$dir/dist"
  setup="$dir/dist/Kestrin32-$version-win64-setup.exe"
  zipfile="$dir/dist/Kestrin32-$version-win64.zip"
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
    -DICON="$src/ui-win32/kestrin32.ico" "$src/windows/Kestrin32.nsi" >"$dir/makensis.log" 2>&1 || {
    cat "$dir/makensis.log" >&2
    return 1
  }
  # Names in a fixed order, no Unix extra fields, times as DOS local time in UTC.
  (cd "$stage/.." && find Kestrin32 | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zipfile")
}

# One copy of the tree's files, none of its build directories, for both builds.
pristine="$work/pristine"
mkdir -p "$pristine"
(cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$pristine")

echo "== build"
started=$SECONDS
build "$work/first"
echo "built in $((SECONDS - started)) s"
mkdir -p "$root/dist"
cp "$work/first/dist/"* "$root/dist/"
setup="$root/dist/Kestrin32-$version-win64-setup.exe"
zipfile="$root/dist/Kestrin32-$version-win64.zip"
ls -l "$setup" "$zipfile"

if ((twice)); then
  echo "== the same bytes from a second build"
  started=$SECONDS
  mkdir -p "$work/second/elsewhere"
  (umask 0077 && export TZ=Pacific/Auckland LC_ALL=C.UTF-8 CMAKE_BUILD_PARALLEL_LEVEL=$(($(nproc) > 2 ? $(nproc) / 2 : 1)) &&
    build "$work/second/elsewhere")
  for file in "$setup" "$zipfile"; do
    cmp "$file" "$work/second/elsewhere/dist/$(basename "$file")" || {
      echo "package-windows: $(basename "$file") differs between two builds" >&2
      exit 1
    }
  done
  echo "reproducible: both files byte for byte the same ($((SECONDS - started)) s)"
fi

if ((tests)); then
  echo "== the installer and the zip under Wine"
  bash "$root/tests/windows-package/Installer.sh" "$setup" "$zipfile"
  bash "$root/tests/windows-package/PortableZip.sh" "$zipfile"
fi
