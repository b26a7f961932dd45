#!/usr/bin/env bash
# How the program starts where it finds no X display: without any display it
# says so in German and ends with status 1 (2 for a wrong argument), no core
# dumped; on a Wayland desktop with Xwayland (mutter, headless) it runs on X
# and its frame is where the design puts it; with Wayland alone it runs there
# and says that the compositor places it.
#   bash tests/x11/StartUp.sh PATH/TO/kestrin32
# The Wayland part is skipped (status 77 if nothing else ran) without mutter,
# Xwayland, Qt's Wayland plugin or the X tools.
set -euo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
pids=()
compositor=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # mutter and its Xwayland are children of dbus-run-session, which does not
  # take them along: the whole group goes, and the test waits for it.
  if [ -n "$compositor" ]; then
    kill -- "-$compositor" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 -- "-$compositor" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$compositor" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
fail() { echo "FAIL: $*" >&2; exit 1; }

no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
# What the program says and returns: status, then its standard error.
for case in "1||Keine grafische Anzeige gefunden." \
  "2|--bogus|Unbekanntes Argument „--bogus“." \
  "1|-platform xcb|Keine grafische Anzeige gefunden."; do
  IFS='|' read -r want args says <<<"$case"
  status=0
  # shellcheck disable=SC2086
  (cd "$scratch" && exec "${no_display[@]}" "$program" $args) 2>"$scratch/err" >/dev/null || status=$?
  [ "$status" = "$want" ] || fail "kestrin32 $args without a display: status $status, not $want"
  grep -qF "kestrin32: $says" "$scratch/err" || fail "kestrin32 $args: $(cat "$scratch/err")"
  echo "ok: kestrin32 $args without a display: status $status, \"$says\""
done
[ -z "$(ls "$scratch")" ] || [ "$(ls "$scratch")" = err ] || fail "left behind: $(ls "$scratch")"

plugins="$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)"
for tool in mutter Xwayland dbus-run-session setsid xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "skipped the Wayland part: $tool is missing"; exit 0; }
done
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 ||
  { echo "skipped the Wayland part: Qt's Wayland plugin is missing"; exit 0; }

export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
setsid dbus-run-session mutter --wayland --headless --virtual-monitor 1280x800 >"$scratch/mutter" 2>&1 &
compositor=$!
for _ in $(seq 100); do
  grep -q "Using public X11 display" "$scratch/mutter" && [ -S "$XDG_RUNTIME_DIR/wayland-0" ] && break
  sleep 0.1
done
export WAYLAND_DISPLAY=wayland-0
export DISPLAY="$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$scratch/mutter" | head -1)"
[ -n "$DISPLAY" ] || fail "mutter started no Xwayland: $(tail -3 "$scratch/mutter")"
export XAUTHORITY="$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)"
unset QT_QPA_PLATFORM

mkdir "$scratch/plain"
(cd "$scratch/plain" && exec "$program") </dev/null >/dev/null 2>"$scratch/err" &
pids+=($!)
app=$!
main="$(timeout 30 xdotool search --sync --onlyvisible --name '^Kestrin32 Version' | head -1 || true)"
[ -n "$main" ] || fail "no window on Xwayland: $(cat "$scratch/err")"
got=""
for _ in $(seq 30); do
  eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/{print "x="$4}
    /Absolute upper-left Y/{print "y="$4} /  Width/{print "w="$2} /  Height/{print "h="$2}')"
  read -r l r t b < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  got="$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))"
  [ "$got" = "426x384+485+109" ] && break
  sleep 0.2
done
[ "$got" = "426x384+485+109" ] || fail "on a Wayland desktop through Xwayland: frame $got"
echo "ok: no platform chosen on a Wayland desktop: runs on X, frame $got"
kill "$app"

(cd "$scratch/plain" && exec env -u DISPLAY "$program") </dev/null >/dev/null 2>"$scratch/err" &
pids+=($!)
app=$!
for _ in $(seq 50); do
  grep -q "Compositor" "$scratch/err" && break
  sleep 0.1
done
grep -q "kestrin32: Ohne X-Anzeige läuft das Fenster unter Wayland; wo es steht, bestimmt dort der Compositor." "$scratch/err" ||
  fail "Wayland alone: $(cat "$scratch/err")"
sleep 1
kill -0 "$app" 2>/dev/null || fail "Wayland alone: the program ended: $(cat "$scratch/err")"
echo "ok: Wayland alone: runs there and says why the place may differ"
