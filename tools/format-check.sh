#!/usr/bin/env bash
# Checks that every tracked C++ file is as clang-format writes it with the
# repo's .clang-format; names the files that are not and changes nothing.
# To mend them: clang-format -i FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
command -v clang-format >/dev/null || bash tools/install-missing.sh clang-format
sources() {
  # Outside a git checkout (an unpacked copy of the tree), every file there is.
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find . \( -path './build*' -o -path ./scratch \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}
if ! sources | xargs -0 clang-format --dry-run --Werror; then
  echo "format-check: clang-format -i the files named above" >&2
  exit 1
fi
