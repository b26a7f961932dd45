#!/usr/bin/env bash
# Builds the program and starts the window in the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
Kein Bildschirm gefunden: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt.
Starten Sie den Befehl in einer grafischen Sitzung oder auf einem Rechner
ohne Bildschirm in einem virtuellen X-Server:
    sudo apt-get install -y xvfb && xvfb-run -a bash tools/start.sh
Ohne Bildschirm arbeitet kestrin32-merge; ein Lauf am Beispiel: bash tools/demo.sh
TEXT
  exit 1
fi
exec "$build/ui/kestrin32"
