#!/usr/bin/env bash
# The Win32 window under Wine on a real X server (Xvfb, 1280 x 800) with
# openbox: ten starts with the frame that Wine reports at 426 x 384 at
# 485, 109, a corner drag with pauses and a maximise that return to it, a
# whole run by clicks and keys whose library has the bytes the batch front
# gives, the message window of an unresolved reference and the error display
# with their caption and place, the help window's topic beside the main
# window and Escape, Beenden by Alt+B, and a start at 144 dpi with the
# design's figures scaled. Fails loudly on any wrong figure.
#   bash WindowUnderWine.sh KESTRIN32.EXE PROBE.EXE KESTRIN32-MERGE.EXE PREFIX
# PREFIX is made afresh for the test. KEEP_SHOTS=DIR keeps the screenshots.
# Exit 77 (skipped) when Xvfb, openbox, Wine or the tools are missing.
set -euo pipefail
program="$(realpath "$1")"
probe_exe="$(realpath "$2")"
merge="$(realpath "$3")"
prefix="$4"
root="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in Xvfb openbox xdotool xwininfo xprop import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || { echo "skipped: wine64 is missing"; exit 77; }

scratch="$(mktemp -d)"
pids=()
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${KEEP_SHOTS:-}" ] && mkdir -p "$KEEP_SHOTS" && cp "$scratch"/*.png "$KEEP_SHOTS"/ 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
fail() { echo "FAIL: $*" >&2; exit 1; }

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <&"$displayfd" || fail "Xvfb did not start"
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
pids+=($!)

export WINEPREFIX="$prefix"
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
rm -rf "$prefix" "$prefix.lock"
mkdir -p "$prefix"
began=$SECONDS
# One server for every program of the test: starts take a fraction of a second.
wineserver -p
bash "$root/tools/wine-run.sh" "$prefix"
echo "ok: a Wine prefix in $((SECONDS - began)) s"
wine() { bash "$root/tools/wine-run.sh" "$prefix" "$@"; }
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r' || true; }

caption='Kestrin32 Version 1.0.1.1   Torvel'
frame_wanted=426x384+485+109

start() {
  (cd "$1" && exec bash "$root/tools/wine-run.sh" "$prefix" "$program") </dev/null >"$scratch/out" 2>&1 &
  app=$!
  pids+=("$app")
  main=""
  for _ in $(seq 150); do
    main="$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -1 || true)"
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || fail "no main window"
  sleep 0.5
}

stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

# The frame as Wine reports it to the program, once it stops changing.
settled_frame() {
  local last="" now
  for _ in $(seq 20); do
    now="$(probe frame "$1")"
    [ "$now" = "$last" ] && { echo "$now"; return; }
    last="$now"
    sleep 0.2
  done
  echo "$now"
}

expect_frame() {
  local got
  got="$(settled_frame "$caption")"
  [ "$got" = "$2" ] || fail "$1: frame $got, not $2"
  echo "ok: $1: $got"
}

# The X window's inside and the frame openbox puts around it.
x_frame() {
  local x y w h l=0 r=0 t=0 b=0
  eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/{print "x="$4}
    /Absolute upper-left Y/{print "y="$4} /  Width/{print "w="$2} /  Height/{print "h="$2}')"
  if xprop -id "$main" _NET_FRAME_EXTENTS | grep -q =; then
    read -r l r t b < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  fi
  echo "inside ${w}x${h}+${x}+${y}, openbox's frame $((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))"
}

# Clicks at a point of the main window's inside, at a human pace.
click() {
  xdotool mousemove --window "$main" "$1" "$2" click 1
  sleep 0.3
}

key() {
  xdotool key --delay 150 "$@"
  sleep 0.3
}

expect_box() {
  local what=$1 text=$2 icon=$3 got frame w h x y
  for _ in $(seq 50); do
    got="$(probe box)"
    [ "$got" != none ] && [ -n "$got" ] && break
    sleep 0.2
  done
  sleep 0.5
  got="$(probe box)"
  IFS='|' read -r frame title shown has buttons <<<"$got"
  [ "$title" = Kestrin23 ] || fail "$what: title '$title'"
  [ "$shown" = "$text" ] || fail "$what: text '$shown', not '$text'"
  [ "$has" = "$icon" ] || fail "$what: $has, not $icon"
  [ "$buttons" = 1 ] || fail "$what: $buttons buttons"
  IFS='x+' read -r w h x y <<<"$frame"
  local cx=$((x + w / 2)) cy=$((y + h / 2))
  { [ $((cx - 640)) -ge -1 ] && [ $((cx - 640)) -le 1 ] && [ $((cy - 400)) -ge -1 ] &&
    [ $((cy - 400)) -le 1 ]; } || fail "$what: frame $frame has its centre at $cx,$cy"
  import -window root "$scratch/$4.png"
  echo "ok: $what: '$title', '$shown', $has, one button, centred: $frame"
  key Return
  for _ in $(seq 30); do [ "$(probe box)" = none ] && break; sleep 0.2; done
  [ "$(probe box)" = none ] || fail "$what: still open after Return"
}

mkdir "$scratch/plain" "$scratch/run" "$scratch/batch" "$scratch/message" "$scratch/error"
cp "$root/examples/Beispiel.lib" "$root/examples/Beispiel.add" "$scratch/run/"
cp "$root/examples/Beispiel.lib" "$root/examples/Beispiel.add" "$scratch/batch/"
# An add file whose reference finds nothing, and a library whose type is no
# number; each lies second in its directory, after the add file.
printf '  SYMBOLTYP,1\r\n  DIALOG,2,20000,\r\n' >"$scratch/message/eine.lib"
printf '@nichts,1@\r\n' >"$scratch/message/a.add"
printf '  SYMBOLTYP,x\r\n' >"$scratch/error/kaputt.lib"
printf 'x\r\n' >"$scratch/error/a.add"

began=$SECONDS
for i in $(seq 10); do
  start "$scratch/plain"
  expect_frame "start $i" "$frame_wanted"
  [ "$i" = 1 ] && echo "ok: the X window: $(x_frame)" && import -window root "$scratch/win32-96dpi.png"
  stop
done

start "$scratch/plain"
# The lower right corner of openbox's frame, dragged with pauses.
read -r w h x y < <(x_frame | sed 's/.*frame //' | tr 'x+' '  ')
cx=$((x + w - 2)) cy=$((y + h - 2))
xdotool mousemove "$cx" "$cy"
sleep 0.2
xdotool mousedown 1
xdotool mousemove $((cx + 40)) $((cy + 30))
sleep 0.4
xdotool mousemove $((cx + 90)) $((cy + 70))
sleep 0.5
xdotool mouseup 1
xdotool mousemove 1200 700
sleep 1
expect_frame "after a corner drag with pauses" "$frame_wanted"
# The title bar's double click, and the maximise box's command.
xdotool mousemove $((485 + 150)) $((109 + 10)) click --repeat 2 --delay 80 1
sleep 1
expect_frame "after a double click on the title bar" "$frame_wanted"
probe maximise "$caption"
sleep 1
expect_frame "after a maximise" "$frame_wanted"

# Help: topic 10 in the window beside the main one, Escape closes it.
click 44 324
help=""
for _ in $(seq 50); do
  help="$(xdotool search --onlyvisible --name '^Kestrin32 – Hilfe$' 2>/dev/null | head -1 || true)"
  [ -n "$help" ] && break
  sleep 0.2
done
[ -n "$help" ] || fail "no help window"
sleep 0.5
text="$(probe text 'Kestrin32 – Hilfe')"
grep -q '^Kestrin32: neue Einträge in eine Symbolbibliothek einfügen' <<<"$text" ||
  fail "the help window shows: $(head -c 200 <<<"$text")"
grep -q 'DIALOG,104,Gamma,103,102,x' <<<"$text" || fail "the help window lacks the example"
IFS='x+' read -r hw hh hx hy <<<"$(probe frame 'Kestrin32 – Hilfe')"
{ [ "$hx" -ge 911 ] || [ $((hx + hw)) -le 485 ] || [ "$hy" -ge 493 ] || [ $((hy + hh)) -le 109 ]; } ||
  fail "the help window ${hw}x${hh}+${hx}+${hy} covers the main window"
{ [ "$hx" -ge 0 ] && [ "$hy" -ge 0 ] && [ $((hx + hw)) -le 1280 ] && [ $((hy + hh)) -le 800 ]; } ||
  fail "the help window ${hw}x${hh}+${hx}+${hy} leaves the screen"
import -window root "$scratch/win32-help.png"
echo "ok: the help window shows topic 10 beside the main window: ${hw}x${hh}+${hx}+${hy}"
xdotool windowactivate --sync "$help" >/dev/null 2>&1 || true
key Escape
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name '^Kestrin32 – Hilfe$' 2>/dev/null || true)" ] ||
  fail "Escape leaves the help window open"
echo "ok: Escape closes the help window"
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
key alt+b
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Alt+B leaves the program running"
echo "ok: Alt+B (Beenden) ends the program"
stop

# A whole run: the library above (the second file), the add file below (the
# first), type 3, Kestrin.
start "$scratch/run"
click 110 34
key Down
click 110 206
click 22 60
click 43 253
sleep 2
(cd "$scratch/batch" && wine "$merge" --type 3 Beispiel.lib Beispiel.add >/dev/null 2>&1)
cmp "$scratch/run/Beispiel.lib" "$scratch/batch/Beispiel.lib" ||
  fail "the window's library differs from the batch front's"
cmp -s "$scratch/run/Beispiel.lib" "$root/examples/Beispiel.lib" && fail "the run changed nothing"
import -window root "$scratch/win32-run.png"
echo "ok: a run by clicks and keys gives the library the batch front gives"
stop

start "$scratch/message"
click 110 34
key Down
click 110 206
click 22 30
click 43 253
expect_box "message window" "Fehler : Codenummer nichts,1 nicht vorhanden!" no-icon win32-message
stop

start "$scratch/error"
click 110 34
key Down
click 110 206
click 22 30
click 43 253
expect_box "error display" "'x' ist kein gültiger Integerwert." icon win32-error
stop

# 144 dpi: the design's figures half as large again, the 30 and 60 kept.
# Where Windows keeps the setting, and where Wine reads it; a new server
# takes it.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k || true
wineserver -w || true
wineserver -p
start "$scratch/run"
[ "$(probe dpi "$caption")" = 144 ] || fail "the window has $(probe dpi "$caption") dpi, not 144"
expect_frame "at 144 dpi" 624x546+485+109
got="$(probe place "$caption" Kestrin)"
[ "$got" = 108x41+11+360 ] || fail "at 144 dpi Kestrin stands at $got, not 108x41+11+360"
got="$(probe place "$caption" Symbolbibliothek)"
[ "$got" = 486x243+128+11 ] || fail "at 144 dpi the library group stands at $got, not 486x243+128+11"
import -window root "$scratch/win32-144dpi.png"
echo "ok: at 144 dpi: Kestrin 108x41+11+360, the library group 486x243+128+11"
stop
echo "all figures hold in $((SECONDS - began)) s"
