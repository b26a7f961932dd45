#!/usr/bin/env bash
# Builds the Debian package kestrin32 from a clean copy of the tree into dist/
# and checks it: lintian (no error, no warning), the AppStream data, the
# desktop entry and both manual pages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/deps.sh"
tools=(debhelper dpkg-dev lintian appstream desktop-file-utils mandoc)
missing=()
for p in "${tools[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
work="$(mktemp -d)"
# Some tests run the programs as another user, who must reach them.
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
# The files of the project, none of its build directories.
src="$work/kestrin32-$version"
mkdir -p "$src"
(cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$src")

echo "== dpkg-buildpackage"
(cd "$src" && dpkg-buildpackage -us -uc -b -j"$(nproc)" >"$work/build.log" 2>&1) || {
  tail -n 60 "$work/build.log"
  exit 1
}
mkdir -p "$root/dist"
deb="$root/dist/kestrin32_${version}_$(dpkg --print-architecture).deb"
cp "$work"/kestrin32_"${version}"_*.deb "$root/dist/"

echo "== lintian"
lintian --fail-on error,warning --info "$deb"

echo "== AppStream, desktop entry, manual pages"
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
appstreamcli validate --pedantic --no-net --explain \
  "$unpacked"/usr/share/metainfo/org.example.kestrin32.metainfo.xml
desktop-file-validate "$unpacked"/usr/share/applications/org.example.kestrin32.desktop
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  out="$(zcat "$page" | mandoc -Tlint -W warning 2>&1 || true)"
  [ -z "$out" ] || { echo "$out"; exit 1; }
done
echo "built $deb"
