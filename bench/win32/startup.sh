#!/usr/bin/env bash
# Start-up of fieldstrength.exe under wine against a bare Win32 program with
# one window and one edit box: a Release cross-build of its own
# (build-bench-win32/) with a wine prefix inside, in which the build makes
# the bare program too (bench/win32/CMakeLists.txt: the same compiler, flags
# and manifest), then bench/win32/compare.py.
# Writes compare.py's JSON; the status is compare.py's (1: the ratio missed).
#
#     bash bench/win32/startup.sh JSON [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
json="${1:?the JSON file to write}"
runs="${2:-30}"
dir="$here/build-bench-win32"
export WINEPREFIX="$dir/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver

cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" \
  -DFSF_BUILD_FORMS=OFF -DFSF_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target fieldstrength ZIVIZ_O6 bare_win32 -- -j2 >/dev/null

# Both as a user gets them: stripped, as in the zip.
out="$dir/bench-win32"
mkdir -p "$out"
i686-w64-mingw32-strip -o "$out/fieldstrength.exe" "$dir/bin/fieldstrength.exe"
i686-w64-mingw32-strip -o "$out/bare_win32.exe" "$dir/bench/win32/bare_win32.exe"
cp "$dir/bin/ZIVIZ_O6.dll" "$out/"

if [ ! -e "$WINEPREFIX/.fsf-ready" ]; then
  (unset DISPLAY WAYLAND_DISPLAY
   "$wine" wineboot -i >/dev/null 2>&1
   "$wineserver" -w)
  touch "$WINEPREFIX/.fsf-ready"
fi
/usr/bin/python3 "$here/bench/win32/compare.py" "$out/fieldstrength.exe" "$out/bare_win32.exe" \
  --wine-prefix "$WINEPREFIX" --runs "$runs" --json "$json"
