# What the benchmark scripts share; sourced with `root` set to the repository.

# build_tolvane: a release tolvane and the measuring wrapper in
# "$root/build/bench" ("$build"), their paths in `tolvane` and `measure`.
# With TOLVANE set in the environment, that binary is measured instead and
# nothing is built but the wrapper.
build_tolvane() {
    build="$root/build/bench"
    mkdir -p "$build"
    if [ -n "${TOLVANE:-}" ]; then
        tolvane=$TOLVANE
    else
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
        cmake --build "$build" --target tolvane -j8 >/dev/null
        tolvane="$build/tolvane"
    fi
    cc -O2 -Wall -Wextra -o "$build/measure" "$root/bench/measure.c"
    measure="$build/measure"
}

# make_work NAME: "$work", a new directory on tmpfs where there is one,
# removed when the script ends.
make_work() {
    base=/dev/shm
    [ -d "$base" ] && [ -w "$base" ] || base=/tmp
    work=$(mktemp -d "$base/$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
}

# make_disk_dir BASE NAME: a fresh folder below BASE in `disk`, removed with
# the work folder, and in `disk_fs` the type of its file system, which must
# be a disk's: a benchmark of syncs or copies onto tmpfs measures nothing.
make_disk_dir() {
    disk=$(mktemp -d "$1/$2.XXXXXX")
    trap 'rm -rf "$work" "$disk"' EXIT INT TERM
    # Mounts stacked on one folder each give a line: the first is the one seen.
    disk_fs=$(findmnt -n -o FSTYPE -T "$disk" 2>/dev/null | head -n 1)
    [ -n "$disk_fs" ] || disk_fs=$(stat -f -c %T "$disk")
    case $disk_fs in
        tmpfs|ramfs) echo "$1 is on $disk_fs, not on a disk: give another with -L" >&2; exit 2 ;;
    esac
}

# median FILE COLUMN
median() {
    sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# knows BINARY OPTION: whether the help text of that tolvane names OPTION,
# so that rows of options not built yet are left out instead of failing.
# BENCH_ALL=1 in the environment runs every row regardless.
knows() {
    [ "${BENCH_ALL:-0}" = 1 ] && return 0
    "$1" --help 2>&1 | grep -qE -- "(^|[^a-z0-9])$2([^a-z0-9]|\$)"
}

# noq_flags BINARY: in `noq_extra` the options that end a -noq run without
# its pause where that tolvane has them, and in `noq_pause` the seconds the
# run still waits at its end otherwise (taken off its wall time).
noq_flags() {
    if knows "$1" -nopause; then noq_extra=-nopause noq_pause=0; else noq_extra="" noq_pause=10; fi
}

# rotate I WORD...: the words turned left I times, so that no row always
# runs first or last.
rotate() {
    r_i=$1
    shift
    while [ "$r_i" -gt 0 ]; do
        r_first=$1
        shift
        set -- "$@" "$r_first"
        r_i=$((r_i - 1))
    done
    echo "$@"
}

# The table of a copy benchmark: for each N:BYTES of $sizes a row for each
# of ROWS, from $work/res.ROW.N:BYTES (CPU s, peak KiB and wall s a line; the
# medians taken), the wall time against the floor's and without tolvane's
# closing pause ($noq_pause); `label ROW` names a row.  A row not measured
# says that this tolvane lacks OPTION.
#   copy_table ROWS OPTION
copy_table() {
    printf '| pictures | MiB | row | wall s | wall / floor | MiB/s | CPU s | peak RSS MiB |\n'
    printf '|---:|---:|---|---:|---:|---:|---:|---:|\n'
    for size in $sizes; do
        n=${size%%:*}
        bytes=${size#*:}
        fw=$(median "$work/res.floor.$size" 3)
        for t in $1; do
            if [ ! -f "$work/res.$t.$size" ]; then
                printf '| %d | %d | %s | to be measured (this tolvane has no %s) | | | | |\n' "$n" $((bytes >> 20)) "$(label "$t")" "$2"
                continue
            fi
            pause=0
            [ "$t" = tolvane ] && pause=$noq_pause
            c=$(median "$work/res.$t.$size" 1)
            m=$(median "$work/res.$t.$size" 2)
            awk -v p="$pause" '{ print $3 - p }' "$work/res.$t.$size" >"$work/wall"
            w=$(median "$work/wall" 1)
            awk -v n="$n" -v b="$bytes" -v t="$(label "$t")" -v c="$c" -v m="$m" -v w="$w" -v fw="$fw" 'BEGIN {
                printf "| %d | %d | %s | %.2f | %.2f | %.0f | %.2f | %.1f |\n", n, b / 1048576, t, w, w / fw, b / 1048576 / w, c, m / 1024
            }'
        done
    done
}

# The options of a copy benchmark: -s the sizes (N:BYTES ...), -r the runs of
# each row, -L the folder on the disk for the drives, -D every cached page
# dropped (drop_caches) before each run, not only the copies'.
#   copy_options "$@"
copy_options() {
    sizes="500:2147483648 20000:209715200"
    reps=3
    lib_base=/var/tmp
    drop_all=0
    while getopts s:r:L:D opt; do
        case $opt in
            s) sizes=$OPTARG ;;
            r) reps=$OPTARG ;;
            L) lib_base=$OPTARG ;;
            D) drop_all=1 ;;
            *) echo "usage: $0 [-s N:BYTES...] [-r REPS] [-L DIR] [-D]" >&2; exit 2 ;;
        esac
    done
}
