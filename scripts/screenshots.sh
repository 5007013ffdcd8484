#!/usr/bin/env bash
# Takes a picture of each of the seven forms, drawn in a real X server
# (Xvfb), into docs/; and of Output_P with its File menu open and of its
# copied results pasted into a text editor (mousepad). Needs xvfb, xdotool and imagemagick (scripts/setup.sh
# installs them). Usage: bash scripts/screenshots.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-forms}"
[ -f "$build/build.ninja" ] || (cd "$here" && cmake --preset default -B "$build" >/dev/null)
cmake --build "$build" --target forms_gallery -- -j"${JOBS:-$(nproc)}" >/dev/null
gallery="$build/bin/forms_gallery"
mkdir -p "$here/docs"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Form, window title (the caption of the form).
while IFS='|' read -r form title; do
  DISPLAY="$display" "$gallery" "$form" >/dev/null 2>&1 &
  app=$!
  window="$(DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" | head -n1)"
  sleep 0.5  # let the form finish drawing
  DISPLAY="$display" import -window "$window" "$here/docs/$form.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  echo "docs/$form.png"
done <<'FORMS'
In_1|Mode of calculation
In_2|Transmitter data
In_3|Line data and additional input 
In_4|Receiver- and additional data
Wait|Calculation
Output_P|Results
Output_L|Results
FORMS

# Output_P with its File menu open, the menu being a window of its own over
# the form: the picture is the stretch of the screen that the form and its
# menu take.
DISPLAY="$display" "$gallery" Output_P >/dev/null 2>&1 &
app=$!
window="$(DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --name '^Results$' | head -n1)"
sleep 0.5
eval "$(DISPLAY="$display" xdotool getwindowgeometry --shell "$window")"
DISPLAY="$display" xdotool windowactivate --sync "$window" 2>/dev/null || true
DISPLAY="$display" xdotool key --window "$window" alt+f
sleep 0.7
DISPLAY="$display" import -window root -crop "${WIDTH}x$((HEIGHT / 2))+${X}+${Y}" +repage \
  "$here/docs/menu_Output_P.png"
echo "docs/menu_Output_P.png"
DISPLAY="$display" xdotool key --window "$window" Escape
sleep 0.3

# Ctrl+C on the form copies its results; pasted into a text editor, one line
# each, caption and value apart by a Tab. The editor runs as an ordinary
# user (it warns across its window when it runs as root) and gets its keys
# as typed ones, which it takes where it ignores keys sent to a window.
DISPLAY="$display" xdotool windowfocus --sync "$window" 2>/dev/null || true
DISPLAY="$display" xdotool key ctrl+c
sleep 0.5
editor_home="$(mktemp -d /tmp/fsf-editor.XXXXXX)"
chmod 777 "$editor_home"
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
DISPLAY="$display" HOME="$editor_home" XDG_CONFIG_HOME="$editor_home" \
  XDG_RUNTIME_DIR="$editor_home" "${as_user[@]}" \
  dbus-run-session -- mousepad --disable-server >/dev/null 2>&1 &
editor=$!
editor_window="$(DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --class mousepad | head -n1)"
DISPLAY="$display" xdotool windowsize "$editor_window" 900 760
sleep 0.5
DISPLAY="$display" xdotool windowfocus --sync "$editor_window" 2>/dev/null || true
DISPLAY="$display" xdotool key ctrl+v
sleep 0.3
DISPLAY="$display" xdotool key ctrl+Home
sleep 0.7
DISPLAY="$display" import -window "$editor_window" "$here/docs/copied_Output_P.png"
echo "docs/copied_Output_P.png"
kill "$editor" "$app" 2>/dev/null || true
wait "$editor" "$app" 2>/dev/null || true
rm -rf "$editor_home"
