#!/bin/sh
# Benchmark of reading a library's record: a history of LINES lines made by
# bench/make_history.py (a header per card of 500 pictures, a folder line a
# day, the rest copy lines), read RUNS times by bench/record_bench.cc, which
# prints the files recorded, the fastest wall time and its peak resident
# memory (the whole process).
#
#   bench/record.sh [-n LINES] [-r RUNS]
set -eu

lines=1000000
runs=5
while getopts n:r: opt; do
    case $opt in
        n) lines=$OPTARG ;;
        r) runs=$OPTARG ;;
        *) exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
build="$root/build/bench"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvane_record_bench -j8 >/dev/null
make_work record
python3 "$root/bench/make_history.py" "$work" "$lines"
echo "history: $lines lines, $(wc -c < "$work/tolvane.his") bytes"
"$build/tolvane_record_bench" "$work" "$runs"
