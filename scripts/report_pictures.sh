#!/usr/bin/env bash
# Writes the pictures of the batch's report pages into docs/: 300 stand-in
# cases spread over a region, run through the stand-in and through the test
# build whose results move in a pattern, the two pages rendered by headless
# Chromium (tests/batch/report_page_check.py, which checks them as well);
# then the pages of a sweep and of a grid of made cases, as the tests of
# tests/batch/batch_report_made_test.cpp make and check them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target fieldstrength-batch ZIVIZ_O6 batch_test_library_moved report_cases \
  batch_tests -- -j4
python3 "$here/tests/batch/report_page_check.py" \
  --batch "$build/bin/fieldstrength-batch" \
  --stand-in "$build/bin/libZIVIZ_O6.so" \
  --moved "$build/tests/batch/libbatch_test_library_moved.so" \
  --cases-tool "$build/bin/report_cases" \
  --border-dir "$here/engine/data/border" \
  --pictures "$here/docs"

pages="$(mktemp -d)"
trap 'rm -rf "$pages"' EXIT
FSF_REPORT_PAGES="$pages" "$build/bin/batch_tests" --gtest_filter='BatchReportMade.*' >/dev/null
python3 - "$here" "$pages" <<'PYTHON'
import os
import shutil
import sys

here, pages = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(here, "tests", "batch"))
import report_page_check

chromium = shutil.which("chromium") or shutil.which("chromium-browser")
docs = os.path.join(here, "docs")
report_page_check.pictures(
    chromium, os.path.join(pages, "sweep_report.html"),
    [("sweep", {"FS (dB&#181;V/m) against distance along the bearing (km)"})],
    pages, docs, "report_")
report_page_check.pictures(chromium, os.path.join(pages, "grid_report.html"),
                           [("grid", {"Raster maps of the grid"})], pages, docs, "report_")
PYTHON
