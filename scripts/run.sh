#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$here/build"
if [ ! -x "$here/build/bin/fieldstrength" ]; then
  echo "The windows are not built yet: there is no program to start."
  exit 1
fi
exec "$here/build/bin/fieldstrength"
