#!/usr/bin/env bash
# Sets up, builds the programs (the windowed program, the batch program
# fieldstrength-batch and the stand-in library beside them, no tests) and
# starts the windowed program. A PATH.DAT beside
# the program names the sample data of the stand-in, so that a line mode
# finds the sample line of country "XYZ" at the first try; one that is there
# already is left as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
TARGETS="fieldstrength fieldstrength-batch ZIVIZ_O6" bash "$here/scripts/build.sh" default
bin="$here/build/bin"
if [ ! -x "$bin/fieldstrength" ]; then
  echo "The program was not built: see the build output above."
  exit 1
fi
border="$here/engine/data/border"
if [ ! -e "$bin/PATH.DAT" ] && [ ! -e "$bin/DRIVE.DAT" ]; then
  # The data-directory fields hold 63 characters and lose their blanks.
  if [ "${#border}" -gt 63 ] || [[ "$border" == *" "* ]]; then
    echo "No PATH.DAT written: $border is too long or holds a blank for the program's"
    echo "data-directory fields; a PATH.DAT beside the program may name a copy elsewhere."
  else
    printf 'TOPO=%s\r\nBORDER=%s\r\nMORPHO=%s\r\n' "$here/engine/data/topo" \
    "$here/engine/data/border" "$here/engine/data/morpho" >"$bin/PATH.DAT"
  fi
fi
exec "$bin/fieldstrength"
