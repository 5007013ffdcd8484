#!/usr/bin/env bash
# Writes what the program produces for a fixed set of cases into one
# directory, so that two builds can be compared byte for byte:
#   scripts/behaviour_snapshot.sh BUILD_DIR OUT_DIR
#   diff -r OUT_BEFORE OUT_AFTER
# The cases are typed through the boxes' own checks by `make` (the records and
# case files), then run through the stand-in (the CSV rows), and the saved
# cases of the Windows tests are run as they are; journeys through the forms
# leave their Last_input.txt, records, saved files and shown texts.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
batch=$build/bin/fieldstrength-batch
library=$build/bin/libZIVIZ_O6.so
[ -f "$library" ] || library=$build/bin/ZIVIZ_O6.dll
template=$here/tests/batch/cases/01_p0_defaults.txt
rm -rf "$out"
mkdir -p "$out"

run() {  # NAME INPUT...: the CSV and the messages of one run
    local name=$1
    shift
    local status=0
    (cd "$out" && "$batch" --library "$library" -j 2 -o "$name.csv" "$@" 2>"$name.messages") || status=$?
    echo "$status" >"$out/$name.status"
}

make_cases() {  # NAME OPTION...: the made cases, their list and their results
    local name=$1
    shift
    local status=0
    "$batch" make "$template" -o "$out/$name" "$@" >"$out/$name.make-output" 2>&1 || status=$?
    echo "$status" >"$out/$name.make-status"
    if [ "$status" = 0 ]; then run "$name" "$name"; fi
}

cp -r "$here/tests/batch/cases" "$out/saved"
run saved saved
make_cases modes --vary CMODE=-8..9:1
make_cases sweep --along 45 --distance 1..120:7
make_cases grid --grid 9..11:0.5,49..51:0.5
make_cases transmitter --vary TX_P=1,10,100,1000 --vary TX_F=30,450.5,1800 --vary H_TX=5,50
make_cases receiver --vary RX_HANT=1,10,37.5 --vary RX_GA=0,12 --vary D_YN=Y,N --vary CMODE=0,3,5
make_cases line --vary CMODE=-1,-3,-8 --vary B_DIST=0,50 --vary C_FR=A,D --vary C_TO=CH,F
make_cases station --vary In_4.LAT_D=45,47,52 --vary In_4.LONG_M=0,30,59 --vary In_2.LAT_S=0,59
make_cases refused --vary TX_F=abc
make_cases refused_border --vary B_DIST=-1
make_cases refused_range --vary LAT_M=61

# Journeys through the forms, with the same stand-in.
"$build/bin/journey_snapshot" "$library" "$out/journeys"

# The run's time and the directory's name are the only texts that may differ.
for f in "$out"/*.messages "$out"/*.make-output "$out"/journeys/*/"saved results.csv"; do
    sed -i -e "s|$out|OUT|g" -e 's/ in [0-9.]* s$/ in T s/' "$f"
done
