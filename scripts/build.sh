#!/usr/bin/env bash
# Configures and builds the program, the stand-in library and the tests in
# build/ (or the directory named as the first argument, with further CMake
# options after it).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$here/build}"
shift || true
cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -- -j"$(nproc)"
