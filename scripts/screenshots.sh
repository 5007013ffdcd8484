#!/usr/bin/env bash
# Takes a picture of each of the seven forms, drawn in a real X server
# (Xvfb), into docs/. Needs xvfb, xdotool and imagemagick (scripts/setup.sh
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
