#!/usr/bin/env bash
# The .deb as a user gets it: made by CPack from a build (default build/),
# checked by lintian, installed on this machine, its files and validators
# looked at, the installed program run by a user other than root through a
# journey in a private X server (installed_journey.py), and the package
# removed again, leaving nothing of it behind. Needs root, as CI has; called
# by scripts/test.sh.
#
#   bash tests/install/install_test.sh [BUILD]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "The install test installs a package and needs root; not run."
  exit 1
fi
artifacts="$build/install-artifacts"
mkdir -p "$artifacts"

echo "== Install: the package"
rm -f "$build"/fieldstrength_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/fieldstrength_*.deb)"
dpkg-deb -I "$deb" | sed -n 's/^ \(Package\|Version\|Depends\): /   \1: /p'
echo "== Install: lintian"
lintian --allow-root --fail-on error,warning "$deb"

# Whatever happens, the package goes again.
finish() { dpkg --purge fieldstrength >/dev/null 2>&1 || true; }
trap finish EXIT
finish
echo "== Install: dpkg -i"
dpkg -i "$deb" >/dev/null
for f in /usr/bin/fieldstrength /usr/bin/fieldstrength-batch /usr/lib/fieldstrength/libZIVIZ_O6.so \
         /usr/lib/fieldstrength/data/border/border.xyz /usr/lib/fieldstrength/PATH.DAT.example \
         /usr/share/man/man1/fieldstrength-batch.1.gz /usr/share/man/man1/fieldstrength-batch-merge.1.gz \
         /usr/share/man/man1/fieldstrength-batch-make.1.gz \
         /usr/share/icons/hicolor/256x256/apps/fieldstrength.png; do
  [ -e "$f" ] || { echo "$f is not installed"; exit 1; }
done
desktop-file-validate /usr/share/applications/fieldstrength.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.fieldstrength.fieldstrength.metainfo.xml
# Its first line; the copyright and the licence follow.
version="$(/usr/bin/fieldstrength-batch --version | head -n 1)"
echo "   $version"
[ "$version" = "fieldstrength-batch $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  { echo "The installed batch program says: $version"; exit 1; }

echo "== Install: the installed batch program calculates the sample line from its PATH.DAT example"
work="$(mktemp -d /tmp/fsf-install.XXXXXX)"
trap 'finish; rm -rf "$work"' EXIT
cp "$here/tests/windows/batch_cases/05_l1_border_line.txt" "$work/case.txt"
(cd "$work" && /usr/bin/fieldstrength-batch --path-file /usr/lib/fieldstrength/PATH.DAT.example \
   -j1 -q -o out.csv case.txt)
grep -q '^case.txt,ok,,-1,0,0,' "$work/out.csv" || { echo "The batch gave:"; cat "$work/out.csv"; exit 1; }

echo "== Install: the installed program, run by a user other than root"
# Only a hang reaches this bound; each step of the journey waits for its own window.
timeout 900 /usr/bin/python3 "$here/tests/install/installed_journey.py" /usr "$artifacts"

echo "== Install: dpkg --purge"
dpkg --purge fieldstrength >/dev/null
left="$( (ls -d /usr/lib/fieldstrength /usr/bin/fieldstrength /usr/bin/fieldstrength-batch \
            /usr/share/applications/fieldstrength.desktop /usr/share/doc/fieldstrength 2>/dev/null) || true)"
[ -z "$left" ] || { echo "Left behind by the package: $left"; exit 1; }
echo "   nothing of the package left"
