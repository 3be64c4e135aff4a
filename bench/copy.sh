#!/bin/sh
# Benchmark of an import across file systems: a card on tmpfs into a library
# on the disk.
#
# For each size N:BYTES, a card of N pictures of random bytes (BYTES / N
# each) made once by bench/make_card.py (DCIM/100MSDCF ..., dated over 10
# days from 2024-12-30 UTC in the order of their paths, MISC/notes.txt and a
# dot folder beside them); every run copies it into a fresh, empty library:
#   floor     bench/copy_floor.c: each picture copied with copy_file_range
#             (sendfile once the kernel refuses that across the two file
#             systems) to LIB/yyyy/yyyymmdd/yyyymmdd_NNNNN.jpg with its
#             modification time, one syncfs, then each copy's cached pages
#             dropped (posix_fadvise DONTNEED), read back, compared
#   cp + cmp  cp -r --preserve=timestamps CARD LIB/card, sync -f LIB, the
#             copies' cached pages dropped (copy_floor -drop), then cmp of
#             every file with its source, one cmp each
#   tolvane   tolvane -noq -q -tree -to LIB -copy -f yyyy -u / -f yyyy -f mm
#             -f dd -u / -f yyyy -f mm -f dd -u _ -n5 -x CARD
# Before each run the previous library is removed and the disk synced, so
# every run starts with none of the library in the page cache and nothing
# of it waiting to be written; -D also drops the whole page cache
# (/proc/sys/vm/drop_caches, as root) before each run.  Each floor and
# tolvane run is checked to leave the same names, sizes and modification
# times (and the same bytes in its first and last copy).  The rows take
# turns; the table shows the medians of wall time, CPU (user + system) and
# peak resident memory.  A tolvane without -nopause waits 10 s at the end
# of a -noq run: that pause is taken off its wall time.  A tolvane without
# -copy gets no row (BENCH_ALL=1 runs it anyway); TOLVANE=BINARY measures
# that binary instead of building one.
#
#   bench/copy.sh [-s "500:2147483648 20000:209715200"] [-r REPS] [-L DIR] [-D]
#
# The library goes under DIR (default /var/tmp), which must be on the disk.
# The defaults take about five minutes.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
copy_options "$@"
export TZ=UTC
build_tolvane
cc -O2 -Wall -Wextra -o "$build/copy_floor" "$root/bench/copy_floor.c"
make_work tolvane-bench-copy
make_disk_dir "$lib_base" tolvane-bench-lib
lib=$disk fs=$disk_fs
noq_flags "$tolvane"
rows="floor cp"
if knows "$tolvane" -copy; then rows="$rows tolvane"; fi
mkdir "$work/cwd"

# An empty library, nothing of the disk's waiting to be written.
fresh_library() {
    rm -rf "$lib"
    mkdir "$lib"
    sync
    if [ "$drop_all" = 1 ]; then echo 3 >/proc/sys/vm/drop_caches; fi
    printf '1\n' >"$work/cwd/number.nxt"
}

# The copies in the library: path, size and modification time, sorted.
listing() {
    (cd "$lib" && find . -name '*.jpg' -printf '%P %s %T@\n' | LC_ALL=C sort)
}

# check KEY ROW: the library holds what the floor makes of the card.
check() {
    case $2 in
        cp) count=$(find "$lib/card/DCIM" -type f | wc -l)
            ok=0
            [ "$count" -eq "$(wc -l <"$work/ref.$1")" ] || ok=1 ;;
        *) listing | cmp -s - "$work/ref.$1" && ok=0 || ok=1
            first=$(head -n 1 "$work/ref.$1" | cut -d' ' -f1)
            cmp -s "$lib/$first" "$work/card/DCIM/100MSDCF/DSC00001.JPG" || ok=1 ;;
    esac
    if [ "$ok" -ne 0 ]; then
        echo "$2 did not copy the card as the floor does ($1, see $work and $lib)" >&2
        trap - EXIT
        exit 1
    fi
}

# run ROW KEY: one measured run, appended to "$work/res.ROW.KEY".
run() {
    fresh_library
    out="$work/res.$1.$2"
    # shellcheck disable=SC2016
    case $1 in
        floor) "$measure" "$out" "$build/copy_floor" "$work/card" "$lib" ;;
        cp) "$measure" "$out" sh -c '
                cp -r --preserve=timestamps "$1" "$2/card" && sync -f "$2" && "$3" -drop "$2" &&
                cd "$1" && find . -type f | while IFS= read -r f; do cmp -s "$f" "$2/card/$f" || exit 1; done' \
                sh "$work/card" "$lib" "$build/copy_floor" ;;
        tolvane)
            # shellcheck disable=SC2086
            (cd "$work/cwd" && "$measure" "$out" "$tolvane" -noq -q $noq_extra -tree -to "$lib" -copy \
                -f yyyy -u / -f yyyy -f mm -f dd -u / -f yyyy -f mm -f dd -u _ -n5 -x "$work/card" \
                >"$work/out" 2>"$work/err") || { cat "$work/err" >&2; echo "tolvane failed at $2" >&2; exit 1; }
            ;;
    esac
    check "$2" "$1"
}

for size in $sizes; do
    n=${size%%:*}
    bytes=${size#*:}
    rm -rf "$work/card"
    python3 "$root/bench/make_card.py" random "$work/card" "$n" --bytes "$bytes" --days 10
    # The copies to expect, from a floor run that is not measured.
    fresh_library
    "$build/copy_floor" "$work/card" "$lib"
    listing >"$work/ref.$size"
    i=0
    while [ "$i" -lt "$reps" ]; do
        # shellcheck disable=SC2086
        for t in $(rotate "$i" $rows); do run "$t" "$size"; done
        i=$((i + 1))
    done
done
rm -rf "$work/card" "$lib"

label() {
    case $1 in
        floor) echo "floor (copy_file_range or sendfile, syncfs, drop, read back)" ;;
        cp) echo "cp -r, sync -f, drop, cmp each" ;;
        tolvane) echo "tolvane -noq -q -tree -to LIB -copy ... -n5 -x CARD" ;;
    esac
}

printf 'Library on %s (%s); card on %s.\n\n' "$lib_base" "$fs" "$(stat -f -c %T "$work")"
copy_table "floor cp tolvane" -copy
