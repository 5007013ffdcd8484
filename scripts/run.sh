#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$here/build"
if [ ! -x "$here/build/bin/fieldstrength" ]; then
  echo "The program was not built: see the build output above."
  exit 1
fi
exec "$here/build/bin/fieldstrength"
