#!/usr/bin/env bash
# The Windows build: cross-builds the toolkit-free layers, the windowed
# program fieldstrength.exe with its forms of the platform's own controls,
# the stand-in ZIVIZ_O6.dll, the batch program and their tests as 32-bit
# Windows programs with MinGW-w64 and runs them under wine, in a wine prefix
# of the build's own and on a private X server. Then checks that the stand-in
# exports its entry undecorated and that the batch program gives under wine
# the CSV that the Linux build gives for the same cases.
#
#   bash scripts/windows_test.sh [build directory, default build-win32]
#
# The build is the preset "windows", the Linux batch program to compare with
# the preset "batch-only" in the build's linux-reference/; JOBS sets the
# parallel jobs (default: every core). WINDOW_REPEAT (default 3) is how many
# times the tests that drive windows run, each time required to pass: the
# tests of the ctest label "window" (the forms and their menus) and the
# journeys of the windowed program (scripts/windows_gui_test.sh); a step that
# holds only with the right timing fails one of them sooner or later.
# WINDOW_REPEAT=20 makes a stress run of them.
# scripts/test.sh calls it; quick when everything is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-win32}"
jobs="${JOBS:-$(nproc)}"
window_repeat="${WINDOW_REPEAT:-3}"
[[ "$window_repeat" =~ ^[1-9][0-9]*$ ]] ||
  { echo "WINDOW_REPEAT must be a whole number from 1: $window_repeat"; exit 1; }
# Each step's time, shown at the end.
started=$SECONDS
step_name="set-up"
step_started=$SECONDS
timings=""
step() {
  timings+="   $step_name: $((SECONDS - step_started)) s"$'\n'
  step_name="$*"
  step_started=$SECONDS
  echo "== Windows: $*"
}

bash "$here/scripts/setup.sh"
mkdir -p "$build"
# Absolute, since wine takes only an absolute prefix.
build="$(cd "$build" && pwd)"

# Wine: 32-bit, quiet, no downloads of its .NET and HTML parts, on a private
# X server of its own: wine 8 needs a display to create a window and waits
# for ever without one, and the user's own display is left alone.
export WINEPREFIX="$build/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver

# Whatever happens, the wine server, the X server and the scratch
# directories go at the end.
xvfb_pid=""
scratch=()
finish() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [ "${#scratch[@]}" -gt 0 ]; then rm -rf "${scratch[@]}"; fi
}
trap finish EXIT

step "private X server"
display_file="$(mktemp /tmp/fsf-win-display.XXXXXX)"
scratch+=("$display_file")
# shellcheck source=scripts/private_display.sh
. "$here/scripts/private_display.sh"
start_private_display "$display_file"
echo "wine's display: $DISPLAY"
prefix_ready="$WINEPREFIX/.fsf-ready"
step "wine prefix"
if [ ! -e "$prefix_ready" ]; then
  "$wine" wineboot -i
  # A crashing program ends at once instead of waiting in the debugger, as
  # the tests of a crashing library expect.
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d false /f >/dev/null
  "$wineserver" -w
  touch "$prefix_ready"
fi
# The test of the forms runs in a desktop window of wine's own: without a
# window manager on the private display, wine waits a second for each
# window shown or hidden, which a user's desktop answers at once.
desktop_ready="$WINEPREFIX/.fsf-forms-desktop"
if [ ! -e "$desktop_ready" ]; then
  "$wine" reg add 'HKCU\Software\Wine\AppDefaults\win32_forms_tests.exe\Explorer' \
    /v Desktop /t REG_SZ /d fsf-forms /f >/dev/null
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' \
    /v fsf-forms /t REG_SZ /d 1280x1024 /f >/dev/null
  "$wineserver" -w
  touch "$desktop_ready"
fi

# GoogleTest of the target, from Debian's sources of libgtest-dev.
gtest="$build/googletest"
step "GoogleTest for the target"
if [ ! -e "$gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
  cmake --build "$gtest/build" -- -j"$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi

step "build"
(cd "$here" && cmake --preset windows -B "$build" -DGTest_DIR="$gtest/install/lib/cmake/GTest" >/dev/null)
cmake --build "$build" -- -j"$jobs"

step "Linux build of the batch program, to compare with"
# FSF_LINUX_BUILD names a Linux build that has them already (the test
# command's own); otherwise they are built here.
reference="${FSF_LINUX_BUILD:-$build/linux-reference}"
if [ -z "${FSF_LINUX_BUILD:-}" ]; then
  (cd "$here" && cmake --preset batch-only -B "$reference" >/dev/null)
fi
cmake --build "$reference" --target fieldstrength-batch ZIVIZ_O6 -- -j"$jobs" >/dev/null
# The journeys compare with it as well.
export FSF_LINUX_BUILD="$reference"

step "tests under wine"
# One server for all the test programs, gone 30 s after the last of them
# (or the one still there from a run before). The first program of a server
# starts wine's own background processes, which would hold on to the output
# of whatever started them: a first run with its output elsewhere keeps them
# away from the tests' output.
"$wineserver" -p30 2>/dev/null || true
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
# At most four test programs at once: the one wine server of the prefix
# serves them all, and more at once only wait for it, closer to their time
# limits on a loaded machine.
wine_jobs=$((jobs < 4 ? jobs : 4))
ctest --test-dir "$build" --output-on-failure -j"$wine_jobs" --timeout 300 -LE window
step "tests that drive windows under wine, each up to $window_repeat times"
# One desktop for all of them, one test at a time (their resource lock);
# --repeat until-fail stops at a test's first failure, and ctest then fails.
ctest --test-dir "$build" --output-on-failure -j"$wine_jobs" --timeout 300 -L window \
  --repeat until-fail:"$window_repeat"

step "exports of the stand-in"
dll="$build/bin/ZIVIZ_O6.dll"
i686-w64-mingw32-objdump -f "$dll" | grep -q "file format pei-i386" ||
  { echo "$dll is not a 32-bit Windows library"; exit 1; }
exports="$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')"
echo "$exports"
for name in 'ZIVIZ_O6' 'ZIVIZ_O6@196'; do
  grep -Eq "[[:space:]]${name}\$" <<<"$exports" || { echo "ZIVIZ_O6.dll does not export $name"; exit 1; }
done

step "batch program under wine against the Linux build"
# A short directory, since the data-directory fields hold 63 characters, and
# without blanks, which PATH.DAT drops. Both builds read its border line
# through the same PATH.DAT: the Linux stand-in drops the drive, and wine's
# drive Z: is the root of the Linux file system.
work="$(mktemp -d /tmp/fsf-win-csv.XXXXXX)"
scratch+=("$work")
cp -r "$here/tests/batch/cases" "$work/cases"
mkdir "$work/border"
cp "$here/engine/data/border/border.xyz" "$work/border/"
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
printf 'TOPO=%s\r\nBORDER=%s\r\nMORPHO=%s\r\n' "$(windows_path "$work/topo")" \
  "$(windows_path "$work/border")" "$(windows_path "$work/morpho")" >"$work/PATH.DAT"
# The directory given as a bare "cases": both builds name each case
# "cases/<file>", with the one separator of the case names on every system.
# One case is no saved input and fails in both: exit status 1.
status=0
(cd "$work" && "$reference/bin/fieldstrength-batch" --path-file PATH.DAT -j"$jobs" -o linux.csv cases \
  2>linux.err) || status=$?
[ "$status" -eq 1 ] || { echo "Linux batch: exit status $status"; cat "$work/linux.err"; exit 1; }
status=0
(cd "$work" && "$wine" "$build/bin/fieldstrength-batch.exe" --path-file PATH.DAT -j"$jobs" \
  -o windows.csv cases 2>windows.err) || status=$?
[ "$status" -eq 1 ] || { echo "Windows batch: exit status $status"; cat "$work/windows.err"; exit 1; }
rows=$(($(wc -l <"$work/linux.csv") - 1))
# Two runs that failed alike would also agree: the cases must have calculated,
# the line cases with the border line found.
[ "$(grep -c '^cases/[^,]*,ok,' "$work/linux.csv")" -eq 10 ] &&
  grep -q '^cases/05_l1_border_line.txt,ok,,-1,0,0,' "$work/linux.csv" ||
  { echo "The Linux run did not calculate its cases:"; cat "$work/linux.csv"; exit 1; }
if ! tr -d '\r' <"$work/windows.csv" | cmp -s - "$work/linux.csv"; then
  echo "The CSV of the Windows build differs from the Linux build's:"
  tr -d '\r' <"$work/windows.csv" | diff "$work/linux.csv" - || true
  exit 1
fi
if cmp -s "$work/windows.csv" "$work/linux.csv"; then
  echo "the same CSV from both builds, $rows cases, byte for byte"
else
  echo "the same CSV from both builds, $rows cases, byte for byte apart from line ends"
fi
# The fresh mode of Windows (the library loaded afresh per case) and a
# process per case give the same file.
status=0
(cd "$work" && "$wine" "$build/bin/fieldstrength-batch.exe" --path-file PATH.DAT -j"$jobs" \
  --isolation process -o windows-process.csv cases/ 2>/dev/null) || status=$?
[ "$status" -eq 1 ] || { echo "Windows batch with a process per case: exit status $status"; exit 1; }
cmp -s "$work/windows.csv" "$work/windows-process.csv" ||
  { echo "The Windows build's CSV differs between --isolation reload and process"; exit 1; }
# And the Windows build, comparing with the Linux run, finds nothing that differs.
(cd "$work" && "$wine" "$build/bin/fieldstrength-batch.exe" --path-file PATH.DAT -j"$jobs" \
  --compare linux.csv cases/ 2>/dev/null) ||
  { echo "The Windows build's comparison with the Linux run reports differences"; exit 1; }

step "the windowed program as a user meets it, its journeys $window_repeat times"
WINDOW_REPEAT="$window_repeat" bash "$here/scripts/windows_gui_test.sh" "$build"
step "the installer, installed, run and uninstalled"; bash "$here/scripts/windows_installer_test.sh" "$build"
step "done"
printf '%s' "$timings"
echo "   all: $((SECONDS - started)) s"
