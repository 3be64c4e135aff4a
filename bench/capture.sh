#!/bin/sh
# Benchmark of naming by capture date: a -noq -q run with -e date parts
# against the same run with -f parts, over N JPEG files on tmpfs, each a few
# KiB with a real Exif header (the corpus's jpeg_original.jpg padded by an
# APP2 segment, its DateTimeOriginal spread over three days).  Prints the
# median CPU seconds (user + system) and peak resident memory of REPS runs
# of each, the runs taking turns, and the system calls per file of one run
# of each under `strace -c -f` when strace is installed.
#
#   bench/capture.sh [-n N] [-r REPS]
set -eu

n=10000
reps=7
while getopts n:r: opt; do
    case $opt in
        n) n=$OPTARG ;;
        r) reps=$OPTARG ;;
        *) echo "usage: $0 [-n N] [-r REPS]" >&2; exit 2 ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/common.sh"
build_tolvane
make_work tolvane-bench-capture

# Three pictures, taken on 14, 15 and 16 June 2025, each padded to 4 KiB.
python3 - "$root/tests/capture/corpus/jpeg_original.jpg" "$work" <<'PY'
import struct, sys
jpeg = open(sys.argv[1], 'rb').read()
pad = 4096 - len(jpeg) - 4
app2 = b'\xff\xe2' + struct.pack('>H', pad + 2) + b'\0' * pad
for i, day in enumerate((b'14', b'15', b'16')):
    shot = jpeg.replace(b'2025:06:14 15:30:12', b'2025:06:' + day + b' 15:30:12')
    open('%s/shot%d.jpg' % (sys.argv[2], i), 'wb').write(shot[:2] + app2 + shot[2:])
PY

# A fresh "$work/d" of N pictures, a third of them taken on each day.
make_dir() {
    rm -rf "$work/d"
    python3 - "$work" "$n" <<'PY'
import os, sys
work, n = sys.argv[1], int(sys.argv[2])
shots = [open('%s/shot%d.jpg' % (work, k), 'rb').read() for k in range(3)]
os.mkdir(work + '/d')
for i in range(n):
    with open('%s/d/DSC%06d.JPG' % (work, i), 'wb') as f:
        f.write(shots[i * 3 // n])
PY
}

args() {
    case $1 in
        f) echo "-noq -q -f yyyy -f mm -f dd -u _ -c 4 9 -u .jpg d" ;;
        e) echo "-noq -q -e yyyy -e mm -e dd -u _ -c 4 9 -u .jpg d" ;;
    esac
}

# run KIND: one measured run, appended to "$work/res.KIND".
run() {
    make_dir
    # shellcheck disable=SC2046
    (cd "$work" && "$measure" "$work/res.$1" "$tolvane" $(args "$1") >/dev/null 2>&1)
    [ -e "$work/d/20250614_000000.jpg" ] || [ "$1" = f ] || { echo "the -e run did not rename" >&2; exit 1; }
}

i=0
while [ "$i" -lt "$reps" ]; do
    if [ $((i % 2)) -eq 0 ]; then run f; run e; else run e; run f; fi
    i=$((i + 1))
done

fc=$(median "$work/res.f" 1)
fm=$(median "$work/res.f" 2)
printf '| run (N = %d) | CPU s | CPU / -f run | us per file | peak RSS MiB |\n|---|---:|---:|---:|---:|\n' "$n"
for k in f e; do
    c=$(median "$work/res.$k" 1)
    m=$(median "$work/res.$k" 2)
    awk -v k="tolvane $(args "$k")" -v c="$c" -v m="$m" -v fc="$fc" -v n="$n" 'BEGIN {
        printf "| `%s` | %.3f | %.2f | %.2f | %.1f |\n", k, c, c / fc, c / n * 1e6, m / 1024
    }'
done

if command -v strace >/dev/null 2>&1; then
    printf '\nSystem calls per file (strace -c -f):\n\n| call | -f run | -e run |\n|---|---:|---:|\n'
    for k in f e; do
        make_dir
        # shellcheck disable=SC2046
        (cd "$work" && strace -c -f -o "$work/strace.$k" "$tolvane" $(args "$k") >/dev/null 2>&1) || true
    done
    awk -v n="$n" '
        FNR == 1 { k = (FILENAME ~ /strace\.f$/) ? "f" : "e" }
        $1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { c[$NF, k] = $4; seen[$NF] = 1 }
        END {
            for (s in seen) {
                f = c[s, "f"] + 0; e = c[s, "e"] + 0
                if (f >= n / 10 || e >= n / 10) printf "| %s | %.2f | %.2f |\n", s, f / n, e / n
                tf += f; te += e
            }
            printf "| all | %.2f | %.2f |\n", tf / n, te / n
        }' "$work/strace.f" "$work/strace.e" | sort
fi
