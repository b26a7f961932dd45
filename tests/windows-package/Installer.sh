#!/usr/bin/env bash
# The installer under Wine, in a fresh prefix, silent (/S) in both modes: for
# all users (Wine's user is an administrator) and with /CurrentUser. Each
# install puts the zip's files into the program's folder and nothing else
# into the file system, a Start-menu link to the window with its icon, and the
# uninstall entry; PATH stays as it was; the installed programs run. The
# uninstaller, started as the entry says, leaves the file system as it was
# before, but for a library the user kept in the program's folder, and takes
# the link and the entry away.
#   bash tests/windows-package/Installer.sh SETUP.EXE ZIP
set -euo pipefail
setup="$(realpath "$1")"
zipfile="$(realpath "$2")"
version="$(basename "$setup" | sed -n 's/^Kestrin32-\(.*\)-win64-setup\.exe$/\1/p')"
here="$(dirname "$0")"
# shellcheck source-path=SCRIPTDIR
source "$here/WinePrefix.sh"
package_test "the installer under Wine"
# shellcheck source-path=SCRIPTDIR
source "$here/ShippedFolder.sh"

started=$SECONDS
wine_prefix
check_version_info "$setup"
unzip -q "$zipfile" -d "$scratch/zip"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrin32'
# The files of the prefix, but for the temporary ones and the registry's.
files() {
  (cd "$WINEPREFIX" && find drive_c -path "drive_c/users/*/Temp" -prune -o -print | LC_ALL=C sort)
}
# A path of drive C: as files() lists it.
in_prefix() { tr '\\' / <<<"$1" | sed 's,^C:/,drive_c/,'; }
paths() {
  for key in 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' 'HKCU\Environment'; do
    reg_values "$key" | grep -i '^PATH' || true
  done
}

# mode  option  root  folder  start menu  kept file
for case in \
  "AllUsers||HKLM|C:\\Program Files\\Kestrin32|C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs|Meine.lib" \
  "CurrentUser|/CurrentUser|HKCU|C:\\users\\$windows_user\\AppData\\Local\\Programs\\Kestrin32|C:\\users\\$windows_user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs|"; do
  IFS='|' read -r mode option hive folder menu kept <<<"$case"
  files >"$scratch/before"
  paths >"$scratch/paths-before"

  # shellcheck disable=SC2086
  win "$setup" /S $option || fail "$mode: the installer ended with $?"
  dir="$(unix_path "$folder")"
  [ -d "$dir" ] || fail "$mode: nothing in $folder"
  check_files "$dir" uninstall.exe
  diff -r "$scratch/zip/Kestrin32" "$dir" -x uninstall.exe >&2 ||
    fail "$mode: $folder differs from the zip's folder"
  link="$(unix_path "$menu\\Kestrin32.lnk")"
  [ -f "$link" ] || fail "$mode: no link Kestrin32 in $menu"
  link_fields "$link" >"$scratch/link"
  for field in "target=$folder\\kestrin32.exe" "icon=$folder\\kestrin32.exe,0"; do
    grep -qxF "$field" "$scratch/link" || fail "$mode: the link has no $field:"$'\n'"$(cat "$scratch/link")"
  done
  # What the install added besides the folder, what is in it, the folders on
  # the way to it and the link.
  { diff "$scratch/before" <(files) || true; } | sed -n 's/^> //p' |
    awk -v folder="$(in_prefix "$folder")" -v link="$(in_prefix "$menu\\Kestrin32.lnk")" \
      '$0 != link && $0 != folder && index($0, folder "/") != 1 && index(folder, $0 "/") != 1' \
      >"$scratch/stray"
  [ ! -s "$scratch/stray" ] || fail "$mode: the installer also made"$'\n'"$(cat "$scratch/stray")"
  echo "ok: $mode: the files in $folder, the link in $menu, nothing else"

  reg_values "$hive\\$uninstall_key" >"$scratch/entry" || fail "$mode: no $hive\\$uninstall_key"
  for value in "DisplayName	Kestrin32" "DisplayVersion	$version" \
    "Publisher	The Kestrin32 developers" "DisplayIcon	$folder\\kestrin32.exe,0" \
    "InstallLocation	$folder"; do
    grep -qxF "$value" "$scratch/entry" ||
      fail "$mode: $hive\\$uninstall_key has no ${value/	/ = }:"$'\n'"$(cat "$scratch/entry")"
  done
  quiet="$(sed -n 's/^QuietUninstallString\t//p' "$scratch/entry")"
  [ -n "$quiet" ] || fail "$mode: the uninstall entry has no QuietUninstallString"
  cmp -s <(paths) "$scratch/paths-before" || fail "$mode: PATH changed:"$'\n'"$(paths)"
  echo "ok: $mode: the uninstall entry in $hive (name, version, publisher, icon), PATH as it was"

  check_version_info "$dir/kestrin32-merge.exe"
  check_version_info "$dir/kestrin32.exe"
  check_example "$folder"
  check_window "$folder"

  [ -z "$kept" ] || echo "  DIALOG,1,Eigene," >"$dir/$kept"
  # As Windows' settings start it: the program, then its arguments.
  program="${quiet#\"}"
  program="${program%%\"*}"
  # shellcheck disable=SC2086
  win "$program" ${quiet#\""$program"\"} || fail "$mode: $quiet ended with $?"
  if [ -n "$kept" ]; then
    [ -f "$dir/$kept" ] || fail "$mode: the uninstaller removed the user's $kept"
    [ "$(cd "$dir" && find . -mindepth 1 -printf '%P\n')" = "$kept" ] ||
      fail "$mode: the uninstaller left $(ls -R "$dir") instead of $kept alone"
    rm "$dir/$kept"
    rmdir "$dir"
  fi
  # The folders on the way are the system's (%LOCALAPPDATA%\Programs) and stay.
  { diff "$scratch/before" <(files) || true; } |
    awk -v folder="$(in_prefix "$folder")" '/^< / || /^> / && index(folder, substr($0, 3) "/") != 1' \
      >"$scratch/changed"
  [ ! -s "$scratch/changed" ] ||
    fail "$mode: the uninstaller left the file system otherwise:"$'\n'"$(cat "$scratch/changed")"
  ! reg_values "$hive\\$uninstall_key" >/dev/null || fail "$mode: the uninstall entry is still there"
  echo "ok: $mode: uninstalled by $quiet: no file, link or entry left${kept:+, $kept kept}"
done

# The uninstaller ran as a copy of itself in the temporary folder, which
# Windows deletes at the next start; Wine's restart does it too.
win wineboot.exe -r
leftovers="$(find "$WINEPREFIX/drive_c/users/$windows_user/Temp" -type f)"
[ -z "$leftovers" ] || fail "after a restart the temporary folder still holds $leftovers"
echo "ok: after a restart no copy of the uninstaller is left"
echo "installer under Wine: $((SECONDS - started)) s"
