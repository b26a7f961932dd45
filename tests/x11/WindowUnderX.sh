#!/usr/bin/env bash
# The window under a real X server with a window manager (Xvfb and openbox):
# its frame on every start, after a corner drag and a maximise, the modal
# boxes centred by their frames, and a bottom band that is repainted after
# another window covered it. Fails loudly on any wrong figure.
#   bash tests/x11/WindowUnderX.sh PATH/TO/kestrin32
# Exit 77 (skipped) when Xvfb, openbox or xdotool are missing.
set -euo pipefail
program="$(realpath "$1")"
for tool in Xvfb openbox xdotool xwininfo xprop import compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
[ -n "${KEEP_SHOTS:-}" ] && trap "cp $scratch/*.png $KEEP_SHOTS/ 2>/dev/null; cleanup" EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own, 1280 x 800, with openbox on it.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 number <&"$displayfd" || fail "Xvfb did not start"
export DISPLAY=":$number"
openbox --config-file /dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.1
done
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# WIDTHxHEIGHT+X+Y of a window's frame, from its inside and the frame extents.
frame() {
  local id=$1 x y w h l r t b
  eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4}
    /Absolute upper-left Y/{print "y="$4} /  Width/{print "w="$2} /  Height/{print "h="$2}')"
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))"
}

# Waits until a window's frame stops changing, then prints it.
settled_frame() {
  local id=$1 last="" now
  for _ in $(seq 40); do
    now="$(frame "$id")"
    [ "$now" = "$last" ] && { echo "$now"; return; }
    last="$now"
    sleep 0.15
  done
  echo "$now"
}

start() {
  (cd "$1" && exec "$program") >/dev/null 2>&1 &
  app=$!
  pids+=("$app")
  main="$(xdotool search --sync --onlyvisible --name '^Kestrin32 Version')"
}

stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

expect_frame() {
  local what=$1 got
  got="$(settled_frame "$main")"
  [ "$got" = "426x384+485+109" ] || fail "$what: frame $got, not 426x384+485+109"
  echo "ok: $what: $got"
}

# Clicks at a point inside the main window.
click() {
  xdotool mousemove --window "$main" "$1" "$2" click 1
  sleep 0.2
}

# The centre of a modal box's frame, which must be the screen's.
expect_centred_box() {
  local what=$1 id got w h x y
  id="$(xdotool search --sync --onlyvisible --name '^Kestrin23$' | head -1)"
  got="$(settled_frame "$id")"
  IFS='x+' read -r w h x y <<<"$got"
  local cx=$((x + w / 2)) cy=$((y + h / 2))
  { [ $((cx - 640)) -ge -1 ] && [ $((cx - 640)) -le 1 ] && [ $((cy - 400)) -ge -1 ] &&
    [ $((cy - 400)) -le 1 ]; } || fail "$what: frame $got has its centre at $cx,$cy"
  xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_MAXIMIZE &&
    fail "$what: can be maximised"
  echo "ok: $what centred: $got"
  xdotool windowactivate --sync "$id" key Return 2>/dev/null || true
  sleep 0.3
}

mkdir "$scratch/plain" "$scratch/message" "$scratch/error"
# One file that is library and add file at once; its last line refers to
# nothing, which gives a message window.
printf '  SYMBOLTYP,1\r\n  DIALOG,2,20000,\r\n@nichts,1@\r\n' >"$scratch/message/eine.lib"
printf '  SYMBOLTYP,x\r\n' >"$scratch/error/kaputt.lib"

for i in $(seq 10); do
  start "$scratch/plain"
  expect_frame "start $i"
  stop
done

start "$scratch/plain"
expect_frame "before the drag"
read -r w h x y < <(frame "$main" | tr 'x+' '  ')
xdotool mousemove $((x + w - 2)) $((y + h - 2)) mousedown 1
for step in $(seq 1 10); do
  xdotool mousemove $((x + w - 2 + step * 9)) $((y + h - 2 + step * 7))
  sleep 0.03
done
xdotool mouseup 1
sleep 0.5
expect_frame "after a corner drag by +90,+70"

xdotool mousemove $((x + 150)) $((y + 8)) click --repeat 2 --delay 80 1
sleep 0.8
expect_frame "after a maximise"

# The bottom band (status bar, size grip, frame edge, below the buttons),
# before and after the help window lay over it.
band="$(frame "$main" | awk -Fx '{print $1}')"
import -window root -crop "426x25+485+468" "$scratch/band-before.png"
click 44 324 # Hilfe
help="$(xdotool search --sync --onlyvisible --name 'Hilfe|Kestrin32.HLP' | grep -v "^$main\$" | head -1)"
xdotool windowmove "$help" 400 380
sleep 0.4
xdotool windowmove "$help" 0 0
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
sleep 0.6
import -window root -crop "426x25+485+468" "$scratch/band-after.png"
differing="$(compare -metric AE "$scratch/band-before.png" "$scratch/band-after.png" null: 2>&1 || true)"
[ "$differing" = 0 ] || fail "the bottom band changed in $differing pixels after the help window covered it (frame now $(frame "$main"))"
echo "ok: bottom band repainted ($band wide frame)"
stop

# A message window, then the error display.
start "$scratch/message"
click 110 34  # the file in the upper list
click 110 206 # the same file in the lower list
click 24 30   # type 1
click 43 253  # Kestrin
expect_centred_box "message window"
stop

start "$scratch/error"
click 110 34
click 110 206
click 24 30
click 43 253
expect_centred_box "error display"
stop
echo "all figures hold"
