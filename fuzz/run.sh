#!/bin/sh
# Builds the fuzz preset and runs every target for a bounded time (60 s each
# unless FUZZ_SECONDS says otherwise) from a temporary copy of its committed
# seed corpus, the targets side by side (each fuzzer is one process).  Fails
# on any finding; the crashing input is left in the printed directory.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

cmake --workflow --preset fuzz

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-fuzz-XXXXXX")
targets=$(grep '^[a-z]' fuzz/targets.txt)

fuzz_one() {
    target=$1
    mkdir -p "$work/$target/corpus" "$work/$target/findings"
    cp fuzz/corpus/$target/* "$work/$target/corpus/"
    if build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work/$target/findings/" "$work/$target/corpus" >"$work/$target/log" 2>&1; then
        echo 0 >"$work/$target/status"
    else
        echo 1 >"$work/$target/status"
    fi
}

for target in $targets; do
    fuzz_one "$target" &
done
wait

status=0
for target in $targets; do
    log="$work/$target/log"
    if [ "$(cat "$work/$target/status")" != 0 ]; then
        status=1
        tail -n 40 "$log"
        echo "fuzz_$target: FINDING, input kept in $work/$target/findings/"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: ${runs:-?} executions in ${seconds} s"
done
[ "$status" -ne 0 ] || rm -rf "$work"
exit "$status"
