#!/bin/sh
# Benchmark of the memory a large run holds: time order (-t -r2), a card
# into day folders, and an undo, beside the plain runs they are measured
# against.
#
# A directory on tmpfs, made afresh for every run by bench/make_card.py: N
# empty pictures DSC0000001.JPG upwards, all modified on one day (so every
# picture falls back on its modification time for -e, and -r2 numbers one
# long day).  The rows, taking turns:
#   plain      tolvane -noq -q -e yyyy -e mm -e dd -u _ -n4 -x DIR
#   ordered    tolvane -noq -q -t -r2 -e yyyy -e mm -e dd -u _ -n4 -x DIR
#   plain2     the plain row in two passes (-q, answered y)
#   ordered2   the ordered row in two passes
#   tree       tolvane -noq -q -tree -to DEST -t -r2 -e yyyy -u / -e yyyy -e mm -e dd -u /
#                  -e yyyy -e mm -e dd -u _ -n4 -x CARD, the card in 1,000 folders
#   tree2      the tree row in two passes
#   run        tolvane -noq -q -u w -c 4 10 -u .jpg DIR
#   undo       tolvane -undo -noq -q DIR, right after the run row, undoing it
# Each run is checked to leave what it should.  The table shows the medians
# of CPU (user + system), wall time and peak resident memory; the time rows
# beside the plain row they are measured against (ordered against plain,
# undo against run).  Where the tolvane has no -nopause, the closing pause
# of each run is taken off its wall time.  TOLVANE=BINARY measures that binary.
#
#   bench/memory.sh [-n N] [-r REPS] [-w ROWS]
#
# The defaults (N = 1,000,000, 5 runs of each row) take about 20 minutes;
# -n 100000 gives the time ratios in a few.
set -eu

n=1000000
reps=5
rows="plain ordered plain2 ordered2 tree tree2 run"
while getopts n:r:w: opt; do
    case $opt in
        n) n=$OPTARG ;;
        r) reps=$OPTARG ;;
        w) rows=$OPTARG ;;
        *) echo "usage: $0 [-n N] [-r REPS] [-w ROWS]" >&2; exit 2 ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
export TZ=UTC
build_tolvane
make_work tolvane-bench-memory
noq_flags "$tolvane"
mkdir "$work/cwd"

named="-e yyyy -e mm -e dd -u _ -n4 -x"
foldered="-e yyyy -u / -e yyyy -e mm -e dd -u / $named"

args() {
    case $1 in
        plain | plain2) echo "$named" ;;
        ordered | ordered2) echo "-t -r2 $named" ;;
        tree | tree2) echo "-tree -to DEST -t -r2 $foldered" ;;
        run) echo "-u w -c 4 10 -u .jpg" ;;
        undo) echo "-undo" ;;
    esac
}

label() {
    case $1 in
        *2) echo "two passes, -q $(args "$1")" ;;
        undo) echo "-undo -noq -q, of the run row" ;;
        *) echo "-noq -q $(args "$1")" ;;
    esac
}

# check ROW: every picture renamed (moved, put back) as the row should.
check() {
    case $1 in
        tree*) where=$work/dest pattern='2*_*.jpg' ;;
        run) where=$work/d pattern='w*.jpg' ;;
        undo) where=$work/d pattern='DSC*.JPG' ;;
        *) where=$work/d pattern='2*_*.jpg' ;;
    esac
    count=$(find "$where" -type f -name "$pattern" | wc -l)
    if [ "$count" -ne "$n" ]; then
        echo "the $1 run left $count of $n pictures named $pattern in $where (see $work)" >&2
        trap - EXIT
        exit 1
    fi
}

# run ROW: one measured run, appended to "$work/res.ROW".
run() {
    target=$work/d
    case $1 in
        tree*)
            rm -rf "$work/card" "$work/dest"
            python3 "$root/bench/make_card.py" empty "$work/card" "$n" --days 1 --folders 1000
            mkdir "$work/dest"
            target=$work/card
            ;;
        undo) ;;
        *)
            rm -rf "$work/d"
            python3 "$root/bench/make_card.py" empty "$work/d" "$n" --flat --days 1
            ;;
    esac
    printf '1\n' >"$work/cwd/number.nxt"
    # shellcheck disable=SC2046
    set -- "$1" $(args "$1" | sed "s|DEST|$work/dest|")
    row=$1
    shift
    case $row in
        *2) flags="-q $noq_extra" answer=y ;;
        *) flags="-noq -q $noq_extra" answer="" ;;
    esac
    # shellcheck disable=SC2086
    (cd "$work/cwd" && echo "$answer" | "$measure" "$work/res.$row" "$tolvane" $flags "$@" "$target" \
        >"$work/out" 2>"$work/err") || { tail -n 5 "$work/err" >&2; echo "the $row run failed" >&2; exit 1; }
    check "$row"
}

i=0
while [ "$i" -lt "$reps" ]; do
    # shellcheck disable=SC2086
    for t in $(rotate $((i % 7)) $rows); do
        run "$t"
        if [ "$t" = run ]; then run undo; fi
    done
    i=$((i + 1))
done
rm -rf "$work/d" "$work/card" "$work/dest"

# wall ROW: the median wall time of the row, its pause taken off.
wall() {
    # Without -nopause a two-pass run pauses 2 s at its end.
    pause=$noq_pause
    case $1 in *2) [ "$pause" -eq 0 ] || pause=2 ;; esac
    awk -v p="$pause" '{ print $3 - p }' "$work/res.$1" >"$work/wall"
    median "$work/wall" 1
}

# against ROW: the row its time is measured against, or nothing.
against() {
    case $1 in
        ordered) echo plain ;;
        ordered2) echo plain2 ;;
        undo) echo run ;;
    esac
}

printf '| run (N = %d) | CPU s | wall s | peak RSS MiB | CPU / against | wall / against |\n' "$n"
printf '|---|---:|---:|---:|---:|---:|\n'
for t in plain ordered plain2 ordered2 tree tree2 run undo; do
    [ -f "$work/res.$t" ] || continue
    c=$(median "$work/res.$t" 1)
    m=$(median "$work/res.$t" 2)
    w=$(wall "$t")
    a=$(against "$t")
    ratio="|"
    if [ -n "$a" ] && [ -f "$work/res.$a" ]; then
        ac=$(median "$work/res.$a" 1)
        aw=$(wall "$a")
        ratio=$(awk -v c="$c" -v w="$w" -v ac="$ac" -v aw="$aw" -v a="$a" \
            'BEGIN { printf "%.2f (%s) | %.2f", c / ac, a, w / aw }')
    fi
    awk -v k="$(label "$t")" -v c="$c" -v m="$m" -v w="$w" -v r="$ratio" 'BEGIN {
        printf "| `%s` | %.3f | %.3f | %.1f | %s |\n", k, c, w, m / 1024, r
    }'
done
