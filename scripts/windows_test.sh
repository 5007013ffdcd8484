#!/usr/bin/env bash
# The Windows build: cross-builds the toolkit-free layers, the stand-in
# ZIVIZ_O6.dll, the batch program and their tests as 32-bit Windows programs
# with MinGW-w64 and runs them under wine, headless, in a wine prefix of the
# build's own. Then checks that the stand-in exports its entry undecorated
# and that the batch program gives under wine the CSV that the Linux build
# gives for the same cases.
#
#   bash scripts/windows_test.sh [build directory, default build-win32]
#
# scripts/test.sh calls it; quick when everything is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-win32}"
jobs="${JOBS:-2}"
started=$SECONDS
step_started=$SECONDS
step() {
  echo "   ($((SECONDS - step_started)) s)"
  step_started=$SECONDS
  echo "== Windows: $*"
}

bash "$here/scripts/setup.sh"
mkdir -p "$build"

# Wine: 32-bit, quiet, no display, no downloads of its .NET and HTML parts.
export WINEPREFIX="$build/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver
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
# One server for all the test programs, gone 30 s after the last of them.
# The first program of a server starts wine's own background processes,
# which would hold on to the output of whatever started them: a first run
# with its output elsewhere keeps them away from the tests' output.
"$wineserver" -p30
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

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
cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" \
  -DFSF_BUILD_FORMS=OFF -DGTest_DIR="$gtest/install/lib/cmake/GTest" >/dev/null
cmake --build "$build" -- -j"$jobs"

step "tests under wine"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300

step "exports of the stand-in"
dll="$build/bin/ZIVIZ_O6.dll"
i686-w64-mingw32-objdump -f "$dll" | grep -q "file format pei-i386" ||
  { echo "$dll is not a 32-bit Windows library"; exit 1; }
exports="$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')"
echo "$exports"
for name in 'ZIVIZ_O6' 'ZIVIZ_O6@196'; do
  grep -Eq "[[:space:]]${name}\$" <<<"$exports" || { echo "ZIVIZ_O6.dll does not export $name"; exit 1; }
done

step "done in $((SECONDS - started)) s"
