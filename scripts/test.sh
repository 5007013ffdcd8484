#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite, the same suite built with
# clang, with AddressSanitizer and UndefinedBehaviorSanitizer, short fuzz
# runs, the Windows build under wine, and the installed package. Each build
# is a configuration of CMakePresets.json; JOBS sets the parallel jobs
# (default: every core).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export JOBS="${JOBS:-$(nproc)}"
bash "$here/scripts/setup.sh"
cd "$here"

echo "== Build and test"
bash scripts/build.sh default
ctest --preset default -j"$JOBS"

echo "== The .deb, installed and run by a user other than root, removed again"
if [ "$(id -u)" -eq 0 ]; then
  bash tests/install/install_test.sh "$here/build"
else
  echo "Not run: installing a package needs root (CI runs as root)."
fi

echo "== Build with clang and run the unit tests"
# Everything builds; the journeys through the real program in Xvfb already
# ran with the GCC build above.
bash scripts/build.sh clang
ctest --preset clang -j"$JOBS" -E '^e2e_'

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh sanitizers
ctest --preset sanitizers -j"$JOBS"

echo "== Short fuzz runs"
FUZZ_SECONDS="${FUZZ_SECONDS:-10}" bash scripts/fuzz.sh

echo "== Windows build, tested under wine"
bash scripts/windows_test.sh
