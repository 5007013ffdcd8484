#!/usr/bin/env bash
# Writes the pictures of the batch's report pages into docs/: 300 stand-in
# cases spread over a region, run through the stand-in and through the test
# build whose results move in a pattern, the two pages rendered by headless
# Chromium (tests/batch/report_page_check.py, which checks them as well).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target fieldstrength-batch ZIVIZ_O6 batch_test_library_moved report_cases -- -j4
python3 "$here/tests/batch/report_page_check.py" \
  --batch "$build/bin/fieldstrength-batch" \
  --stand-in "$build/bin/libZIVIZ_O6.so" \
  --moved "$build/tests/batch/libbatch_test_library_moved.so" \
  --cases-tool "$build/bin/report_cases" \
  --border-dir "$here/engine/data/border" \
  --pictures "$here/docs"
