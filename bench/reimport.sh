#!/bin/sh
# Benchmark of an import run again over a card whose pictures are all in the
# library already.  A card of N pictures (bench/make_card.py random, 4 KiB
# each, over 100 days) is imported by copies into a library, which then gets
# M - N pictures of another camera into the same day folders, each with its
# history line (bench/add_library.py).  Each row runs the same import again:
#   record  the library's history read: each picture found by its name and
#           size, its bytes compared whole with the copy
#   empty   the history set aside: each picture found in the folder its new
#           name goes to (sizes, the first bytes, then the bytes whole)
# Every run must pass over every picture and copy none.  The rows take
# turns; the table shows medians of CPU (user + system), wall time and peak
# resident memory, and the ratio of the record row to the empty one.
#
#   bench/reimport.sh [-n N] [-m M] [-r REPS]
set -eu

n=20000
m=100000
reps=5
while getopts n:m:r: opt; do
    case $opt in
        n) n=$OPTARG ;;
        m) m=$OPTARG ;;
        r) reps=$OPTARG ;;
        *) echo "usage: $0 [-n N] [-m M] [-r REPS]" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
export TZ=UTC
build_tolvane
make_work tolvane-bench-reimport
noq_flags "$tolvane"
cd "$work"
python3 "$root/bench/make_card.py" random card "$n" --bytes $((n * 4096))
mkdir lib
import() {
    "$@" "$tolvane" -noq $noq_extra -q -copy -tree -to lib -f yyyy -u / -f yyyy -f mm -f dd -u / -c 1 8 -x card \
        >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
}
import
python3 "$root/bench/add_library.py" lib $((m - n))
echo "card: $n pictures; library: $(find lib -type f -name '*.jpg' | wc -l) pictures, $(wc -l < lib/tolvane.his) history lines"
for i in $(seq 1 "$reps"); do
    for row in $(rotate $((i % 2)) record empty); do
        [ "$row" = empty ] && mv lib/tolvane.his lib/history.aside
        import "$measure" "$work/res.$row"
        [ "$row" = empty ] && mv lib/history.aside lib/tolvane.his
        passed=$(grep -c '^Passed over' "$work/out" || true)
        if [ "$passed" != "$n" ] || grep -q '^Copied' "$work/out"; then
            echo "the $row row passed over $passed of $n pictures" >&2
            exit 1
        fi
    done
done
printf '| row | CPU s | wall s | peak RSS MiB |\n|---|---:|---:|---:|\n'
for row in record empty; do
    printf '| %s | %s | %s | %.1f |\n' "$row" "$(median "$work/res.$row" 1)" "$(median "$work/res.$row" 3)" \
        "$(echo "$(median "$work/res.$row" 2) / 1024" | bc -l)"
done
echo "record / empty, wall: $(echo "$(median "$work/res.record" 3) / $(median "$work/res.empty" 3)" | bc -l | cut -c1-5)"
