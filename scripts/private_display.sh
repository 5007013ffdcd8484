# Sourced by the Windows scripts: starts an X server of the script's own
# (wine needs a display to create a window, and the user's own is left
# alone) and sets DISPLAY and xvfb_pid. The caller ends the server.
#
#   start_private_display FILE   (FILE: where the server writes its number)
start_private_display() {
  local display_file="$1"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  # Until the server names its display; a minute is only the bound on a fault.
  local deadline=$((SECONDS + 60))
  until [ -s "$display_file" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
    [ "$SECONDS" -lt "$deadline" ] || { echo "Xvfb gave no display number within a minute"; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$display_file")"
}
