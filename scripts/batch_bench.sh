#!/usr/bin/env bash
# The batch's speed, side by side in one run: for 1 worker up to the cores,
# the rate of each way a case meets the library (a process per case; the
# fresh mode of the system, fork on Linux and reload on Windows; and
# --cases-per-worker 8, which gives up the fresh library), their ratios to a
# process per case, and the physical limit: the stand-in called in a loop in
# one process, times the workers. First the Linux build, then the Windows
# build under wine. Release builds of their own (build-bench/ and
# build-bench-win32/), then the minimal launcher comparison of the Linux
# batch (bench_batch) when Google Benchmark's build has it.
#
#     bash scripts/batch_bench.sh [LINUX_CASES] [WINE_CASES] [RUNS]
#
# FSF_BENCH_WINE=0 leaves wine out. The status is 1 when a goal is missed at
# any worker count: the fresh mode at least 3 times the rate of a process per
# case on Linux, at least 10 times under wine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${FSF_BENCH_DIR:-$here/build-bench}"
wdir="${FSF_BENCH_WINE_DIR:-$here/build-bench-win32}"
linux_cases="${1:-5000}"
wine_cases="${2:-400}"
runs="${3:-3}"
cores="$(nproc)"
jobs="${JOBS:-$(nproc)}"
status=0

# The cases stand in the bench's own build directory, not below /tmp: the
# stand-in looks through every folder on its data path without regard to
# case, so a crowded /tmp would slow each call and shrink the limit the
# rates are measured against.
mkdir -p "$dir"
work="$(mktemp -d "$dir/batch-bench-work.XXXXXX")"
xvfb_pid=""
finish() {
  if [ -n "${WINEPREFIX:-}" ]; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT

# Worker counts: 1, 2, 4, ... and the cores.
workers=()
for ((w = 1; w < cores; w *= 2)); do workers+=("$w"); done
workers+=("$cores")

# CASES copies of the saved inputs of tests/batch/cases that
# calculate, in DIR/cases, with a PATH.DAT whose border line both builds
# find (wine's drive Z: is the root).
make_cases() {
  local target="$1" count="$2" i=0
  mkdir -p "$target/cases" "$target/border"
  cp "$here/engine/data/border/border.xyz" "$target/border/"
  local windows_path
  windows_path="$(printf 'Z:%s' "$target/border" | tr / '\\')"
  printf 'TOPO=%s\r\nBORDER=%s\r\nMORPHO=%s\r\n' "$windows_path" "$windows_path" "$windows_path" \
    >"$target/PATH.DAT"
  local templates=("$here"/tests/batch/cases/0*.txt "$here"/tests/batch/cases/10_*.txt)
  while [ "$i" -lt "$count" ]; do
    cp "${templates[$((i % ${#templates[@]}))]}" "$target/cases/$(printf '%06d' "$i").txt"
    i=$((i + 1))
  done
}

now() { date +%s.%N; }

# The median of the rates of RUNS runs of the batch with these options:
# cases per second, the batch's own start and the CSV included.
rate() {
  local place="$1" count="$2"
  shift 2
  local values=() r started ended
  for ((r = 0; r < runs; r++)); do
    started="$(now)"
    (cd "$place" && "$@" cases/ --path-file PATH.DAT -q -o out.csv 2>/dev/null) || {
      echo "the batch failed: $*" >&2
      exit 2
    }
    ended="$(now)"
    values+=("$(awk -v n="$count" -v a="$started" -v b="$ended" 'BEGIN { printf "%.1f", n / (b - a) }')")
  done
  printf '%s\n' "${values[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# One table: WHO, the program (with wine in front where it runs there), the
# fresh mode's name, the goal, the limit's program.
table() {
  local who="$1" place="$2" count="$3" fresh="$4" goal="$5" limit="$6"
  shift 6
  local program=("$@")
  echo
  echo "$who: $count cases of the stand-in, median of $runs runs"
  echo "the limit, the stand-in called in a loop in one process: $limit calls/s"
  echo
  echo "| workers | process cases/s | $fresh cases/s | cases-per-worker 8 cases/s | $fresh / process | cpw 8 / process | $fresh / limit x workers | $fresh scaling |"
  echo "|--------:|----------------:|------------:|---------------------------:|-----------:|----------------:|----------:|----------:|"
  local first=""
  for w in "${workers[@]}"; do
    local p f s
    p="$(rate "$place" "$count" "${program[@]}" -j "$w" --isolation process)"
    f="$(rate "$place" "$count" "${program[@]}" -j "$w" --isolation "$fresh")"
    s="$(rate "$place" "$count" "${program[@]}" -j "$w" --cases-per-worker 8)"
    [ -n "$first" ] || first="$f"
    awk -v w="$w" -v p="$p" -v f="$f" -v s="$s" -v l="$limit" -v first="$first" -v cores="$cores" \
      'BEGIN { m = w < cores ? w : cores;
               printf "| %7d | %15.0f | %11.0f | %26.0f | %9.1fx | %14.1fx | %8.1f%% | %8.2fx |\n",
                      w, p, f, s, f / p, s / p, 100 * f / (l * m), f / first }'
    if ! awk -v p="$p" -v f="$f" -v g="$goal" 'BEGIN { exit !(f >= g * p) }'; then
      echo "goal missed at $w workers: $fresh / process below $goal" >&2
      status=1
    fi
    # Against the library's own rate (Linux): one worker at least 40 per cent
    # of it, the most workers at least 25 per cent of it times the workers.
    if [ "$who" = Linux ] && { [ "$w" = 1 ] || [ "$w" = "${workers[-1]}" ]; }; then
      local share=0.25
      [ "$w" = 1 ] && share=0.40
      if ! awk -v f="$f" -v l="$limit" -v w="$w" -v c="$cores" -v s="$share" \
        'BEGIN { m = w < c ? w : c; exit !(f >= s * l * m) }'; then
        echo "goal missed at $w workers: $fresh below $share of the limit times the workers" >&2
        status=1
      fi
    fi
  done
  echo
  echo "goal: $fresh at least ${goal}x a process per case at every worker count"
  if [ "$who" = Linux ]; then
    echo "goal: $fresh at 1 worker at least 40% of the limit, at $cores at least 25% of it times the workers"
  fi
}

echo "== Linux: Release build in $dir"
(cd "$here" && cmake --preset bench -B "$dir" >/dev/null)
cmake --build "$dir" --target fieldstrength-batch ZIVIZ_O6 bench_library_loop -- -j"$jobs" >/dev/null
make_cases "$work/linux" "$linux_cases"
limit="$("$dir/bin/bench_library_loop" "$dir/bin/libZIVIZ_O6.so" "$work/linux/PATH.DAT" 1 \
  "$work"/linux/cases/00000?.txt)"
table "Linux" "$work/linux" "$linux_cases" fork 3 "$limit" "$dir/bin/fieldstrength-batch"

if [ "${FSF_BENCH_WINE:-1}" != 0 ] && [ -x /usr/lib/wine/wine ]; then
  echo
  echo "== Windows: Release build in $wdir, run under wine"
  cmake -S "$here" -B "$wdir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" \
    -DFSF_BUILD_FORMS=OFF -DFSF_BUILD_TESTS=OFF >/dev/null
  cmake --build "$wdir" --target fieldstrength-batch ZIVIZ_O6 bench_library_loop -- -j"$jobs" >/dev/null
  # A prefix of its own, on a private X server, as scripts/windows_test.sh
  # runs the tests.
  export WINEPREFIX="$wdir/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  if [ ! -e "$WINEPREFIX/.fsf-ready" ]; then
    /usr/lib/wine/wine wineboot -i >/dev/null 2>&1
    /usr/lib/wine/wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /t REG_SZ /d false /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.fsf-ready"
  fi
  # One wine server for every run, started before the clock does.
  /usr/lib/wine/wineserver -p30 2>/dev/null || true
  /usr/lib/wine/wine cmd /c exit </dev/null >/dev/null 2>&1
  make_cases "$work/wine" "$wine_cases"
  limit="$(cd "$work/wine" && /usr/lib/wine/wine "$wdir/bin/bench_library_loop.exe" \
    "$wdir/bin/ZIVIZ_O6.dll" PATH.DAT 1 cases/00000?.txt 2>/dev/null | tr -d '\r')"
  table "Windows under wine" "$work/wine" "$wine_cases" reload 10 "$limit" \
    /usr/lib/wine/wine "$wdir/bin/fieldstrength-batch.exe"
fi

if [ "${FSF_BENCH_LAUNCHER:-1}" != 0 ]; then
  if cmake --build "$dir" --target bench_batch -- -j"$jobs" >/dev/null 2>&1; then
    echo
    echo "== The Linux batch, a process per case, against a minimal launcher"
    "$dir/bin/bench_batch" --cases "$linux_cases" --runs "$runs" || status=1
  fi
fi
exit "$status"
