#!/usr/bin/env bash
# Runs the suite again and again where a test that depends on the machine's
# speed shows itself: with every core busy, held to one core, and on an idle
# machine; then the tests that drive windows and dialogs, of the Qt program
# and of the Windows program under wine, many times each. Every run must
# pass; the first failure ends the script with status 1.
#
#   bash scripts/stress_test.sh
#
# STRESS_REPEAT: runs of the whole suite in each condition (default 3);
# WINDOW_REPEAT: runs of the window and dialog tests (default 20);
# STRESS_PRESETS: the builds of CMakePresets.json to run (default "default
# sanitizers"); JOBS: parallel tests (default: every core). Builds what is
# missing first, as the test command does.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
jobs="${JOBS:-$(nproc)}"
repeat="${STRESS_REPEAT:-3}"
window_repeat="${WINDOW_REPEAT:-20}"
read -r -a presets <<<"${STRESS_PRESETS:-default sanitizers}"

bash scripts/setup.sh
for preset in "${presets[@]}"; do
  echo "== Build: $preset"
  bash scripts/build.sh "$preset" >/dev/null
done

# Busy loops, one a core, for the loaded condition; ended whatever happens.
hogs=()
stop_hogs() {
  if [ "${#hogs[@]}" -gt 0 ]; then
    kill "${hogs[@]}" 2>/dev/null || true
    wait "${hogs[@]}" 2>/dev/null || true
  fi
  hogs=()
}
trap stop_hogs EXIT

timings=""
# One step: its name, then the command; its time goes into the table.
step() {
  local name="$1"
  shift
  echo "== $name"
  local started=$SECONDS
  "$@"
  timings+="$(printf '%-58s %5d s' "$name" $((SECONDS - started)))"$'\n'
}

suite() {
  local preset="$1"
  shift
  "$@" ctest --preset "$preset" --repeat until-fail:"$repeat" --output-on-failure -j"$jobs"
}

for preset in "${presets[@]}"; do
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    hogs+=($!)
  done
  step "$preset: suite x$repeat, every core busy" suite "$preset"
  stop_hogs
  # Two tests at a time on the one core, as on the smallest machine.
  jobs_before="$jobs"
  jobs=2
  step "$preset: suite x$repeat, held to one core" suite "$preset" taskset -c 0
  jobs="$jobs_before"
  step "$preset: suite x$repeat, idle" suite "$preset"
  step "$preset: window and dialog tests x$window_repeat" \
    ctest --preset "$preset" -L window --repeat until-fail:"$window_repeat" --output-on-failure -j"$jobs"
done

step "Windows: suite, window and dialog tests x$window_repeat" \
  env WINDOW_REPEAT="$window_repeat" bash scripts/windows_test.sh

echo "== Times"
printf '%s' "$timings"
echo "Stress runs passed."
