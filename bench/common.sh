# What the benchmark scripts share; sourced with `root` set to the repository.

# build_tolvane: a release tolvane and the measuring wrapper in
# "$root/build/bench" ("$build"), their paths in `tolvane` and `measure`.
build_tolvane() {
    build="$root/build/bench"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
    cmake --build "$build" --target tolvane -j8 >/dev/null
    cc -O2 -Wall -Wextra -o "$build/measure" "$root/bench/measure.c"
    tolvane="$build/tolvane"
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

# median FILE COLUMN
median() {
    sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
