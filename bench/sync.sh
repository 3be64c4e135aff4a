#!/bin/sh
# Benchmark of what durable records cost: two tolvane binaries, one from
# before the history, number.nxt and the directory were synced and one from
# after, on tmpfs and on the disk.
#
# Every run renames DSC000000.JPG upwards (N pictures, plus three names that
# do not match) to w000000.jpg upwards in a fresh directory, as bench/run.sh
# does: `tolvane -noq -q -u w -c 4 9 -u .jpg DIR`, and the two-pass form
# with -q answered y.  The directory is made with touch, then the disk is
# synced, so a run pays for the writes of its own renames only.  The two
# binaries take turns; the table shows the medians of CPU (user + system)
# and wall time, and after / before, and the wall times' lowest and highest
# (on a shared disk the same binary varied by two times between runs).  A binary without -nopause waits 10 s
# at the end of a -noq run and 2 s after two passes: the pause is taken off
# its wall time (one with -nopause is given it).  With strace installed, the
# sync calls of one -noq run of each binary on the disk are counted too.
#
#   bench/sync.sh -b BEFORE -a AFTER [-n N] [-r REPS] [-L DIR] [-k]
#   bench/sync.sh -s -a AFTER [-n N] [-r REPS] [-L DIR] [-k]
#
# -s measures AFTER against itself with the syncs left out (bench/nosync.c,
# preloaded), as BEFORE.  -k adds the rows of a run with a counter,
# `-u w -n5 -u .jpg` (number.nxt beside DIR, holding 1), to those of -c.
# DIR (default /var/tmp) must be on the disk.  The defaults (N = 100,000,
# 5 runs of each row) take about six minutes; -k twice that.
set -eu

n=100000
reps=5
disk_base=/var/tmp
before=""
after=""
unsynced=0
forms=c
usage="usage: $0 {-b BEFORE | -s} -a AFTER [-n N] [-r REPS] [-L DIR] [-k]"
while getopts b:a:n:r:L:sk opt; do
    case $opt in
        b) before=$OPTARG ;;
        a) after=$OPTARG ;;
        n) n=$OPTARG ;;
        r) reps=$OPTARG ;;
        L) disk_base=$OPTARG ;;
        s) unsynced=1 ;;
        k) forms="c n5" ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
[ "$unsynced" = 1 ] && before=$after
if [ ! -x "$before" ] || [ ! -x "$after" ]; then
    echo "$usage (tolvane binaries)" >&2
    exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
mkdir -p "$root/build/bench"
cc -O2 -Wall -Wextra -o "$root/build/bench/measure" "$root/bench/measure.c"
measure="$root/build/bench/measure"
preload=""
if [ "$unsynced" = 1 ]; then
    cc -O2 -Wall -Wextra -shared -fPIC -o "$root/build/bench/nosync.so" "$root/bench/nosync.c"
    preload="$root/build/bench/nosync.so"
fi
make_work tolvane-bench-sync
make_disk_dir "$disk_base" tolvane-bench-sync
printf 'y\n' >"$work/yes"
seq -f 'DSC%06g.JPG' 0 $((n - 1)) >"$work/list"
printf '%s\n' notes.txt IMG_0001.JPG readme >>"$work/list"

binary() { if [ "$1" = before ]; then echo "$before"; else echo "$after"; fi; }
place() { if [ "$1" = tmpfs ]; then echo "$work"; else echo "$disk"; fi; }
# components FORM: the name components of a row.
components() { if [ "$1" = n5 ]; then echo "-u w -n5 -u .jpg"; else echo "-u w -c 4 9 -u .jpg"; fi; }
# env_of BUILD: how that binary is started (the syncs left out for -s's BEFORE).
env_of() { if [ "$1" = before ] && [ -n "$preload" ]; then echo "env LD_PRELOAD=$preload"; fi; }

# run FS BUILD MODE FORM: one measured run, appended to "$work/res.FS.BUILD.MODE.FORM".
run() {
    base=$(place "$1")
    bin=$(binary "$2")
    rm -rf "$base/d"
    mkdir "$base/d"
    (cd "$base/d" && xargs touch <"$work/list")
    printf '1\n' >"$base/number.nxt"
    sync
    noq_flags "$bin"
    out="$work/res.$1.$2.$3.$4"
    # shellcheck disable=SC2086
    case $3 in
        noq) (cd "$base" && $(env_of "$2") "$measure" "$out" "$bin" -noq -q $noq_extra $(components "$4") d >/dev/null 2>&1) ;;
        q) (cd "$base" && $(env_of "$2") "$measure" "$out" "$bin" -q $noq_extra $(components "$4") d <"$work/yes" >/dev/null 2>&1) ;;
    esac
    pause=0
    [ -z "$noq_extra" ] && { [ "$3" = noq ] && pause=10 || pause=2; }
    tail -n 1 "$out" | awk -v p="$pause" '{ print $1, $2, $3 - p }' >>"$out.wall"
    if [ "$4" = n5 ]; then
        first=w00001.jpg last=$(printf 'w%05d.jpg' "$n")
    else
        first=w000000.jpg last=$(printf 'w%06d.jpg' $((n - 1)))
    fi
    if [ ! -e "$base/d/$first" ] || [ ! -e "$base/d/$last" ] || [ -e "$base/d/DSC000000.JPG" ]; then
        echo "the $2 binary did not rename the files on $1 ($3 $4)" >&2
        exit 1
    fi
}

i=0
while [ "$i" -lt "$reps" ]; do
    for fs in tmpfs disk; do
        for form in $forms; do
            for mode in noq q; do
                for b in $(rotate $((i % 2)) before after); do run "$fs" "$b" "$mode" "$form"; done
            done
        done
    done
    i=$((i + 1))
done

# range FILE: the lowest and highest wall time in it.
range() {
    sort -n -k3,3 "$1" | awk 'NR == 1 { lo = $3 } { hi = $3 } END { printf "%.3f to %.3f", lo, hi }'
}

label() {
    if [ "$1" = noq ]; then l="-noq -q"; else l="-q, two passes"; fi
    if [ "$2" = n5 ]; then echo "$l, -n5"; else echo "$l, -c"; fi
}

printf 'N = %d; tmpfs on %s, the disk %s (%s).\n\n' "$n" "$(stat -f -c %T "$work")" "$disk_base" "$disk_fs"
[ "$unsynced" = 1 ] && printf 'BEFORE is AFTER with the syncs left out.\n\n'

printf '| file system | run | CPU s before | CPU s after | after / before | wall s before | wall s after | after / before | wall range before | wall range after |\n'
printf '|---|---|---:|---:|---:|---:|---:|---:|---|---|\n'
for fs in tmpfs disk; do
    for form in $forms; do
        for mode in noq q; do
            res="$work/res.$fs"
            cb=$(median "$res.before.$mode.$form.wall" 1)
            ca=$(median "$res.after.$mode.$form.wall" 1)
            wb=$(median "$res.before.$mode.$form.wall" 3)
            wa=$(median "$res.after.$mode.$form.wall" 3)
            rb=$(range "$res.before.$mode.$form.wall")
            ra=$(range "$res.after.$mode.$form.wall")
            name=$fs
            [ "$fs" = disk ] && name=$disk_fs
            awk -v f="$name" -v t="$(label "$mode" "$form")" -v cb="$cb" -v ca="$ca" -v wb="$wb" -v wa="$wa" -v rb="$rb" -v ra="$ra" 'BEGIN {
                printf "| %s | %s | %.3f | %.3f | %.2f | %.3f | %.3f | %.2f | %s | %s |\n", f, t, cb, ca, ca / cb, wb, wa, wa / wb, rb, ra
            }'
        done
    done
done

if command -v strace >/dev/null 2>&1; then
    printf '\nSync calls of one -noq run on the disk (strace -c -f):\n\n| binary | fsync | fdatasync | syncfs | sync_file_range |\n|---|---:|---:|---:|---:|\n'
    for b in before after; do
        bin=$(binary "$b")
        rm -rf "$disk/d"
        mkdir "$disk/d"
        (cd "$disk/d" && xargs touch <"$work/list")
        noq_flags "$bin"
        # shellcheck disable=SC2086
        printf '1\n' >"$disk/number.nxt"
        (cd "$disk" && $(env_of "$b") strace -c -f -o "$work/strace.$b" "$bin" -noq -q $noq_extra $(components "${forms##* }") d >/dev/null 2>&1) || true
        awk -v b="$b" '$NF ~ /^(fsync|fdatasync|syncfs|sync_file_range)$/ && $4 ~ /^[0-9]+$/ { c[$NF] = $4 }
            END { printf "| %s | %d | %d | %d | %d |\n", b, c["fsync"], c["fdatasync"], c["syncfs"], c["sync_file_range"] }' "$work/strace.$b"
    done
fi
