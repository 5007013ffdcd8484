#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite (GCC), the same suite built
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer, short fuzz
# runs, the Windows build under wine, and the installed package. Each build
# is a configuration of CMakePresets.json; JOBS sets the parallel jobs
# (default: every core). The tests that depend on a window system's timing
# (label "window", of both programs) run WINDOW_REPEAT times (default 3),
# each run required to pass; scripts/stress_test.sh runs them more often.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export JOBS="${JOBS:-$(nproc)}"
export WINDOW_REPEAT="${WINDOW_REPEAT:-3}"
bash "$here/scripts/setup.sh"
cd "$here"

echo "== Build and test"
bash scripts/build.sh default
ctest --preset default -j"$JOBS" -LE window
ctest --preset default -j"$JOBS" -L window --repeat until-fail:"$WINDOW_REPEAT"

echo "== The .deb, installed and run by a user other than root, removed again"
if [ "$(id -u)" -eq 0 ]; then
  bash tests/install/install_test.sh "$here/build"
else
  echo "Not run: installing a package needs root (CI runs as root)."
fi

# The second compiler builds the whole tree once more, with the sanitizers.
echo "== Build with clang and test with AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh sanitizers
ctest --preset sanitizers -j"$JOBS" -LE window
ctest --preset sanitizers -j"$JOBS" -L window --repeat until-fail:"$WINDOW_REPEAT"

echo "== Short fuzz runs"
FUZZ_SECONDS="${FUZZ_SECONDS:-10}" bash scripts/fuzz.sh

echo "== Windows build, tested under wine"
FSF_LINUX_BUILD="$here/build" bash scripts/windows_test.sh
