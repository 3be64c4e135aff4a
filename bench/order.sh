#!/bin/sh
# Benchmark of numbering in the order the pictures were taken.
#
# A directory on tmpfs, made afresh for every run by bench/make_card.py: N
# JPEG pictures of 4 KiB DSC000001.JPG upwards, each with an Exif
# DateTimeOriginal (the repository's jpeg_original.jpg, its date bytes
# patched per file) over 100 days from 2024-12-30, each day a run of
# neighbours in name order but the times within a day shuffled, so that
# ordering by the time taken has work to do.  Two rows, taking turns:
#   plain    tolvane -noq -q -e yyyy -e mm -e dd -u _ -n4 -x DIR
#   -t -r2   tolvane -noq -q -t -r2 -e yyyy -e mm -e dd -u _ -n4 -x DIR
# Each run is checked to rename every picture, and the -t -r2 run to number
# each day in the order of the times taken.  The table shows the medians of
# CPU (user + system), wall time and peak resident memory, and the ratios to
# the plain row.  A tolvane without -nopause waits 10 s at the end of a -noq
# run: that pause is taken off the wall times.  A tolvane without -r2 gets
# no -t -r2 row (BENCH_ALL=1 runs it anyway); TOLVANE=BINARY measures that
# binary instead of building one.
#
#   bench/order.sh [-n N] [-r REPS]
#
# The defaults (N = 100,000, 5 runs of each row) take about three minutes.
set -eu

n=100000
reps=5
while getopts n:r: opt; do
    case $opt in
        n) n=$OPTARG ;;
        r) reps=$OPTARG ;;
        *) echo "usage: $0 [-n N] [-r REPS]" >&2; exit 2 ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
export TZ=UTC
build_tolvane
make_work tolvane-bench-order
noq_flags "$tolvane"
rows=plain
if knows "$tolvane" -r2; then rows="plain ordered"; fi
mkdir "$work/cwd"

args() {
    case $1 in
        plain) echo "-e yyyy -e mm -e dd -u _ -n4 -x" ;;
        ordered) echo "-t -r2 -e yyyy -e mm -e dd -u _ -n4 -x" ;;
    esac
}

# check ROW: every picture renamed; under -t -r2 the numbers of each day
# follow the times taken (each file keeps its modification time, which is
# its capture time here).
check() {
    left=$(find "$work/d" -name 'DSC*' | head -n 1)
    count=$(find "$work/d" -name '2*_*.jpg' | wc -l)
    ok=0
    [ -z "$left" ] && [ "$count" -eq "$n" ] || ok=1
    if [ "$1" = ordered ] && [ "$ok" -eq 0 ]; then
        find "$work/d" -name '2*_*.jpg' -printf '%f %T@\n' | LC_ALL=C sort |
            awk '{ day = substr($1, 1, 8) } day == last && $2 < t { bad = 1 } { last = day; t = $2 } END { exit bad }' || ok=1
    fi
    if [ "$ok" -ne 0 ]; then
        echo "the $1 run did not rename the pictures as it should (see $work)" >&2
        trap - EXIT
        exit 1
    fi
}

# run ROW: one measured run, appended to "$work/res.ROW".
run() {
    rm -rf "$work/d"
    python3 "$root/bench/make_card.py" exif "$work/d" "$n" --flat --shuffle-times \
        --template "$root/tests/capture/corpus/jpeg_original.jpg"
    printf '1\n' >"$work/cwd/number.nxt"
    # shellcheck disable=SC2046,SC2086
    (cd "$work/cwd" && "$measure" "$work/res.$1" "$tolvane" -noq -q $noq_extra $(args "$1") "$work/d" \
        >"$work/out" 2>"$work/err") || { cat "$work/err" >&2; echo "the $1 run failed" >&2; exit 1; }
    check "$1"
}

i=0
while [ "$i" -lt "$reps" ]; do
    # shellcheck disable=SC2086
    for t in $(rotate $((i % 2)) $rows); do run "$t"; done
    i=$((i + 1))
done
rm -rf "$work/d"

pc=$(median "$work/res.plain" 1)
awk -v p="$noq_pause" '{ print $3 - p }' "$work/res.plain" >"$work/wall"
pw=$(median "$work/wall" 1)
printf '| run (N = %d) | CPU s | CPU / plain | wall s | wall / plain | peak RSS MiB |\n|---|---:|---:|---:|---:|---:|\n' "$n"
for t in plain ordered; do
    if [ ! -f "$work/res.$t" ]; then
        # shellcheck disable=SC2016
        printf '| `tolvane -noq -q %s DIR` | to be measured (this tolvane has no -r2) | | | | |\n' "$(args "$t")"
        continue
    fi
    c=$(median "$work/res.$t" 1)
    m=$(median "$work/res.$t" 2)
    awk -v p="$noq_pause" '{ print $3 - p }' "$work/res.$t" >"$work/wall"
    w=$(median "$work/wall" 1)
    awk -v k="tolvane -noq -q $(args "$t") DIR" -v c="$c" -v m="$m" -v w="$w" -v pc="$pc" -v pw="$pw" 'BEGIN {
        printf "| `%s` | %.3f | %.2f | %.3f | %.2f | %.1f |\n", k, c, c / pc, w, w / pw, m / 1024
    }'
done
