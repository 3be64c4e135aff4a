#!/bin/sh
# Benchmark: tolvane against the system-call floor and the usual tools.
#
# For each N, a fresh directory on tmpfs holds DSC000000.JPG upwards plus a
# few names that do not match; each tool renames DSC000123.JPG to
# w000123.jpg.  Every row is run REPS times, the tools taking turns, and the
# table shows the median CPU seconds (user + system of the child, so the
# pause before tolvane exits, which is sleep, is left out), the median peak
# resident memory, and both as a ratio to the floor.  The "record" row is
# the floor that also writes each rename done as a line of a file, a write
# of its own right after the rename, as tolvane's history must be written
# for a killed run to leave it whole: the floor of any tool that keeps one.
#
#   bench/run.sh [-n "10000 100000 1000000"] [-r REPS] [-R REPS_AT_1M]
#
# Wall time: a -noq run pauses 10 s and a two-pass run 2 s, so each
# repetition of one size waits 14 s on top of the work; the defaults take
# about a quarter of an hour.  Then, when Google Benchmark is installed, the
# in-process benchmark of the sort and of composeName runs once.
set -eu

sizes="10000 100000 1000000"
reps=7
reps_big=3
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

# What a fresh Debian machine lacks: Debian's rename (Perl) and mmv.
need=""
[ -x /usr/bin/file-rename ] || need="$need rename"
command -v mmv >/dev/null 2>&1 || need="$need mmv"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
if [ -n "$need" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $need
fi
perl_rename=/usr/bin/file-rename

build_tolvane
cc -O2 -Wall -Wextra -o "$build/floor" "$root/bench/floor.c"
make_work tolvane-bench
printf 'y\n' >"$work/yes"

# A fresh directory "$work/d" with N pictures and three names that do not
# match, and "$work/list" with all its names for rename, which takes them
# on standard input as it would take a shell glob.
make_dir() {
    rm -rf "$work/d"
    mkdir "$work/d"
    seq -f 'DSC%06g.JPG' 0 $(($1 - 1)) >"$work/list"
    printf '%s\n' notes.txt IMG_0001.JPG readme >>"$work/list"
    (cd "$work/d" && xargs touch <"$work/list")
}

# The job was done: the first and last pictures carry their new names.
check_dir() {
    last=$(printf 'w%06d.jpg' $(($1 - 1)))
    if [ ! -e "$work/d/w000000.jpg" ] || [ ! -e "$work/d/$last" ] || [ -e "$work/d/DSC000000.JPG" ]; then
        echo "$2 did not rename the files at N=$1" >&2
        exit 1
    fi
}

# run_tool TOOL N: one measured run, appended to "$work/res.TOOL.N".
run_tool() {
    make_dir "$2"
    out="$work/res.$1.$2"
    m=$measure
    comps="-u w -c 4 9 -u .jpg"
    case $1 in
        floor) "$m" "$out" "$build/floor" "$work/d" ;;
        record) "$m" "$out" "$build/floor" -r "$work/d" ;;
        noq) (cd "$work" && "$m" "$out" "$tolvane" -noq -q $comps d >/dev/null 2>&1) ;;
        q) (cd "$work" && "$m" "$out" "$tolvane" -q $comps d <"$work/yes" >/dev/null 2>&1) ;;
        list) (cd "$work" && "$m" "$out" "$tolvane" $comps d <"$work/yes" >"$work/out" 2>"$work/err") ;;
        rename) (cd "$work/d" && "$m" "$out" "$perl_rename" 's/^dsc(.{6}).*/w\L$1\E.jpg/i' <"$work/list") ;;
        mmv) (cd "$work/d" && "$m" "$out" mmv -r 'DSC*.JPG' 'w#l1.jpg' </dev/null) ;;
    esac
    check_dir "$2" "$1"
}

for n in $sizes; do
    tools="floor record noq q list mmv"
    [ "$n" -le 100000 ] && tools="$tools rename"
    r=$reps
    [ "$n" -ge 1000000 ] && r=$reps_big
    i=0
    while [ "$i" -lt "$r" ]; do
        # Rotate the order so that no tool always runs first or last.
        set -- $tools
        k=0
        while [ "$k" -lt "$i" ]; do
            first=$1
            shift
            set -- "$@" "$first"
            k=$((k + 1))
        done
        for t in "$@"; do run_tool "$t" "$n"; done
        i=$((i + 1))
    done
done
rm -rf "$work/d"

# System calls per picture of each tolvane row at 10,000 files, when strace
# is there: the calls made at least once per picture, each as calls / N.
if command -v strace >/dev/null 2>&1; then
    n=10000
    for t in noq q list; do
        make_dir "$n"
        comps="-u w -c 4 9 -u .jpg"
        case $t in
            noq) (cd "$work" && strace -c -f -o "$work/strace.$t" "$tolvane" -noq -q $comps d >/dev/null 2>&1) ;;
            q) (cd "$work" && strace -c -f -o "$work/strace.$t" "$tolvane" -q $comps d <"$work/yes" >/dev/null 2>&1) ;;
            list) (cd "$work" && strace -c -f -o "$work/strace.$t" "$tolvane" $comps d <"$work/yes" >"$work/out" 2>"$work/err") ;;
        esac
        check_dir "$n" "$t"
    done
fi

# The in-process pieces, when Google Benchmark is there.
if cmake --build "$build" --target tolvane_bench -j8 >/dev/null 2>&1; then
    "$build/bench/tolvane_bench" >"$work/gbench" 2>/dev/null || true
fi

label() {
    case $1 in
        floor) echo "floor (list, sort, renameat2 NOREPLACE)" ;;
        record) echo "floor and a record line written after each rename" ;;
        noq) echo "tolvane -noq -q" ;;
        q) echo "tolvane -q, two passes" ;;
        list) echo "tolvane, two passes, lists shown" ;;
        rename) echo "rename (Perl)" ;;
        mmv) echo "mmv" ;;
    esac
}

printf '| N | tool | CPU s | CPU / floor | us per file | peak RSS MiB | RSS / floor |\n'
printf '|---:|---|---:|---:|---:|---:|---:|\n'
for n in $sizes; do
    fc=$(median "$work/res.floor.$n" 1)
    fm=$(median "$work/res.floor.$n" 2)
    for t in floor record noq q list rename mmv; do
        [ -f "$work/res.$t.$n" ] || continue
        c=$(median "$work/res.$t.$n" 1)
        m=$(median "$work/res.$t.$n" 2)
        awk -v n="$n" -v t="$(label "$t")" -v c="$c" -v m="$m" -v fc="$fc" -v fm="$fm" 'BEGIN {
            printf "| %d | %s | %.3f | %.2f | %.2f | %.1f | %.2f |\n", n, t, c, c / fc, c / n * 1e6, m / 1024, m / fm
        }'
    done
done
if [ -f "$work/strace.noq" ]; then
    printf '\nSystem calls per picture at 10000 files (strace -c -f; calls / N, errors in brackets):\n\n'
    printf '| run | calls per picture |\n|---|---|\n'
    for t in noq q list; do
        calls=$(awk -v n=10000 '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
                    c = $4; e = ($5 ~ /^[0-9]+$/) ? $5 : 0
                    if (c >= n / 100) { s = sprintf("%s %s %.2f", s, $NF, c / n); if (e > 0) s = s sprintf(" (%.2f)", e / n) }
                    else if ($NF == "getdents64") g = c
                } END { printf "%s; getdents64 %d in all", s, g }' "$work/strace.$t")
        printf '| %s |%s |\n' "$(label "$t")" "$calls"
    done
fi
if [ -s "$work/gbench" ]; then
    printf '\n```text\n'
    grep -E '^(BM_|Benchmark|-)' "$work/gbench"
    printf '```\n'
fi
