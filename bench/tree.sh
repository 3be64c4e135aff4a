#!/bin/sh
# Benchmark of a whole card into day folders on the same file system.
#
# A card on tmpfs, made afresh for every run by bench/make_card.py: N empty
# pictures DSC00001.JPG upwards in DCIM/100MSDCF ... (at most 100 folders),
# dated over 100 days from 2024-12-30 (UTC) in the order of their paths, and
# MISC/notes.txt, a dot folder and a link to it that no row may take or
# follow.  Each row moves every
# picture into DEST/yyyy/yyyymmdd/yyyymmdd_NNNNN.jpg, the number restarting
# each day:
#   floor    bench/tree_floor.c: walk, sort each folder, one status query per
#            picture, the day folders, one renameat2 NOREPLACE per picture
#   tolvane  tolvane -noq -q -tree -to DEST -f yyyy -u / -f yyyy -f mm -f dd
#            -u / -f yyyy -f mm -f dd -u _ -n5 -x CARD
# Every tolvane run is checked to leave the same names as the floor.  The
# rows take turns; the table shows the medians of CPU (user + system), wall
# time and peak resident memory, and the ratios to the floor.  A tolvane
# without -nopause waits 10 s at the end of a -noq run: that pause is sleep,
# so it is in no CPU figure, and it is taken off the wall time.  A tolvane
# without -tree gets no row (BENCH_ALL=1 runs it anyway); TOLVANE=BINARY
# measures that binary instead of building one.
#
#   bench/tree.sh [-n "100000 1000000"] [-r REPS] [-R REPS_AT_1M]
#
# The defaults take about five minutes.
set -eu

sizes="100000 1000000"
reps=5
reps_big=1
while getopts n:r:R: opt; do
    case $opt in
        n) sizes=$OPTARG ;;
        r) reps=$OPTARG ;;
        R) reps_big=$OPTARG ;;
        *) echo "usage: $0 [-n SIZES] [-r REPS] [-R REPS_AT_1M]" >&2; exit 2 ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
export TZ=UTC
build_tolvane
cc -O2 -Wall -Wextra -o "$build/tree_floor" "$root/bench/tree_floor.c"
make_work tolvane-bench-tree
noq_flags "$tolvane"
rows=floor
if knows "$tolvane" -tree; then rows="floor tolvane"; fi
mkdir "$work/cwd"

# A fresh card of N pictures, an empty destination, number.nxt at 1.
make_card() {
    rm -rf "$work/card" "$work/dest"
    python3 "$root/bench/make_card.py" empty "$work/card" "$1"
    mkdir "$work/dest"
    printf '1\n' >"$work/cwd/number.nxt"
}

# The pictures' new paths under the destination, sorted.
listing() {
    (cd "$work/dest" && find . -name '*.jpg' | LC_ALL=C sort)
}

# check N ROW: every picture moved, to the names the floor gives them.
check() {
    left=$(find "$work/card/DCIM" -type f | head -n 1)
    if [ -n "$left" ] || [ ! -e "$work/card/.Trashes/DSC00001.JPG" ] || ! listing | cmp -s - "$work/ref.$1"; then
        echo "$2 did not move the card as the floor does at N=$1 (see $work)" >&2
        trap - EXIT
        exit 1
    fi
}

# run ROW N: one measured run, appended to "$work/res.ROW.N".
run() {
    make_card "$2"
    out="$work/res.$1.$2"
    case $1 in
        floor) "$measure" "$out" "$build/tree_floor" "$work/card" "$work/dest" ;;
        tolvane)
            # shellcheck disable=SC2086
            (cd "$work/cwd" && "$measure" "$out" "$tolvane" -noq -q $noq_extra -tree -to "$work/dest" \
                -f yyyy -u / -f yyyy -f mm -f dd -u / -f yyyy -f mm -f dd -u _ -n5 -x "$work/card" \
                >"$work/out" 2>"$work/err") || { cat "$work/err" >&2; echo "tolvane failed at N=$2" >&2; exit 1; }
            ;;
    esac
    check "$2" "$1"
}

for n in $sizes; do
    # The names to expect, from a floor run that is not measured.
    make_card "$n"
    "$build/tree_floor" "$work/card" "$work/dest"
    listing >"$work/ref.$n"
    r=$reps
    [ "$n" -ge 1000000 ] && r=$reps_big
    i=0
    while [ "$i" -lt "$r" ]; do
        # shellcheck disable=SC2086
        for t in $(rotate $((i % 2)) $rows); do run "$t" "$n"; done
        i=$((i + 1))
    done
done
rm -rf "$work/card" "$work/dest"

label() {
    case $1 in
        floor) echo "floor (walk, sort, status, day folders, renameat2 NOREPLACE)" ;;
        tolvane) echo "tolvane -noq -q -tree -to DEST ... -n5 -x CARD" ;;
    esac
}

printf '| N | row | CPU s | CPU / floor | wall s | wall / floor | peak RSS MiB |\n'
printf '|---:|---|---:|---:|---:|---:|---:|\n'
for n in $sizes; do
    fc=$(median "$work/res.floor.$n" 1)
    fw=$(median "$work/res.floor.$n" 3)
    for t in floor tolvane; do
        if [ ! -f "$work/res.$t.$n" ]; then
            printf '| %d | %s | to be measured (this tolvane has no -tree) | | | | |\n' "$n" "$(label "$t")"
            continue
        fi
        pause=0
        [ "$t" = tolvane ] && pause=$noq_pause
        c=$(median "$work/res.$t.$n" 1)
        m=$(median "$work/res.$t.$n" 2)
        awk -v p="$pause" '{ print $3 - p }' "$work/res.$t.$n" >"$work/wall"
        w=$(median "$work/wall" 1)
        awk -v n="$n" -v t="$(label "$t")" -v c="$c" -v m="$m" -v w="$w" -v fc="$fc" -v fw="$fw" 'BEGIN {
            printf "| %d | %s | %.3f | %.2f | %.3f | %.2f | %.1f |\n", n, t, c, c / fc, w, w / fw, m / 1024
        }'
    done
done
