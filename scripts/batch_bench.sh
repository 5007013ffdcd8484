#!/usr/bin/env bash
# The batch program against a minimal launcher of the same worker: both run
# side by side, for 1 worker up to the cores this process may use, on 2,000
# saved cases against the stand-in, in a Release build of their own
# (build-bench/). Prints one table with the ratio of the rates and the
# batch's scaling; the status is 1 when the batch reaches less than 0.8 of
# the launcher's rate at the most workers.
#
#     bash scripts/batch_bench.sh [CASES] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${FSF_BENCH_DIR:-$here/build-bench}"
cases="${1:-2000}"
runs="${2:-3}"

echo "== Build (Release) in $dir"
(cd "$here" && cmake --preset bench -B "$dir" >/dev/null)
cmake --build "$dir" --target bench_batch fieldstrength-batch ZIVIZ_O6 -- -j"${JOBS:-$(nproc)}" >/dev/null

echo "== The batch and a minimal launcher, side by side"
"$dir/bin/bench_batch" --cases "$cases" --runs "$runs"
