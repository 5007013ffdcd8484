#!/usr/bin/env bash
# The Windows installer as a user gets it, from a Windows build that
# scripts/windows_test.sh has made: made by CPack with NSIS
# (fieldstrength-<version>-setup.exe in the build directory), run silently
# (/S) under wine in a fresh wine prefix of its own, as a user without
# administrator rights would: installed into the user's own programs folder
# with the zip's files, a Start-menu shortcut and an uninstaller; the
# installed program started once through a journey (tests/win32_e2e, run in
# place); then uninstalled silently, leaving nothing but the user's
# Last_input.txt.
#
#   bash scripts/windows_installer_test.sh BUILD
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?the Windows build directory}" && pwd)"
python=/usr/bin/python3 # Debian's, with python3-xlib
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver
prefix="$build/wine-prefix-installer"
export WINEPREFIX="$prefix"

xvfb_pid=""
finish() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap finish EXIT

echo "== Windows installer: made by CPack"
rm -f "$build"/fieldstrength-*-setup.exe
(cd "$build" && cpack -G NSIS >/dev/null)
setup="$(ls "$build"/fieldstrength-*-setup.exe)"
echo "   $(basename "$setup"), $(stat -c %s "$setup") bytes"

echo "== Windows installer: a fresh wine prefix"
"$wineserver" -k 2>/dev/null || true
rm -rf "$prefix"
(unset DISPLAY WAYLAND_DISPLAY
 "$wine" wineboot -i >/dev/null 2>&1
 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
   /v Debugger /t REG_SZ /d false /f >/dev/null
 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
 "$wineserver" -w)

# The installer and the uninstaller on a private display of their own.
display_file="$(mktemp /tmp/fsf-installer-display.XXXXXX)"
# shellcheck source=scripts/private_display.sh
. "$here/scripts/private_display.sh"
start_private_display "$display_file"
rm -f "$display_file"

user_dir="$prefix/drive_c/users/$(id -un)"
installed="$user_dir/AppData/Local/Programs/fieldstrength"
menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/fieldstrength"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\fieldstrength'

echo "== Windows installer: installed silently, for this user"
"$wine" "$setup" /S
"$wineserver" -w
[ -d "$installed" ] || { echo "Nothing in $installed"; ls "$user_dir/AppData/Local/Programs" || true; exit 1; }
# The zip's files, and the uninstaller.
want="$(python3 -c 'import sys, zipfile
print("\n".join(sorted(n[len("fieldstrength/"):] for n in zipfile.ZipFile(sys.argv[1]).namelist()
                       if not n.endswith("/"))))' "$build/fieldstrength-windows.zip")"
have="$(cd "$installed" && find . -type f | sed 's|^\./||' | grep -vx 'Uninstall.exe' | sort)"
[ "$have" = "$want" ] || { echo "Installed files differ from the zip's:"; diff <(echo "$want") <(echo "$have") || true; exit 1; }
[ -f "$installed/Uninstall.exe" ] || { echo "No uninstaller"; exit 1; }
[ -f "$menu/Field strength.lnk" ] || { echo "No Start-menu shortcut:"; ls -R "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu" || true; exit 1; }
"$wine" reg query "$key" /v UninstallString >/dev/null 2>&1 ||
  { echo "The user's list of installed programs lacks fieldstrength"; exit 1; }
echo "   $(echo "$have" | wc -l) files as in the zip, the uninstaller, the Start-menu shortcut"
"$wineserver" -k

echo "== Windows installer: the installed program, driven as a user"
linux_batch="${FSF_LINUX_BUILD:-$build/linux-reference}/bin/fieldstrength-batch"
# The journey's waits are bounded on their own; this only keeps a fault from
# hanging the build.
timeout 900 "$python" "$here/tests/win32_e2e/win32_e2e_test.py" "$installed" \
  "$build/win32-installer-artifacts" --in-place --wine-prefix "$prefix" \
  --linux-batch "$linux_batch" point-to-point-by-keyboard
[ -f "$installed/Last_input.txt" ] || { echo "The journey left no Last_input.txt"; exit 1; }

echo "== Windows installer: uninstalled silently"
"$wine" "$installed/Uninstall.exe" /S
"$wineserver" -w
left="$(cd "$installed" && find . -mindepth 1 | sed 's|^\./||' | sort)"
[ "$left" = "Last_input.txt" ] || { echo "Left in $installed:"; echo "$left"; exit 1; }
[ ! -e "$menu" ] || { echo "The Start-menu folder is left"; exit 1; }
if "$wine" reg query "$key" >/dev/null 2>&1; then echo "The uninstall entry is left"; exit 1; fi
echo "   nothing left but the user's Last_input.txt"
