#!/usr/bin/env bash
# Runs a test program with its output in a file of its own, then shows it.
# The first window under Wine starts Wine's desktop process, which stays a
# while after the program and keeps what it was given open: ctest's pipe
# would keep ctest waiting for it, a file does not.
#   OutputApart.sh COMMAND [ARGUMENT]...
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
"$@" >"$out" 2>&1 </dev/null || status=$?
cat "$out"
exit "$status"
