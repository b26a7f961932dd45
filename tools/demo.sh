#!/usr/bin/env bash
# Builds the batch front and runs it on the shipped example in a scratch copy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
scratch="$root/scratch"
rm -rf "$scratch" && mkdir -p "$scratch" && cp "$root"/examples/* "$scratch"/
cd "$scratch"
echo "== Bibliothek vorher (scratch/Beispiel.lib):"; cat -v Beispiel.lib
echo "== Zusatzdatei (scratch/Beispiel.add):"; cat -v Beispiel.add
echo "== kestrin32-merge --type 3 Beispiel.lib Beispiel.add"
status=0
"$build/cli/kestrin32-merge" --type 3 Beispiel.lib Beispiel.add || status=$?
echo "== Rückgabewert $status; Bibliothek nachher:"; cat -v Beispiel.lib
