#!/usr/bin/env bash
# The window under a real X server (Xvfb, 1280 x 800) with each window
# manager that is installed: openbox with its default configuration, xfwm4 and
# mutter. Under each: ten starts, a quick corner drag and one with pauses, a
# maximise, the help window beside the main window, the message window and the
# error display centred with nothing but a close box, the program's X windows
# counted, a bottom band and right edge that stay painted, Beenden with the
# help window open, and a start before the window manager. The program runs
# as an unprivileged user where the test runs as root. Fails loudly on any
# wrong figure.
#   bash tests/x11/WindowUnderX.sh PATH/TO/kestrin32 [WM ...]
# Exit 77 (skipped) when Xvfb or the tools are missing, or no window manager.
set -euo pipefail
program="$(realpath "$1")"
shift
for tool in Xvfb xdotool xwininfo xprop import compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
managers=()
for wm in "${@:-openbox xfwm4 mutter}"; do
  for w in $wm; do command -v "$w" >/dev/null && managers+=("$w"); done
done
((${#managers[@]})) || { echo "skipped: no window manager (openbox, xfwm4, mutter)"; exit 77; }
case " ${managers[*]} " in *" xfwm4 "* | *" mutter "*)
  command -v dbus-run-session >/dev/null || { echo "skipped: dbus-run-session is missing"; exit 77; } ;;
esac

scratch="$(mktemp -d)"
chmod 0755 "$scratch"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
[ -n "${KEEP_SHOTS:-}" ] && trap "cp $scratch/*.png $KEEP_SHOTS/ 2>/dev/null; cleanup" EXIT
wm=""
trap 'echo "FAIL ($wm): line $LINENO: $BASH_COMMAND" >&2' ERR
fail() { echo "FAIL ($wm): $*" >&2; exit 1; }

# As root the program runs as nobody, as a user would run it.
as_user=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  user=65534
else
  user="$(id -u)"
fi
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
chown "$user" "$XDG_RUNTIME_DIR"

start_display() {
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  xvfb=$!
  read -r -t 10 number <&"$displayfd" || fail "Xvfb did not start"
  export DISPLAY=":$number"
}

start_wm() {
  case "$wm" in
  openbox) openbox >/dev/null 2>&1 & ;;
  xfwm4) dbus-run-session xfwm4 --compositor=off >/dev/null 2>&1 & ;;
  mutter) dbus-run-session mutter --x11 --replace >/dev/null 2>&1 & ;;
  esac
  pids+=($!)
  wmpid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.1
  done
  sleep 0.5
}

stop_display() {
  kill "$wmpid" "$xvfb" 2>/dev/null || true
  wait "$wmpid" "$xvfb" 2>/dev/null || true
}

# WIDTHxHEIGHT+X+Y of a window's frame, from its inside and the frame extents.
frame() {
  local id=$1 x y w h l=0 r=0 t=0 b=0
  eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/{print "x="$4}
    /Absolute upper-left Y/{print "y="$4} /  Width/{print "w="$2} /  Height/{print "h="$2}')"
  if xprop -id "$id" _NET_FRAME_EXTENTS | grep -q =; then
    read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  fi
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
  (cd "$1" && exec "${as_user[@]}" "$program") </dev/null >"$scratch/out" 2>&1 &
  app=$!
  pids+=("$app")
  # xdotool's own wait trips over the windows of the program that just ended.
  main=""
  for _ in $(seq 200); do
    main="$(xdotool search --onlyvisible --name '^Kestrin32 Version' 2>/dev/null | head -1 || true)"
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || fail "no main window"
  sleep 0.3
}

stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

# The program's visible X windows: its main window, and a box while one is up.
windows() {
  xdotool search --onlyvisible --pid "$(xdotool getwindowpid "$main")" 2>/dev/null | wc -l
}

expect_frame() {
  local what=$1 got
  got="$(settled_frame "$main")"
  [ "$got" = "426x384+485+109" ] || fail "$what: frame $got, not 426x384+485+109"
  echo "ok ($wm): $what: $got"
}

# Clicks at a point inside the main window, at a human pace.
click() {
  xdotool mousemove --window "$main" "$1" "$2" click 1
  sleep 0.25
}

# The window's bottom band (status bar, size grip) and right edge, inside
# the frame, whose colours follow the focus.
shoot_edges() {
  local x y w h
  eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/{print "x="$4}
    /Absolute upper-left Y/{print "y="$4} /  Width/{print "w="$2} /  Height/{print "h="$2}')"
  import -window root -crop "${w}x30+$x+$((y + h - 30))" "$scratch/$1-bottom.png"
  import -window root -crop "30x$h+$((x + w - 30))+$y" "$scratch/$1-right.png"
}

expect_edges_as() {
  local what=$1 part differing
  for part in bottom right; do
    differing="$(compare -metric AE "$scratch/reference-$part.png" "$scratch/$what-$part.png" null: 2>&1 || true)"
    [ "$differing" = 0 ] || fail "$what: the $part edge differs in $differing pixels"
  done
  echo "ok ($wm): $what: edges painted as before"
}

# Presses the lower right corner 2 px inside the frame and drags it.
drag_corner() {
  local paused=$1 w h x y cx cy step
  read -r w h x y < <(frame "$main" | tr 'x+' '  ')
  cx=$((x + w - 3)) cy=$((y + h - 3))
  xdotool mousemove "$cx" "$cy"
  sleep 0.2
  xdotool mousedown 1
  if [ "$paused" = paused ]; then
    # Pauses longer than the settle time, as people pause.
    xdotool mousemove $((cx + 40)) $((cy + 30))
    sleep 0.4
    xdotool mousemove $((cx + 90)) $((cy + 70))
    sleep 0.5
  else
    for step in $(seq 1 10); do
      xdotool mousemove $((cx + step * 9)) $((cy + step * 7))
      sleep 0.03
    done
  fi
  xdotool mouseup 1
  xdotool mousemove 1200 700
  sleep 1.5
}

# The frame of window $2 centred on the screen, with its extents set.
expect_centred() {
  local what=$1 got w h x y
  got="$(settled_frame "$2")"
  IFS='x+' read -r w h x y <<<"$got"
  local cx=$((x + w / 2)) cy=$((y + h / 2))
  { [ $((cx - 640)) -ge -1 ] && [ $((cx - 640)) -le 1 ] && [ $((cy - 400)) -ge -1 ] &&
    [ $((cy - 400)) -le 1 ]; } || fail "$what: frame $got has its centre at $cx,$cy"
  xprop -id "$2" _NET_FRAME_EXTENTS | grep -q = || fail "$what: no _NET_FRAME_EXTENTS"
  echo "ok ($wm): $what centred: $got"
}

# A modal box: its frame centred on the screen, nothing to minimise or
# maximise, and the program with no X window beyond the main window and it.
# The message window is hidden and shown again by the window manager too
# (minimised and restored; under mutter, which minimises no modal box,
# another workspace and back): it keeps its frame and its centre.
expect_centred_box() {
  local what=$1 id actions
  id="$(timeout 10 xdotool search --sync --onlyvisible --name '^Kestrin23$' | head -1 || true)"
  [ -n "$id" ] || fail "$what: no box"
  expect_centred "$what" "$id"
  actions="$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)"
  grep -q _NET_WM_ACTION_MAXIMIZE <<<"$actions" && fail "$what: can be maximised"
  # openbox offers minimising whatever a window asks ("don't let mwm hints kill
  # any buttons"); the others honour the hints.
  [ "$wm" != openbox ] && grep -q _NET_WM_ACTION_MINIMIZE <<<"$actions" && fail "$what: can be minimised"
  [ "$(windows)" = 2 ] || fail "$what: the program has $(windows) X windows, not 2"
  import -window root "$scratch/$wm-$2.png"
  if [ "$2" = message ]; then
    if [ "$wm" = mutter ]; then
      xdotool set_num_desktops 2 2>/dev/null || true
      sleep 0.3
      xdotool set_desktop 1
      sleep 0.6
      xdotool set_desktop 0
    else
      xdotool windowminimize "$id"
      sleep 0.6
      xdotool windowactivate "$id" 2>/dev/null || xdotool windowmap "$id"
    fi
    sleep 0.4
    expect_centred "$what hidden and shown again" "$id"
    sleep 0.5 # a compositor's animation is over
    import -window root "$scratch/$wm-$2-again.png"
  fi
  # Return on the box, and where the window manager keeps the focus
  # elsewhere, a click on its OK button.
  xdotool windowactivate "$id" 2>/dev/null || true
  sleep 0.3
  xdotool key Return
  for _ in $(seq 20); do [ "$(windows)" = 1 ] && break; sleep 0.1; done
  if [ "$(windows)" != 1 ]; then
    local iw=333 ih=72
    eval "$(xwininfo -id "$id" 2>/dev/null | awk '/  Width/{print "iw="$2} /  Height/{print "ih="$2}')"
    xdotool mousemove --window "$id" $((iw - 45)) $((ih - 20)) click 1 2>/dev/null || true
  fi
  for _ in $(seq 30); do [ "$(windows)" = 1 ] && break; sleep 0.1; done
  [ "$(windows)" = 1 ] || fail "after the $what: the program has $(windows) X windows, not 1:" \
    "$(for w in $(xdotool search --onlyvisible --pid "$(xdotool getwindowpid "$main")"); do xdotool getwindowname "$w"; done | tr '\n' '|')"
}

mkdir "$scratch/plain" "$scratch/message" "$scratch/error"
# A library and an add file whose line refers to nothing, which gives a
# message window; the add file comes first in both lists.
message_library() {
  printf '  SYMBOLTYP,1\r\n  DIALOG,2,20000,\r\n' >"$scratch/message/b.lib"
  printf '@nichts,1@\r\n' >"$scratch/message/a.add"
  chown "$user" "$scratch/message/b.lib" "$scratch/message/a.add"
}
printf '  SYMBOLTYP,x\r\n' >"$scratch/error/kaputt.lib"
chown -R "$user" "$scratch/plain" "$scratch/message" "$scratch/error"

for wm in "${managers[@]}"; do
  began=$SECONDS
  start_display
  # Started before the window manager, as a session's autostart may do.
  start "$scratch/plain"
  start_wm
  expect_frame "started before the window manager"
  stop

  for i in $(seq 10); do
    start "$scratch/plain"
    expect_frame "start $i"
    stop
  done

  start "$scratch/plain"
  expect_frame "before the drags"
  # The program's own icon, in its sizes, for every window manager to pick.
  icons="$(xprop -id "$main" _NET_WM_ICON | grep -c 'Icon (' || true)"
  [ "$icons" -ge 5 ] || fail "_NET_WM_ICON holds $icons icons, not the program's five"
  echo "ok ($wm): _NET_WM_ICON holds the program's $icons icons"
  xdotool mousemove 1200 700
  sleep 0.3
  shoot_edges reference
  drag_corner quick
  expect_frame "after a quick corner drag by +90,+70"
  shoot_edges quick
  expect_edges_as quick
  drag_corner paused
  expect_frame "after a corner drag with pauses"
  shoot_edges paused
  expect_edges_as paused

  xdotool mousemove $((485 + 150)) $((109 + 8)) click --repeat 2 --delay 80 1
  sleep 1
  expect_frame "after a maximise"

  # The help window stands beside the main window, inside the screen, and
  # goes when the main window closes.
  click 44 324 # Hilfe
  help="$(timeout 10 xdotool search --sync --onlyvisible --name 'Hilfe' | grep -v "^$main\$" | head -1 || true)"
  [ -n "$help" ] || fail "no help window"
  IFS='x+' read -r hw hh hx hy <<<"$(settled_frame "$help")"
  { [ "$hx" -ge 911 ] || [ $((hx + hw)) -le 485 ] || [ "$hy" -ge 493 ] || [ $((hy + hh)) -le 109 ]; } ||
    fail "the help window ${hw}x${hh}+${hx}+${hy} covers the main window"
  { [ "$hx" -ge 0 ] && [ "$hy" -ge 0 ] && [ $((hx + hw)) -le 1280 ] && [ $((hy + hh)) -le 800 ]; } ||
    fail "the help window ${hw}x${hh}+${hx}+${hy} leaves the screen"
  echo "ok ($wm): help window beside the main window: ${hw}x${hh}+${hx}+${hy}"
  # Laid over the main window and taken away again: the edges are repainted.
  xdotool windowmove "$help" 400 300
  sleep 0.4
  xdotool windowmove "$help" 0 0
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  xdotool mousemove 1200 700
  sleep 0.6
  expect_frame "after the help window lay over it"
  shoot_edges covered
  expect_edges_as covered
  xdotool key --window "$main" alt+b
  for _ in $(seq 30); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "Beenden with the help window open leaves the program running"
  echo "ok ($wm): Beenden ends the program with the help window open"
  stop

  # A message window, then the error display, each the first of its start.
  message_library
  start "$scratch/message"
  [ "$(windows)" = 1 ] || fail "before any box: the program has $(windows) X windows, not 1"
  click 110 52  # the library, second in the upper list
  click 110 206 # the add file, first in the lower list
  click 24 30   # type 1
  click 43 253  # Kestrin
  expect_centred_box "message window" message
  expect_frame "after the message window"
  stop

  start "$scratch/error"
  click 110 34
  click 110 206
  click 24 30
  click 43 253
  expect_centred_box "error display" error
  stop
  stop_display
  echo "ok ($wm): all figures hold in $((SECONDS - began)) s"
done
echo "all figures hold under ${managers[*]}"
