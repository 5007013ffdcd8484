#!/usr/bin/env bash
# The windowed Windows program as a user gets it and meets it, from a
# Windows build that scripts/windows_test.sh has made: checks that
# fieldstrength.exe is a 32-bit GUI program that imports system DLLs only,
# packs the zip for Windows users (fieldstrength-windows.zip in the build
# directory, made by CPack), and drives the program unpacked from that zip
# under wine in a private X server, as a user would (tests/forms/win32/e2e).
#
#   bash scripts/windows_gui_test.sh BUILD [--pictures]
#
# --pictures takes, instead of the journeys, a picture of each of the seven
# forms under wine into docs/win32_*.png. WINDOW_REPEAT (default 1) runs the
# journeys that many times, each run required to pass, to catch a step that
# holds only with the right timing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?the Windows build directory}" && pwd)"
pictures="${2:-}"
repeat="${WINDOW_REPEAT:-1}"
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || { echo "WINDOW_REPEAT must be a whole number from 1: $repeat"; exit 1; }
# The journeys wait for what they need, each wait bounded on its own; the
# whole run of them is bounded only so that a fault cannot hang the build.
journeys_limit=1800
bin="$build/bin"
python=/usr/bin/python3 # Debian's, with python3-xlib
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver

echo "== Windows: fieldstrength.exe is a 32-bit GUI program importing system DLLs only"
exe="$bin/fieldstrength.exe"
[ -f "$exe" ] || { echo "$exe is missing"; exit 1; }
dump="$(i686-w64-mingw32-objdump -p "$exe")"
grep -q "file format pei-i386" <<<"$dump" ||
  { echo "$exe is not a 32-bit Windows program"; exit 1; }
grep -Eq "^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)" <<<"$dump" ||
  { echo "$exe is not a GUI program:"; grep "^Subsystem" <<<"$dump"; exit 1; }
imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")"
[ -n "$imports" ] || { echo "$exe imports nothing?"; exit 1; }
# What every Windows has; the compiler's own run-time (libstdc++, libgcc,
# libwinpthread) must be linked in, not beside the program.
system='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|shlwapi|ole32|oleaut32'
system+='|uxtheme|msvcrt|ntdll|version|imm32|winmm|ws2_32)\.dll$'
while read -r dll; do
  grep -Eqi "$system" <<<"$dll" || { echo "$exe imports $dll, which is no system DLL"; exit 1; }
done <<<"$imports"
echo "imports:" $imports

echo "== Windows: the program's icon and version in both programs, the version in the library"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "No project version in $build/CMakeCache.txt"; exit 1; }
for name in fieldstrength.exe fieldstrength-batch.exe ZIVIZ_O6.dll; do
  resources="$(wrestool -l "$bin/$name")"
  strings="$(wrestool -x --raw --type=16 "$bin/$name" | strings -el | paste -sd'|')"
  for want in "FileVersion|$version.0" "ProductVersion|$version" "OriginalFilename|$name" \
              "CompanyName|The fieldstrength developers" "LegalCopyright|Copyright"; do
    grep -qF "$want" <<<"$strings" || { echo "$name: no $want in its version information: $strings"; exit 1; }
  done
  if [ "$name" != ZIVIZ_O6.dll ]; then
    # The icon group 1, which the forms' window class loads, with all seven sizes.
    grep -q -- '--type=14 --name=1 ' <<<"$resources" || { echo "$name has no icon group 1"; exit 1; }
    [ "$(grep -c -- '--type=3 ' <<<"$resources")" -eq 7 ] ||
      { echo "$name lacks icon sizes:"; echo "$resources"; exit 1; }
  fi
  echo "$name: version $version, $(grep -c -- '--type=3 ' <<<"$resources") icon images"
done
wrestool -x --raw --type=24 "$exe" | grep -q "name=\"fieldstrength\" version=\"$version.0\"" ||
  { echo "The manifest of $exe does not name version $version.0"; exit 1; }

echo "== Windows: the zip for Windows users, by CPack"
zip="$build/fieldstrength-windows.zip"
# CPack names the zip after its one folder, fieldstrength/ (cmake/install.cmake).
rm -f "$build/fieldstrength.zip"
(cd "$build" && cpack -G ZIP >/dev/null)
mv "$build/fieldstrength.zip" "$zip"
unpacked="$build/win32-zip"
rm -rf "$unpacked"
python3 -m zipfile -e "$zip" "$unpacked"
python3 -m zipfile -l "$zip"
# Both programs, the texts and a PATH.DAT example in the one folder; the
# stand-in and its sample line in a folder of their own, so that a library
# of the user's own put beside the programs comes first.
names="$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")"
grep -qx "fieldstrength/ZIVIZ_O6.dll" <<<"$names" && { echo "The zip has the stand-in beside the programs"; exit 1; }
for want in fieldstrength.exe fieldstrength-batch.exe stand-in/ZIVIZ_O6.dll README-Windows.txt LICENSE.txt \
            PATH.DAT.example stand-in/data/border/border.xyz; do
  grep -qx "fieldstrength/$want" <<<"$names" || { echo "The zip lacks fieldstrength/$want"; exit 1; }
done

# A wine prefix of the journeys' own, so that ending its server ends nothing
# else; made without a display, as the build's own. There is no window
# manager on the private X server: wine frames and places its windows itself
# and gives the keyboard to the window it activates, as Windows does.
prefix="$build/wine-prefix-gui"
trap 'WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true' EXIT
if [ ! -e "$prefix/.fsf-ready" ]; then
  echo "== Windows: wine prefix for the windowed program"
  (unset DISPLAY WAYLAND_DISPLAY
   export WINEPREFIX="$prefix"
   "$wine" wineboot -i
   "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
     /v Debugger /t REG_SZ /d false /f >/dev/null
   "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
   "$wineserver" -w)
  touch "$prefix/.fsf-ready"
fi

echo "== Windows: the zip's batch program calculates a case"
work="$(mktemp -d /tmp/fsf-win-zip.XXXXXX)"
trap 'WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$here/tests/batch/cases/01_p0_defaults.txt" "$work/case.txt"
(cd "$work" && WINEPREFIX="$prefix" DISPLAY="" \
  "$wine" "$unpacked/fieldstrength/fieldstrength-batch.exe" --data-dir . -j1 -o out.csv case.txt \
  2>/dev/null) ||
  { echo "The zip's batch program failed"; exit 1; }
grep -q '^case.txt,ok,' "$work/out.csv" ||
  { echo "The zip's batch program gave:"; cat "$work/out.csv"; exit 1; }

echo "== Windows: fieldstrength.exe reads its command line before any window"
# Without a display: --version prints and ends, a library that is no file
# is refused with status 2; both through the output the program was given.
zip_program="$unpacked/fieldstrength/fieldstrength.exe"
said="$(cd "$work" && WINEPREFIX="$prefix" DISPLAY="" "$wine" "$zip_program" --version 2>&1 | tr -d '\r')"
[ "$said" = "fieldstrength $version" ] || { echo "fieldstrength.exe --version said: $said"; exit 1; }
status=0
said="$(cd "$work" && WINEPREFIX="$prefix" DISPLAY="" "$wine" "$zip_program" --library none.dll 2>&1 >/dev/null | tr -d '\r')" ||
  status=$?
[ "$status" -eq 2 ] && [ "$(head -1 <<<"$said")" = "fieldstrength: the library none.dll is not a file" ] ||
  { echo "fieldstrength.exe --library none.dll: status $status, said: $said"; exit 1; }
echo "   --version printed, a library that is no file refused"

if [ "$pictures" = "--pictures" ]; then
  echo "== Windows: pictures of the seven forms under wine"
  slow="$build/win32-slow-library"
  mkdir -p "$slow"
  i686-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -shared -static -I"$here/include" \
    "$here/tests/forms/win32/e2e/slow_library.cpp" -Wl,--add-stdcall-alias -o "$slow/ZIVIZ_O6.dll"
  timeout "$journeys_limit" "$python" "$here/tests/forms/win32/e2e/win32_e2e_test.py" "$unpacked/fieldstrength" \
    "$build/win32-e2e-artifacts" --wine-prefix "$prefix" --pictures "$here/docs" \
    --slow-library "$slow/ZIVIZ_O6.dll" --border-data "$here/engine/data/border/border.xyz"
  exit
fi

echo "== Windows: fieldstrength.exe under wine, driven as a user"
linux_batch="${FSF_LINUX_BUILD:-$build/linux-reference}/bin/fieldstrength-batch"
[ -x "$linux_batch" ] ||
  { echo "$linux_batch is missing (scripts/windows_test.sh builds it)"; exit 1; }
for run in $(seq "$repeat"); do
  # Each run's screenshots of its own, the last run's in the usual place.
  artifacts="$build/win32-e2e-artifacts"
  [ "$run" -eq "$repeat" ] || artifacts+="-run$run"
  started=$SECONDS
  status=0
  timeout "$journeys_limit" "$python" "$here/tests/forms/win32/e2e/win32_e2e_test.py" "$unpacked/fieldstrength" \
    "$artifacts" --wine-prefix "$prefix" --linux-batch "$linux_batch" || status=$?
  [ "$status" -eq 0 ] || { echo "The journeys failed in run $run of $repeat (status $status)"; exit 1; }
  [ "$repeat" -eq 1 ] || echo "   journeys, run $run of $repeat: $((SECONDS - started)) s"
  [ "$run" -eq "$repeat" ] || rm -rf "$artifacts"
done
