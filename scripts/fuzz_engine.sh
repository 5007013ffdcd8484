#!/bin/sh
# Fuzzes the stand-in calculation library's entry for a short while under
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero when the
# build fails or the fuzzer finds a crash, a leak or a broken invariant.
#
#   scripts/fuzz_engine.sh [seconds]      (default 20; FUZZ_BUILD_DIR overrides
#                                          the build directory build-fuzz)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFSF_FUZZ=ON -DFSF_BUILD_FORMS=OFF -DFSF_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" engine_fuzz

# The fuzzer adds what it finds to the corpus; work on a copy of the seeds.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/engine/fuzz/seeds/* "$corpus"/
# The seeds name the sample border directory relative to the repository.
cd "$root"
"$build"/bin/engine_fuzz -max_total_time="$seconds" -max_len=468 -timeout=10 \
    -artifact_prefix="$build"/ "$corpus"
