#!/bin/sh
# Benchmark of -verify: a library on the disk checked against its history.
#
# For each size N:BYTES, a card of N pictures of random bytes (BYTES / N
# each, bench/make_card.py) is imported once into a fresh library on the
# disk (tolvane -noq -q -tree -to LIB -copy ..., not measured); then the
# rows take turns, each run starting from the disk:
#   floor     bench/verify_floor.c: each file of the history's copies, in the
#             order of their paths, opened, its cached pages dropped
#             (posix_fadvise DONTNEED), read once in 1 MiB reads and summed
#             with XXH3-128
#   ahead     the same, but the next files (at most 8 and 64 MiB) are asked
#             of the device (POSIX_FADV_WILLNEED) while one is read, as
#             tolvane does (verify_floor -ahead): the floor of that way
#   tolvane   tolvane -verify LIB
# Before each run the disk is synced and, as root, the whole page cache
# dropped (echo 3 >/proc/sys/vm/drop_caches), so the folders and the
# history come from the disk too; both rows drop each file's pages before
# reading it anyway.  The floor's sums are checked once against the
# history's, and every tolvane run must end with status 0 and every file
# checked.  The table shows the medians of wall time, CPU (user + system)
# and peak resident memory.  A tolvane without -verify gets no row
# (BENCH_ALL=1 runs it anyway); TOLVANE=BINARY measures that binary
# instead of building one.
#
#   bench/verify.sh [-s "500:2147483648 20000:209715200"] [-r REPS] [-L DIR]
#
# The library goes under DIR (default /var/tmp), which must be on the disk.
# The defaults take a few minutes.
set -eu

sizes="500:2147483648 20000:209715200"
reps=5
lib_base=/var/tmp
while getopts s:r:L: opt; do
    case $opt in
        s) sizes=$OPTARG ;;
        r) reps=$OPTARG ;;
        L) lib_base=$OPTARG ;;
        *) echo "usage: $0 [-s N:BYTES...] [-r REPS] [-L DIR]" >&2; exit 2 ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
export TZ=UTC
build_tolvane
cc -O2 -Wall -Wextra -o "$build/verify_floor" "$root/bench/verify_floor.c"
make_work tolvane-bench-verify
make_disk_dir "$lib_base" tolvane-bench-lib
lib=$disk fs=$disk_fs
rows="floor ahead"
if knows "$tolvane" -verify; then rows="$rows tolvane"; fi
dropped="each file's pages (posix_fadvise)"
[ -w /proc/sys/vm/drop_caches ] && dropped="the whole page cache (drop_caches) and each file's pages"
mkdir "$work/cwd"

from_disk() {
    sync
    if [ -w /proc/sys/vm/drop_caches ]; then echo 3 >/proc/sys/vm/drop_caches; fi
}

# The history's copies, "path<TAB>sum", in the order of their paths.
copies() {
    tr -d '\r' <"$lib/tolvane.his" |
        sed -n 's/^copy "[^"]*" "\([^"]*\)" [0-9]* -\{0,1\}[0-9]* xxh128:\([0-9a-f]\{32\}\)$/\1\t\2/p' | LC_ALL=C sort
}

# run ROW KEY: one measured run, appended to "$work/res.ROW.KEY".
run() {
    from_disk
    out="$work/res.$1.$2"
    case $1 in
        floor) "$measure" "$out" "$build/verify_floor" "$lib" "$work/list" >/dev/null ;;
        ahead) "$measure" "$out" "$build/verify_floor" -ahead "$lib" "$work/list" >/dev/null ;;
        tolvane)
            (cd "$work/cwd" && "$measure" "$out" "$tolvane" -nopause -verify "$lib" >"$work/out" 2>"$work/err") ||
                { cat "$work/out" "$work/err" >&2; echo "tolvane -verify failed at $2" >&2; exit 1; }
            grep -qx "Checked $n files: 0 changed, 0 missing" "$work/out" ||
                { cat "$work/out" >&2; echo "tolvane -verify did not check $n files at $2" >&2; exit 1; }
            ;;
    esac
}

for size in $sizes; do
    n=${size%%:*}
    bytes=${size#*:}
    rm -rf "$work/card" "$lib"
    mkdir "$lib"
    python3 "$root/bench/make_card.py" random "$work/card" "$n" --bytes "$bytes" --days 10
    printf '1\n' >"$work/cwd/number.nxt"
    (cd "$work/cwd" && "$tolvane" -noq -q -nopause -tree -to "$lib" -copy -f yyyy -u / -f yyyy -f mm -f dd -u / \
        -f yyyy -f mm -f dd -u _ -n5 -x "$work/card" >/dev/null)
    rm -rf "$work/card"
    copies >"$work/sums"
    [ "$(wc -l <"$work/sums")" -eq "$n" ] || { echo "the import recorded $(wc -l <"$work/sums") copies, not $n" >&2; exit 1; }
    cut -f1 "$work/sums" >"$work/list"
    for way in "" -ahead; do
        # shellcheck disable=SC2086
        "$build/verify_floor" $way "$lib" "$work/list" | awk '{ print $2 "\t" $1 }' | cmp -s - "$work/sums" ||
            { echo "the floor's sums ($way) differ from the history's" >&2; exit 1; }
    done
    i=0
    while [ "$i" -lt "$reps" ]; do
        # shellcheck disable=SC2086
        for t in $(rotate "$i" $rows); do run "$t" "$size"; done
        i=$((i + 1))
    done
done
rm -rf "$lib"

label() {
    case $1 in
        floor) echo "floor (drop, 1 MiB reads, XXH3-128, file by file)" ;;
        ahead) echo "floor, the next files asked for ahead" ;;
        tolvane) echo "tolvane -verify LIB" ;;
    esac
}

printf 'Library on %s (%s); before each run: sync, then %s dropped.\n\n' "$lib_base" "$fs" "$dropped"
printf '| files | MiB | row | wall s | wall / floor | MiB/s | CPU s | peak RSS MiB |\n'
printf '|---:|---:|---|---:|---:|---:|---:|---:|\n'
for size in $sizes; do
    n=${size%%:*}
    bytes=${size#*:}
    fw=$(median "$work/res.floor.$size" 3)
    for t in floor ahead tolvane; do
        if [ ! -f "$work/res.$t.$size" ]; then
            printf '| %d | %d | %s | to be measured (this tolvane has no -verify) | | | | |\n' "$n" $((bytes >> 20)) "$(label "$t")"
            continue
        fi
        c=$(median "$work/res.$t.$size" 1)
        m=$(median "$work/res.$t.$size" 2)
        w=$(median "$work/res.$t.$size" 3)
        awk -v n="$n" -v b="$bytes" -v t="$(label "$t")" -v c="$c" -v m="$m" -v w="$w" -v fw="$fw" 'BEGIN {
            printf "| %d | %d | %s | %.2f | %.2f | %.0f | %.2f | %.1f |\n", n, b / 1048576, t, w, w / fw, b / 1048576 / w, c, m / 1024
        }'
    done
done
