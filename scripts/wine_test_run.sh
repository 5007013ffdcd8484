#!/usr/bin/env bash
# Runs one Windows test program under wine for CTest, which reads the test's
# output until every process holding its pipe has closed it. Under wine every
# process a test starts (a command interpreter, the batch, its case servers,
# the console hosts wine makes for them) inherits that pipe as its standard
# error, so one of them that lingers after the test has ended would hold
# CTest until its time limit and fail a test that passed. Here the output
# goes through a file, the test's end is the end of the wine process itself,
# and whatever is still running then is named.
#
#   wine_test_run.sh WINE PROGRAM [ARGUMENTS...]
set -uo pipefail
wine="$1"
shift
output="$(mktemp "${TMPDIR:-/tmp}/fsf-wine-test.XXXXXX")"
trap 'rm -f "$output"' EXIT
"$wine" "$@" </dev/null >"$output" 2>&1 &
test_process=$!
wait "$test_process"
status=$?
cat "$output"
# The processes that still have the output open (a process whose file
# descriptors this user cannot read is skipped).
holders=""
for process in /proc/[0-9]*; do
  for fd in "$process"/fd/*; do
    if [ "$(readlink "$fd" 2>/dev/null)" = "$output" ]; then
      holders+=" ${process#/proc/} ($(tr '\0' ' ' <"$process/cmdline" 2>/dev/null | cut -c1-100))"
      break
    fi
  done
done
if [ -n "$holders" ]; then
  echo "note: still running when the test program ended:$holders"
fi
exit "$status"
