# shellcheck shell=bash disable=SC2154
# Sourced by the package tests: what holds for the program's folder, whether
# the installer made it or the zip was unpacked. Needs WinePrefix.sh, $version
# and $scratch.
#   check_files DIR [NAME]...   DIR holds the shipped files and NAMEs, no more
#   check_version_info FILE     the version resource Explorer shows
#   check_example 'X:\DIR'      the batch front there runs the shipped example
#                               to the result the shipped help shows
#   check_window 'X:\DIR'       the window there starts and shows its caption

shipped_files=(Beispiele Beispiele/Beispiel.add Beispiele/Beispiel.lib Kestrin32.HLP
  LICENSE.txt README.txt kestrin32-merge.exe kestrin32.exe)

check_files() {
  local dir="$1"
  shift
  local want got
  want="$(printf '%s\n' "${shipped_files[@]}" "$@" | LC_ALL=C sort)"
  got="$(cd "$dir" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)"
  [ "$got" = "$want" ] || fail "$dir holds"$'\n'"$got"$'\n'"not"$'\n'"$want"
}

# The resource's strings are UTF-16, each ended by a zero character: the file
# read as UTF-16 from an even and from an odd byte, a line per string. A key
# is the end of its line, padding gives empty lines, its value is the next.
resource_value() {
  awk -v key="$1" 'found && $0 != "" { print; exit }
    length($0) >= length(key) && substr($0, length($0) - length(key) + 1) == key { found = 1 }'
}
check_version_info() {
  local file="$1" strings numbers got description
  strings="$( { iconv -f UTF-16LE -t UTF-8 -c <"$file" 2>/dev/null || true; } | tr '\000' '\n'
    { tail -c +2 "$file" | iconv -f UTF-16LE -t UTF-8 -c 2>/dev/null || true; } | tr '\000' '\n')"
  # German (0407), in Unicode (04B0) or Windows-1252 (04E4).
  grep -aqiE '040704(b0|e4)$' <<<"$strings" || fail "$(basename "$file"): no German version resource"
  for pair in "FileVersion=$version" "ProductVersion=$version" "ProductName=Kestrin32"; do
    got="$(resource_value "${pair%%=*}" <<<"$strings")"
    [ "$got" = "${pair#*=}" ] || fail "$(basename "$file"): ${pair%%=*} is \"$got\", not ${pair#*=}"
  done
  description="$(resource_value FileDescription <<<"$strings")"
  [ -n "$description" ] || fail "$(basename "$file"): no description"
  # VS_FIXEDFILEINFO: signature, layout version (0 from makensis), then
  # file and product version as two 32-bit halves each, little-endian.
  IFS=. read -r major minor patch tweak <<<"$version"
  numbers="$(printf '%04x%04x%04x%04x' "$minor" "$major" "$tweak" "$patch" |
    sed -E 's/(..)(..)/\2\1/g')"
  xxd -p "$file" | tr -d '\n' | grep -q "bd04effe........$numbers$numbers" ||
    fail "$(basename "$file"): file and product version are not $version"
  echo "ok: $(basename "$file"): version $version, German, \"$description\""
}

# The lines of a <pre> block of the help, each ended by CR LF.
help_block() {
  tr -d '\r' <"$1" | awk -v open="<pre id=\"$2\">" '
    !on && (at = index($0, open)) { on = 1; $0 = substr($0, at + length(open)) }
    on { if ((end = index($0, "</pre>"))) { print substr($0, 1, end - 1); exit } print }' |
    sed 's/&nbsp;/ /g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g; s/$/\r/'
}

check_example() {
  local folder="$1" dir run type status=0
  dir="$(unix_path "$folder")"
  run="$(mktemp -d "$scratch/example.XXXXXX")"
  cp "$dir/Beispiele/Beispiel.lib" "$dir/Beispiele/Beispiel.add" "$run/"
  type="$(grep -o 'Mit Symboltyp [0-9]* wird' "$dir/Kestrin32.HLP" | grep -o '[0-9]*')"
  [ -n "$type" ] || fail "the help names no symbol type for its example"
  cmp -s "$run/Beispiel.lib" <(help_block "$dir/Kestrin32.HLP" beispiel-bibliothek) ||
    fail "the shipped Beispiel.lib is not the help's"
  (cd "$run" && win "$folder\\kestrin32-merge.exe" --type "$type" Beispiel.lib Beispiel.add) \
    >"$run.out" 2>"$run.err" || status=$?
  [ "$status" = 0 ] && [ ! -s "$run.err" ] ||
    fail "kestrin32-merge --type $type on the example: status $status, $(cat "$run.err")"
  help_block "$dir/Kestrin32.HLP" beispiel-ergebnis >"$run.want"
  cmp "$run/Beispiel.lib" "$run.want" || fail "the example's result is not the one the help shows"
  echo "ok: $folder\\kestrin32-merge.exe --type $type turns the example into the help's result"
}

check_window() {
  local folder="$1" caption="Kestrin32 Version $version   Torvel" window pid name
  if [ -z "${DISPLAY_FOR_TESTS:-}" ]; then
    for tool in Xvfb xdotool; do
      command -v "$tool" >/dev/null ||
        { echo "skipped: kestrin32.exe on an X server ($tool is missing)"; return 0; }
    done
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
    cleanups+=("kill $! 2>/dev/null || true")
    for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
    DISPLAY_FOR_TESTS=":$(cat "$scratch/display")"
  fi
  DISPLAY="$DISPLAY_FOR_TESTS" bash "$root/tools/wine-run.sh" "$WINEPREFIX" \
    "$folder\\kestrin32.exe" >/dev/null 2>&1 &
  pid=$!
  window="$(DISPLAY="$DISPLAY_FOR_TESTS" timeout 60 xdotool search --sync --onlyvisible \
    --name "^Kestrin32 Version" | head -n 1)" || fail "$folder\\kestrin32.exe showed no window"
  name="$(DISPLAY="$DISPLAY_FOR_TESTS" xdotool getwindowname "$window")"
  kill "$pid" 2>/dev/null || fail "$folder\\kestrin32.exe ended by itself"
  wait "$pid" 2>/dev/null || true
  wineserver -w
  [ "$name" = "$caption" ] || fail "$folder\\kestrin32.exe: caption \"$name\", not \"$caption\""
  echo "ok: $folder\\kestrin32.exe shows \"$caption\""
}
