#!/usr/bin/env bash
# The portable zip under Wine, in a fresh prefix: one folder Kestrin32 with
# the shipped files, whose programs run from wherever it was unpacked (here a
# folder on drive Z:, as a stick would be) and write nothing into it or into
# the prefix's drive C:.
#   bash tests/windows-package/PortableZip.sh ZIP
set -euo pipefail
zipfile="$(realpath "$1")"
version="$(basename "$zipfile" | sed -n 's/^Kestrin32-\(.*\)-win64\.zip$/\1/p')"
here="$(dirname "$0")"
# shellcheck source-path=SCRIPTDIR
source "$here/WinePrefix.sh"
package_test "the zip under Wine"
# shellcheck source-path=SCRIPTDIR
source "$here/ShippedFolder.sh"

started=$SECONDS
wine_prefix

stick="$scratch/stick"
unzip -q "$zipfile" -d "$stick"
[ "$(ls -A "$stick")" = Kestrin32 ] || fail "the zip holds $(ls -A "$stick"), not one folder Kestrin32"
check_files "$stick/Kestrin32"
echo "ok: the zip holds the folder Kestrin32 with the shipped files"
folder="Z:${stick//\//\\}\\Kestrin32"
(cd "$WINEPREFIX" && find drive_c -path "drive_c/users/*/Temp" -prune -o -print | LC_ALL=C sort) \
  >"$scratch/before"
find "$stick" -printf '%P %s %T@\n' | LC_ALL=C sort >"$scratch/stick-before"

check_version_info "$stick/Kestrin32/kestrin32-merge.exe"
check_version_info "$stick/Kestrin32/kestrin32.exe"
check_example "$folder"
check_window "$folder"

diff "$scratch/stick-before" <(find "$stick" -printf '%P %s %T@\n' | LC_ALL=C sort) >&2 ||
  fail "the programs changed their folder"
diff "$scratch/before" <(cd "$WINEPREFIX" &&
  find drive_c -path "drive_c/users/*/Temp" -prune -o -print | LC_ALL=C sort) >&2 ||
  fail "the programs wrote into drive C:"
echo "ok: the programs left their folder and drive C: as they were"
echo "zip under Wine: $((SECONDS - started)) s"
