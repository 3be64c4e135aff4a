#!/bin/sh
# Benchmark of an import with a backup: a card on tmpfs into a library and a
# backup, both on the disk.
#
# For each size N:BYTES, a card of N pictures of random bytes (BYTES / N
# each) made once by bench/make_card.py, as bench/copy.sh makes it; every
# run copies it into a fresh, empty library and backup:
#   floor     bench/backup_floor.c: each picture read once in 8 MiB reads,
#             each read written into LIB/yyyy/yyyymmdd/yyyymmdd_NNNNN.jpg
#             and the same path below BAK, each copy given its modification
#             time; one syncfs of each drive; then each copy's cached pages
#             dropped (posix_fadvise DONTNEED), read back and compared with
#             its source, one copy after another (as bench/copy_floor.c)
#   overlap   the floor with the read-backs overlapped: the pages of 256 MiB
#             of copies dropped and asked for again (WILLNEED) at once, as
#             tolvane's blocks do, before they are compared
#   tolvane   tolvane -noq -q -tree -to LIB -copy -backup BAK -f yyyy -u /
#             -f yyyy -f mm -f dd -u / -f yyyy -f mm -f dd -u _ -n5 -x CARD
# Before each run the previous library and backup are removed and the disk
# synced; -D also drops the whole page cache (as root) before each run.
# Each tolvane run is checked to leave in both drives the names, sizes and
# modification times the floor leaves (and the bytes of the first copy).
# The rows take turns; the table shows the medians of wall time, CPU (user +
# system) and peak resident memory.  A tolvane without -backup gets no row;
# TOLVANE=BINARY measures that binary instead of building one.
#
#   bench/backup.sh [-s "500:2147483648 20000:209715200"] [-r REPS] [-L DIR] [-D]
#
# The library and the backup go under DIR (default /var/tmp), which must be
# on the disk.  The defaults take about five minutes.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
copy_options "$@"
export TZ=UTC
build_tolvane
cc -O2 -Wall -Wextra -o "$build/backup_floor" "$root/bench/backup_floor.c"
make_work tolvane-bench-backup
make_disk_dir "$lib_base" tolvane-bench-drives
drives=$disk fs=$disk_fs lib=$disk/lib bak=$disk/bak
noq_flags "$tolvane"
rows="floor overlap"
if knows "$tolvane" -backup; then rows="$rows tolvane"; fi
mkdir "$work/cwd"

# An empty library and backup, nothing of the disk's waiting to be written.
fresh_library() {
    rm -rf "$lib" "$bak"
    mkdir "$lib" "$bak"
    sync
    if [ "$drop_all" = 1 ]; then echo 3 >/proc/sys/vm/drop_caches; fi
    printf '1\n' >"$work/cwd/number.nxt"
}

# The copies in DRIVE: path, size and modification time, sorted.
listing() {
    (cd "$1" && find . -name '*.jpg' -printf '%P %s %T@\n' | LC_ALL=C sort)
}

# check KEY ROW: both drives hold what the floor makes of the card.
check() {
    ok=0
    first=$(head -n 1 "$work/ref.$1" | cut -d' ' -f1)
    for drive in "$lib" "$bak"; do
        listing "$drive" | cmp -s - "$work/ref.$1" || ok=1
        cmp -s "$drive/$first" "$work/card/DCIM/100MSDCF/DSC00001.JPG" || ok=1
    done
    if [ "$ok" -ne 0 ]; then
        echo "$2 did not copy the card as the floor does ($1, see $work and $drives)" >&2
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
        floor) "$measure" "$out" "$build/backup_floor" "$work/card" "$lib" "$bak" ;;
        overlap) "$measure" "$out" "$build/backup_floor" -overlap "$work/card" "$lib" "$bak" ;;
        tolvane)
            # shellcheck disable=SC2086
            (cd "$work/cwd" && "$measure" "$out" "$tolvane" -noq -q $noq_extra -tree -to "$lib" -copy -backup "$bak" \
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
    "$build/backup_floor" "$work/card" "$lib" "$bak"
    listing "$lib" >"$work/ref.$size"
    i=0
    while [ "$i" -lt "$reps" ]; do
        # shellcheck disable=SC2086
        for t in $(rotate "$i" $rows); do run "$t" "$size"; done
        i=$((i + 1))
    done
done
rm -rf "$work/card" "$lib" "$bak"

label() {
    case $1 in
        floor) echo "floor (one read, two writes, syncfs of each, drop and read back each)" ;;
        overlap) echo "floor, the read-backs of 256 MiB overlapped" ;;
        tolvane) echo "tolvane -noq -q -tree -to LIB -copy -backup BAK ... -n5 -x CARD" ;;
    esac
}

printf 'Library and backup on %s (%s); card on %s.\n\n' "$lib_base" "$fs" "$(stat -f -c %T "$work")"
copy_table "floor overlap tolvane" -backup
