#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite, the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer, short fuzz runs, and the
# Windows build under wine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
bash "$here/scripts/setup.sh"

echo "== Build and test"
bash "$here/scripts/build.sh" "$here/build"
ctest --test-dir "$here/build" --output-on-failure -j"$jobs"

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
bash "$here/scripts/build.sh" "$here/build-asan" -DFSF_SANITIZE=ON
ASAN_OPTIONS="detect_leaks=1" \
LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir "$here/build-asan" --output-on-failure -j"$jobs"

echo "== Short fuzz runs"
FUZZ_SECONDS="${FUZZ_SECONDS:-10}" bash "$here/scripts/fuzz.sh"

echo "== Windows build, tested under wine"
bash "$here/scripts/windows_test.sh"
