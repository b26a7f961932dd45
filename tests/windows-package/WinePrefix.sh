# shellcheck shell=bash disable=SC2154
# Sourced by the package tests: a fresh Wine prefix of the test's own under
# $scratch, programs run in it, its paths and its registry.
#   wine_prefix            makes it; its wineserver goes with the test
#   win PROGRAM [ARG]...   runs a Windows program and waits for every process
#                          it started (an uninstaller copies itself and goes on)
#   unix_path 'C:\...'     the file in the prefix
#   reg_values KEY         NAME<TAB>VALUE per line; status 1 if there is no KEY
#   link_fields FILE.lnk   target=, directory= and icon=PATH,INDEX of a shell link
#   package_test WHAT      the test's scratch folder, removed at its end with
#                          what cleanups lists; a failing line said; the test
#                          skipped (status 0) where there is no Wine
#   fail MESSAGE           ends the test as failed
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

package_test() {
  scratch="$(mktemp -d)"
  cleanups=()
  trap cleanup EXIT
  trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
  command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] ||
    { echo "skipped: $1 (wine64 is missing)"; exit 0; }
}

cleanup() {
  for command in "${cleanups[@]}"; do eval "$command"; done
  rm -rf "$scratch"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

wine_prefix() {
  export WINEPREFIX="$scratch/wine"
  cleanups+=("WINEPREFIX='$WINEPREFIX' wineserver -k 2>/dev/null || true")
  bash "$root/tools/wine-run.sh" "$WINEPREFIX"
  windows_user="$(basename "$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 \
    ! -name Public | head -n 1)")"
}

win() {
  local status=0
  bash "$root/tools/wine-run.sh" "$WINEPREFIX" "$@" || status=$?
  wineserver -w
  return "$status"
}

unix_path() {
  local path="${1//\\//}"
  case "$path" in
    [Cc]:/*) echo "$WINEPREFIX/drive_c/${path:3}" ;;
    [Zz]:/*) echo "/${path:3}" ;;
    *) echo "unix_path: $1 is on no drive this test knows" >&2; return 1 ;;
  esac
}

# reg.exe prints "    NAME    TYPE    VALUE" with CR LF.
reg_values() {
  local out
  out="$(bash "$root/tools/wine-run.sh" "$WINEPREFIX" reg query "$1" 2>/dev/null)" || return 1
  printf '%s\n' "$out" | tr -d '\r' | awk -F '    ' 'NF >= 4 { v = $4; for (i = 5; i <= NF; i++) v = v FS $i; print $2 "\t" v }'
}

# The layout of a .lnk: a header with flags and the icon's index, an item
# list, the link information with the target's path, then counted UTF-16
# strings (Wine counts their ending zero): name, relative path, working
# directory, arguments, icon location, as the flags say.
link_fields() {
  local file="$1" flags at info count name
  u16() { od -An -tu2 -j "$1" -N2 "$file" | tr -d ' '; }
  u32() { od -An -tu4 -j "$1" -N4 "$file" | tr -d ' '; }
  flags="$(u32 20)"
  at=76
  ((flags & 1)) && at=$((at + 2 + $(u16 $at)))
  if ((flags & 2)); then
    info=$at
    echo "target=$(tail -c +$((info + $(u32 $((info + 16))) + 1)) "$file" | tr '\000' '\n' | head -n 1)"
    at=$((info + $(u32 $info)))
  fi
  for field in 4:name 8:relative 16:directory 32:arguments 64:icon; do
    ((flags & ${field%%:*})) || continue
    count="$(u16 $at)"
    name="$(tail -c +$((at + 3)) "$file" | head -c $((count * 2)) | iconv -f UTF-16LE -t UTF-8 |
      tr -d '\000')"
    at=$((at + 2 + count * 2))
    case "${field#*:}" in
      directory) echo "directory=$name" ;;
      icon) echo "icon=$name,$(u32 56)" ;;
    esac
  done
}
