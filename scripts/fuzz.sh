#!/usr/bin/env bash
# Builds every libFuzzer target with clang (the preset "fuzz") and runs each for a short while
# (FUZZ_SECONDS, default 10). Longer by hand: FUZZ_SECONDS=600 bash scripts/fuzz.sh
# A crash leaves its input in build-fuzz/crashes/ and fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${FUZZ_SECONDS:-10}"
jobs="${JOBS:-$(nproc)}"
(cd "$here" && cmake --preset fuzz -B "$dir" >/dev/null)
targets=$(cmake --build "$dir" --target help | sed -n 's/^\(fuzz_[a-z_]*\|engine_fuzz\): .*/\1/p' | sort -u)
cmake --build "$dir" --target $targets -- -j"$jobs"
mkdir -p "$dir/crashes"
status=0
for t in $targets; do
  corpus="$dir/corpus/$t"
  mkdir -p "$corpus"
  seeds="$here/tests/fuzz/seeds/$t"
  extra=""
  if [ "$t" = engine_fuzz ]; then
    # A record and the length word after it; the seeds name the sample border
    # directory relative to the repository, so the run starts there.
    seeds="$here/engine/fuzz/seeds"
    extra="-max_len=468"
  fi
  # Every target starts from the inputs of its seed corpus in the repository.
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "fuzz $t: no seed corpus in ${seeds#"$here"/}"; status=1; continue
  fi
  log="$dir/$t.log"
  if (cd "$here" && "$dir/bin/$t" $extra -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$dir/crashes/$t-" -print_final_stats=1 "$corpus" $seeds >"$log" 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz $t: ${runs:-?} executions in ${seconds}s, no fault"
  else
    echo "fuzz $t: FAULT"; tail -40 "$log"; status=1
  fi
done
exit $status
