#!/usr/bin/env bash
# Builds the Debian package kestrin32 from a clean copy of the tree into dist/
# and checks it: lintian (no error, no warning), the AppStream data, the
# desktop entry and both manual pages.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/deps.sh"
bash "$root/tools/install-missing.sh" debhelper dpkg-dev lintian appstream desktop-file-utils \
  mandoc autopkgtest reprotest faketime xvfb xauth xdotool xclip man-db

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
lintian --pedantic --display-info --fail-on error,warning,info --info "$deb"

echo "== AppStream, desktop entry, manual pages"
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
appstreamcli validate --pedantic --no-net --explain \
  "$unpacked"/usr/share/metainfo/org.example.kestrin32.metainfo.xml
desktop-file-validate "$unpacked"/usr/share/applications/org.example.kestrin32.desktop
# Any message of mandoc fails, style hints included. It counts a non-ASCII
# letter as the 8 bytes of its escape, so a German text line with umlauts
# must stay well under 80 characters.
for name in kestrin32 kestrin32-merge; do
  page="$unpacked/usr/share/man/man1/$name.1.gz"
  [ -f "$page" ] || { echo "$name.1.gz is missing from the package" >&2; exit 1; }
  out="$(mandoc -Tlint "$page" 2>&1)" && [ -z "$out" ] || { echo "$out" >&2; exit 1; }
done
echo "built $deb"

# The tests of debian/tests, run by autopkgtest on this machine: it installs
# the package and what the tests need, and runs them against /usr/bin.
echo "== autopkgtest"
started=$SECONDS
pristine="$work/pristine/kestrin32-$version"
mkdir -p "$pristine"
(cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$pristine")
installed_before=0
dpkg -s kestrin32 >/dev/null 2>&1 && installed_before=1
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# autopkgtest keeps an installed kestrin32 of the same version, which may be
# another build: the tests are to meet this one.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb" >/dev/null
(cd "$pristine" && $sudo autopkgtest "$deb" -- null) >"$work/autopkgtest.log" 2>&1 || {
  cat "$work/autopkgtest.log"
  exit 1
}
awk '/@@@@ summary$/ {on = 1; next} on && /^autopkgtest / {exit} on' "$work/autopkgtest.log"
# A machine that had no kestrin32 gets none left behind.
((installed_before)) || DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq kestrin32 >/dev/null
echo "autopkgtest: $((SECONDS - started)) s"

# Two builds of the pristine tree under different environments, build paths,
# times, locales, time zones, umasks and numbers of CPUs must give the same
# bytes. The kernel, host name and user cannot be varied on a CI machine, and
# file order needs a FUSE file system. Built under nocheck: the tests are not
# in the package, and they are most of the compiling.
echo "== reprotest"
started=$SECONDS
status=0
(cd "$pristine" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" DEB_BUILD_PROFILES=nocheck \
  reprotest --min-cpus=1 --vary=-kernel,-domain_host,-user_group,-fileordering . '../*.deb' -- null) \
  >"$root/dist/reprotest.log" 2>&1 || status=$?
if ((status)) || ! grep -q "^Reproduction successful" "$root/dist/reprotest.log"; then
  tail -n 80 "$root/dist/reprotest.log"
  echo "reprotest: exit $status; the whole log: dist/reprotest.log"
  exit 1
fi
echo "reprotest: no differences, $((SECONDS - started)) s"
