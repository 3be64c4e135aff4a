#!/bin/bash
# The watch's figures: bench/watch.sh TOLVANE [SECONDS [RUNS]] runs the card
# test of -watch (tests/cards/watch.sh cards, root needed) RUNS times (3 by
# default), each with the CPU time of the wait measured over SECONDS (60 by
# default), and prints what it measured: that CPU time, and for each card
# mounted while the watch waits the time from the mount to the first copy
# recorded in the library's history.
set -u
here=$(cd "$(dirname "$0")" && pwd)
for ((run = 1; run <= ${3:-3}; run++)); do
    WATCH_WAIT=${2:-60} bash "$here/../tests/cards/watch.sh" "$1" cards 2>&1 | sed -n "s/^measured: /run $run: /p"
done
