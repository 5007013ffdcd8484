#!/usr/bin/env bash
# Builds the benchmarks in a Release build of their own (build-bench/) and
# runs all of them: one keystroke's check per box family, the parts of the
# calculation run, and the start-up of the program against a bare Qt
# program, offscreen and on a private Xvfb server, and the Windows program's
# under wine against a bare Win32 program (bench/win32). Prints one table of the
# figures against their targets; the status is 1 when a target is missed.
#
#     bash scripts/bench.sh [START-UP RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$here/build-bench"
runs="${1:-30}"
bash "$here/scripts/setup.sh"

echo "== Build (Release) in $dir"
(cd "$here" && cmake --preset bench >/dev/null)
cmake --build "$dir" --target bench_checks bench_run bench_bare_qt bench_fieldstrength -- -j"${JOBS:-$(nproc)}"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# Five repetitions each; the table takes their medians.
bench_args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true
            --benchmark_min_time=0.1 --benchmark_out_format=json)

echo "== One keystroke's check per box family"
"$dir/bin/bench_checks" "${bench_args[@]}" --benchmark_out="$out/checks.json" \
  >/dev/null 2>"$out/checks.err" || { cat "$out/checks.err"; exit 2; }
echo "== Compose, write, the whole run"
"$dir/bin/bench_run" "${bench_args[@]}" --benchmark_out="$out/run.json" \
  >/dev/null 2>"$out/run.err" || { cat "$out/run.err"; exit 2; }
echo "== Start-up against a bare Qt program, $runs alternating runs per platform"
# Status 1 is a missed ratio, which the table shows; anything else is a
# failed measurement.
status=0
python3 "$here/bench/startup/compare.py" "$dir/bin/bench_fieldstrength" \
  "$dir/bin/bench_bare_qt" --runs "$runs" --json "$out/startup.json" >/dev/null || status=$?
if [ "$status" -gt 1 ] || [ ! -s "$out/startup.json" ]; then
  echo "The start-up comparison failed (status $status)."
  exit 2
fi

echo "== Start-up of fieldstrength.exe under wine against a bare Win32 program, $runs alternating runs"
status=0
bash "$here/bench/win32/startup.sh" "$out/win32_startup.json" "$runs" >/dev/null || status=$?
if [ "$status" -gt 1 ] || [ ! -s "$out/win32_startup.json" ]; then
  echo "The start-up comparison under wine failed (status $status)."
  exit 2
fi

echo
python3 "$here/bench/report.py" "$out/checks.json" "$out/run.json" "$out/startup.json" \
  "$out/win32_startup.json"
