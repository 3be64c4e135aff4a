#!/bin/sh
# Benchmark of a card into day folders: `tolvane -noq -q -tree -to LIB` over
# a card of N pictures in F folders (DCIM/100MSDCF upwards, N / F each, their
# file dates spread over ten days), against the floor (bench/tree_floor.c:
# the same listings, day folders and no-replace renames, nothing else), on
# tmpfs.  Prints the median CPU seconds and peak resident memory of REPS runs
# of each, the two taking turns, and their ratio; then one run of tolvane at
# the size of -m for its peak memory alone.
#
#   bench/tree.sh [-n N] [-f FOLDERS] [-r REPS] [-m N_FOR_MEMORY]
set -eu

n=100000
folders=100
reps=5
big=1000000
while getopts n:f:r:m: opt; do
    case $opt in
        n) n=$OPTARG ;;
        f) folders=$OPTARG ;;
        r) reps=$OPTARG ;;
        m) big=$OPTARG ;;
        *) echo "usage: $0 [-n N] [-f FOLDERS] [-r REPS] [-m N_FOR_MEMORY]" >&2; exit 2 ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
build_tolvane
cc -O2 -Wall -Wextra -Wno-format-truncation -o "$build/tree_floor" "$root/bench/tree_floor.c"
make_work tolvane-bench-tree

# A fresh card "$work/card" of N pictures in F folders and an empty "$work/lib".
make_card() {
    rm -rf "$work/card" "$work/lib"
    mkdir "$work/lib"
    python3 - "$work/card" "$1" "$2" <<'PY'
import os, sys
card, n, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per = (n + folders - 1) // folders
day = 86400
start = 1749902400  # 14 June 2025, noon UTC
for i in range(n):
    folder = '%s/DCIM/%03dMSDCF' % (card, 100 + i // per)
    if i % per == 0:
        os.makedirs(folder)
    path = '%s/DSC%05d.JPG' % (folder, i % 100000)
    open(path, 'w').close()
    t = start + (i * 10 // n) * day
    os.utime(path, (t, t))
PY
}

check_lib() {
    moved=$(find "$work/lib" -type f -name 'dsc*' | wc -l)
    left=$(find "$work/card" -type f | wc -l)
    if [ "$moved" -ne "$1" ] || [ "$left" -ne 0 ]; then
        echo "$2 moved $moved of $1 pictures, left $left" >&2
        exit 1
    fi
}

# run KIND N F: one measured run, appended to "$work/res.KIND.N".
run() {
    make_card "$2" "$3"
    out="$work/res.$1.$2"
    case $1 in
        floor) TZ=UTC "$measure" "$out" "$build/tree_floor" "$work/card" "$work/lib" ;;
        tolvane)
            (cd "$work" && TZ=UTC "$measure" "$out" "$tolvane" -noq -q -tree -to lib -f yyyy -u / -f yyyy -f mm \
                -f dd -u / -c 1 8 -x card >/dev/null 2>&1)
            ;;
    esac
    check_lib "$2" "$1"
}

i=0
while [ "$i" -lt "$reps" ]; do
    if [ $((i % 2)) -eq 0 ]; then run floor "$n" "$folders"; run tolvane "$n" "$folders"; else
        run tolvane "$n" "$folders"; run floor "$n" "$folders"; fi
    i=$((i + 1))
done
run tolvane "$big" $((big / 1000))

fc=$(median "$work/res.floor.$n" 1)
printf '| run (N = %d in %d folders) | CPU s | / floor | peak RSS MiB |\n|---|---:|---:|---:|\n' "$n" "$folders"
for k in floor tolvane; do
    c=$(median "$work/res.$k.$n" 1)
    m=$(median "$work/res.$k.$n" 2)
    awk -v k="$k" -v c="$c" -v m="$m" -v fc="$fc" 'BEGIN { printf "| %s | %.3f | %.2fx | %.1f |\n", k, c, c / fc, m / 1024 }'
done
m=$(median "$work/res.tolvane.$big" 2)
awk -v n="$big" -v f=$((big / 1000)) -v m="$m" 'BEGIN { printf "\ntolvane at N = %d in %d folders: peak RSS %.1f MiB\n", n, f, m / 1024 }'
