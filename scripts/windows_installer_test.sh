#!/usr/bin/env bash
# The Windows installer as a user gets it, from a Windows build that
# scripts/windows_test.sh has made: made by CPack with NSIS
# (fieldstrength-<version>-setup.exe in the build directory), run silently
# (/S) under wine in a fresh wine prefix of its own, as a user without
# administrator rights would: installed into the user's own programs folder
# with the zip's files, a Start-menu shortcut and an uninstaller; each
# shortcut's target read from the shortcut and found, the program started
# through its shortcut; the installed program started once through a
# journey (tests/forms/win32/e2e, run in place); then uninstalled silently by the
# target of the uninstaller's shortcut, leaving nothing but the user's
# Last_input.txt, and no shortcut.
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

echo "== Windows installer: each shortcut leads to a file that is there"
# The target of a shell link, from the link's own bytes: the local base path
# of its link information, with the common suffix after it.
link_target() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"L\0\0\0", "no shell link"
flags = struct.unpack_from("<I", data, 20)[0]
at = 76
if flags & 0x1:  # a list of the target's identifiers comes first
    at += 2 + struct.unpack_from("<H", data, at)[0]
assert flags & 0x2, "the link names no path of a file"
info = at
header = struct.unpack_from("<I", data, info + 4)[0]
base, suffix = struct.unpack_from("<I", data, info + 16)[0], struct.unpack_from("<I", data, info + 24)[0]
def ansi(offset):
    end = data.index(b"\0", info + offset)
    return data[info + offset:end].decode("cp1252")
def wide(offset):
    end = info + offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[info + offset:end].decode("utf-16-le")
if header >= 0x24:
    base_w, suffix_w = struct.unpack_from("<II", data, info + 28)
    print(wide(base_w) + (wide(suffix_w) if suffix_w else ""))
else:
    print(ansi(base) + (ansi(suffix) if suffix else ""))
PY
}
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
program_link="$menu/Field strength.lnk"
uninstall_link=""
for link in "$menu"/*.lnk; do
  target="$(link_target "$link")"
  file="$(unix_path "$target")"
  [ -f "$file" ] || { echo "$(basename "$link") leads to $target, which is not there"; exit 1; }
  echo "   $(basename "$link") -> $target"
  case "$(basename "$file")" in
    fieldstrength.exe) [ "$link" = "$program_link" ] || { echo "Another shortcut to the program: $link"; exit 1; } ;;
    Uninstall.exe) uninstall_link="$link" ;;
    *) echo "A shortcut to something else: $target"; exit 1 ;;
  esac
done
[ -n "$uninstall_link" ] || { echo "No shortcut to the uninstaller"; exit 1; }

echo "== Windows installer: the program started through its shortcut"
# As the Start menu starts it: the shell opens the link. Without a PATH.DAT
# the program's first window is its message about the data directories.
"$wine" start /unix "$program_link"
# Only a program that never shows its window meets the bound.
timeout 120 xdotool search --sync --onlyvisible --name '^fieldstrength$' >/dev/null ||
  { echo "Started through its shortcut, the program showed no window"; exit 1; }
echo "   the program's first window is shown"
"$wineserver" -k

echo "== Windows installer: the installed program, driven as a user"
linux_batch="${FSF_LINUX_BUILD:-$build/linux-reference}/bin/fieldstrength-batch"
# The journey's waits are bounded on their own; this only keeps a fault from
# hanging the build.
timeout 900 "$python" "$here/tests/forms/win32/e2e/win32_e2e_test.py" "$installed" \
  "$build/win32-installer-artifacts" --in-place --wine-prefix "$prefix" \
  --linux-batch "$linux_batch" point-to-point-by-keyboard
[ -f "$installed/Last_input.txt" ] || { echo "The journey left no Last_input.txt"; exit 1; }

echo "== Windows installer: uninstalled silently, by the uninstaller's shortcut"
uninstaller="$(unix_path "$(link_target "$uninstall_link")")"
"$wine" "$uninstaller" /S
"$wineserver" -w
left="$(cd "$installed" && find . -mindepth 1 | sed 's|^\./||' | sort)"
[ "$left" = "Last_input.txt" ] || { echo "Left in $installed:"; echo "$left"; exit 1; }
[ ! -e "$program_link" ] && [ ! -e "$uninstall_link" ] || { echo "A shortcut is left"; exit 1; }
[ ! -e "$menu" ] || { echo "The Start-menu folder is left"; exit 1; }
if "$wine" reg query "$key" >/dev/null 2>&1; then echo "The uninstall entry is left"; exit 1; fi
echo "   nothing left but the user's Last_input.txt"
