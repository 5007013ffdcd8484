#!/usr/bin/env bash
# Configures and builds one of the configurations of CMakePresets.json
# (default: "default", into build/), with further CMake options after it.
#
#   bash scripts/build.sh [PRESET [CMake options...]]
#
# BUILD_DIR puts the build elsewhere than the preset says; TARGETS (names
# separated by blanks) builds only those; JOBS sets the parallel jobs
# (default: every core).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-default}"
shift || true
jobs="${JOBS:-$(nproc)}"
targets=()
if [ -n "${TARGETS:-}" ]; then
  read -r -a names <<<"$TARGETS"
  targets=(--target "${names[@]}")
fi
cd "$here"
if [ -n "${BUILD_DIR:-}" ]; then
  cmake --preset "$preset" -B "$BUILD_DIR" "$@" >/dev/null
  cmake --build "$BUILD_DIR" "${targets[@]}" -- -j"$jobs"
else
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" "${targets[@]}" -- -j"$jobs"
fi
