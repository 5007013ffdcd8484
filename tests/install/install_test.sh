#!/usr/bin/env bash
# The .deb as a user gets it: made by CPack from a build (default build/),
# checked by lintian (informational tags too), installed on this machine,
# its files and validators looked at, the installed batch program and the
# installed program run by a user other than root, first with the stand-in
# and then with that user's own library in the user's data directory (the
# windowed one through journeys in a private X server, installed_journey.py),
# and the package removed again, leaving nothing of it behind. Needs root,
# as CI has; called by scripts/test.sh.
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
lintian -I --allow-root --fail-on error,warning,info "$deb"

# Whatever happens, the package goes again.
finish() { dpkg --purge fieldstrength >/dev/null 2>&1 || true; }
trap finish EXIT
finish
echo "== Install: dpkg -i"
dpkg -i "$deb" >/dev/null
folder=/usr/lib/fieldstrength
stand_in="$folder/stand-in/libZIVIZ_O6.so"
for f in /usr/bin/fieldstrength /usr/bin/fieldstrength-batch "$stand_in" \
         "$folder/stand-in/data/border/border.xyz" "$folder/stand-in/PATH.DAT" \
         /usr/share/doc/fieldstrength/README.md /usr/share/doc/fieldstrength/docs/batch.md \
         /usr/share/man/man1/fieldstrength-batch.1.gz /usr/share/man/man1/fieldstrength-batch-merge.1.gz \
         /usr/share/man/man1/fieldstrength-batch-make.1.gz \
         /usr/share/icons/hicolor/256x256/apps/fieldstrength.png; do
  [ -e "$f" ] || { echo "$f is not installed"; exit 1; }
done
# Nothing beside the programs that would come before a library of the user's.
[ ! -e "$folder/libZIVIZ_O6.so" ] || { echo "The stand-in lies beside the programs"; exit 1; }
desktop-file-validate /usr/share/applications/fieldstrength.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.fieldstrength.fieldstrength.metainfo.xml
# Its first line; the copyright and the licence follow.
version="$(/usr/bin/fieldstrength-batch --version | head -n 1)"
echo "   $version"
[ "$version" = "fieldstrength-batch $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  { echo "The installed batch program says: $version"; exit 1; }

echo "== Install: the installed batch program, run by a user other than root"
work="$(mktemp -d /tmp/fsf-install.XXXXXX)"
trap 'finish; rm -rf "$work"' EXIT
mkdir -p "$work/home"
cp "$here/tests/batch/cases/05_l1_border_line.txt" "$work/case.txt"
chown -R 65534:65534 "$work"
as_user() { (cd "$work" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" \
              setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"); }
# The stand-in and the PATH.DAT of its sample data: the sample line is
# reached without a message, and the summary says that the stand-in ran.
as_user /usr/bin/fieldstrength-batch -j1 -o out.csv case.txt 2>"$work/err.txt"
grep -q '^case.txt,ok,,-1,0,0,' "$work/out.csv" || { echo "The batch gave:"; cat "$work/out.csv"; exit 1; }
grep -q "; library: the stand-in ($stand_in)\$" "$work/err.txt" ||
  { echo "The batch's summary names no stand-in:"; cat "$work/err.txt"; exit 1; }
! grep -q "Drive 'C' is used" "$work/err.txt" || { echo "A message about the data:"; cat "$work/err.txt"; exit 1; }
# The user's own library, brought without a PATH.DAT: loaded from the
# user's data directory, named by the report, and the data's message shown.
users="$work/home/.local/share/fieldstrength"
mkdir -p "$users"
cp "$stand_in" "$users/libZIVIZ_O6.so"
chown -R 65534:65534 "$work/home"
as_user /usr/bin/fieldstrength-batch -j1 -o mine.csv --report mine.html case.txt 2>"$work/err.txt" || true
grep -q "Error opening DRIVE.DAT or PATH.DAT. Drive 'C' is used." "$work/err.txt" ||
  { echo "No message about the data:"; cat "$work/err.txt"; exit 1; }
! grep -q "the stand-in" "$work/err.txt" || { echo "The stand-in ran:"; cat "$work/err.txt"; exit 1; }
grep -q "$users/libZIVIZ_O6.so" "$work/mine.html" ||
  { echo "The report names another library than the user's"; exit 1; }
rm -rf "$work/home"
mkdir -p "$work/home" && chown 65534:65534 "$work/home"
echo "   the stand-in with its sample data; the user's own library from the data directory"

echo "== Install: the installed program, run by a user other than root"
# Only a hang reaches this bound; each step of the journey waits for its own window.
timeout 900 /usr/bin/python3 "$here/tests/install/installed_journey.py" /usr "$artifacts"

echo "== Install: dpkg --purge"
dpkg --purge fieldstrength >/dev/null
left="$( (ls -d /usr/lib/fieldstrength /usr/bin/fieldstrength /usr/bin/fieldstrength-batch \
            /usr/share/applications/fieldstrength.desktop /usr/share/doc/fieldstrength 2>/dev/null) || true)"
[ -z "$left" ] || { echo "Left behind by the package: $left"; exit 1; }
echo "   nothing of the package left"
