#!/bin/bash
# The watch of -watch on real cards: watch.sh TOLVANE SCENARIO runs one
# scenario below with the built command waiting for cards, while the test
# mounts and unmounts exFAT images on loop devices through FUSE.  It exits 0
# when the scenario passes, 1 when it fails and 77 when it cannot run here
# (root, /dev/fuse, loop devices, exfat-fuse and exfatprogs needed).
# watch.sh -list prints the scenarios.  WATCH_WAIT=SECONDS sets how long the
# CPU time of the wait is measured (3 by default; bench/watch_wait.sh
# measures a minute).
set -u
PATH=$PATH:/usr/sbin:/sbin
CARDS_DIR=$(cd "$(dirname "$0")" && pwd)
. "$CARDS_DIR/lib.sh"

LOOPS=()  # every loop device attached here, detached on every exit

# new_card NAME LABEL FILES SIZE: an exFAT image with LABEL on a loop
# device, FILES pictures of SIZE bytes in DCIM/100CANON on it (random bytes,
# each picture's own), unmounted.
new_card() {
    local name=$1 loop
    truncate -s 96M "$BASE/$name.img"
    loop=$(losetup -f --show "$BASE/$name.img" 2>/dev/null) || skip "no loop device can be attached"
    LOOPS+=("$loop")
    mkfs.exfat -L "$2" "$loop" >/dev/null || { fail "mkfs.exfat failed"; exit 1; }
    mkdir -p "$BASE/$name"
    on_card "$name" 'mkdir -p "$0/DCIM/100CANON" && head -c $(($1 * $2)) /dev/urandom >"$0/all" &&
        split -b "$2" -d -a 4 --additional-suffix=.JPG "$0/all" "$0/DCIM/100CANON/IMG_" && rm "$0/all" &&
        touch -d "2025-06-14 12:00" "$0"/DCIM/100CANON/*' "$3" "$4"
}

loop_of() { losetup -n -O NAME -j "$BASE/$1.img"; }

# on_card NAME SCRIPT ARG...: sh -c SCRIPT with the card mounted in a mount
# namespace of its own, where the watch does not see it, at $0; unmounted
# after.
on_card() {
    local name=$1
    shift
    unshare -m --propagation private sh -c 'mount.exfat-fuse "$1" "$2" >/dev/null || exit 1
        card=$2 script=$3; shift 3; sh -c "$script" "$card" "$@"; status=$?; umount "$card"; exit $status' \
        - "$(loop_of "$name")" "$BASE/$name" "$@" ||
        { fail "the card $name could not be written"; exit 1; }
}

mount_card() {
    mount.exfat-fuse "$(loop_of "$1")" "$BASE/$1" >/dev/null || { fail "the card $1 could not be mounted"; exit 1; }
    MOUNTED+=("$BASE/$1")
}

unmount_card() { umount "$BASE/$1" || { ls -l /proc/$PID/fd /proc/$PID/cwd >&2; fail "the card $1 could not be unmounted"; exit 1; }; }

# The FUSE daemon of the card at BASE/NAME, by its command line.
fuse_daemon_of() { pgrep -x -f "mount.exfat-fuse $(loop_of "$1") $BASE/$1"; }

# The watch started on the library BASE/lib; sets PID.
start_watch() {
    mkdir -p "$BASE/lib"
    start watch /dev/null -import -watch -to "$BASE/lib"
}

# waiting PID: the watch is in its wait for the mounts, ppoll on one file
# without a timeout, within 30 seconds.
waiting() {
    local deadline=$((SECONDS + 30))
    until [[ "$(blocked_in "$1")" == "271 "*" 0x1 0x0" ]]; do
        [ "$(state_of "$1")" != ended ] || { fail "the watch ended"; return 1; }
        [ $SECONDS -lt $deadline ] || { fail "the watch is not waiting (blocked in $(blocked_in "$1"))"; return 1; }
        sleep 0.01
    done
}

copies_recorded() {
    local n
    n=$(grep -c '^copy' "$BASE/lib/tolvane.his" 2>/dev/null)
    echo "${n:-0}"
}

# mounted_and_imported NAME COUNT: mounts the card and waits until the
# library records COUNT copies in all, saying how long the first took.
mounted_and_imported() {
    local before start first="" deadline=$((SECONDS + 60))
    before=$(copies_recorded)
    start=$(now_ms)
    mount_card "$1"
    while [ "$(copies_recorded)" -lt "$2" ] && [ $SECONDS -lt $deadline ]; do
        [ -n "$first" ] || [ "$(copies_recorded)" -le "$before" ] || first=$(($(now_ms) - start))
        sleep 0.002
    done
    [ -n "$first" ] || first=$(($(now_ms) - start))
    say "measured: $1 mounted, its first copy recorded after ${first} ms"
    [ "$(copies_recorded)" -ge "$2" ] || fail "the library records $(copies_recorded) copies, not $2"
}

# CPU time PID spends in WATCH_WAIT seconds of waiting, printed.
measure_wait() {
    local seconds=${WATCH_WAIT:-3} before after
    waiting "$1" || return
    before=$(cut -d' ' -f1 "/proc/$1/schedstat")
    sleep "$seconds"
    after=$(cut -d' ' -f1 "/proc/$1/schedstat")
    say "measured: CPU time of the watch over $seconds s of waiting: $(((after - before) / 1000)) us"
}

# ---------------------------------------------------------------------------

# A card mounted before the start is imported first, then one mounted
# after; a tmpfs without DCIM is passed over; a card unmounted and mounted
# again with a new picture gets only that one (its mount point has a space,
# which the mount table escapes); SIGTERM in the wait ends the watch with
# status 0.
scenario_cards() {
    new_card a CANON 3 1000
    new_card "card b" NIKON 2 1000
    mount_card a
    start_watch
    waiting "$PID" || return
    [ "$(copies_recorded)" -eq 3 ] || fail "the card mounted before the start: $(copies_recorded) copies recorded, not 3"
    measure_wait "$PID"
    mount_tmpfs "$BASE/other" 1m
    waiting "$PID" || return
    mounted_and_imported "card b" 5
    waiting "$PID" || return
    unmount_card "card b"
    on_card "card b" 'head -c 1000 /dev/urandom >"$0/DCIM/100CANON/IMG_0002.JPG" &&
        touch -d "2025-06-15 12:00" "$0/DCIM/100CANON/IMG_0002.JPG"'
    mounted_and_imported "card b" 6
    waiting "$PID" || return
    kill -TERM "$PID"
    reap "$PID"
    RC=$?
    status_is 0
    check_copies "$BASE/lib" 6
    # How long each import took, in whole seconds, is left out.
    same 'stdout of the watch' <(sed -E 's/ in [0-9]+ s; / in N s; /' "$WORK/watch.out") <<EOF
Waiting for a card with a DCIM folder; Ctrl-C ends the watch
Card $BASE/a
Importing $BASE/a into $BASE/lib (given by -to)
Copied DCIM/100CANON/IMG_0000.JPG 2025/2025-06-14/20250614_0001.jpg
Copied DCIM/100CANON/IMG_0001.JPG 2025/2025-06-14/20250614_0002.jpg
Copied DCIM/100CANON/IMG_0002.JPG 2025/2025-06-14/20250614_0003.jpg
Copied 3 pictures (2.9 KiB) in N s; 0 already in the library; 0 failed.
Every picture on the card is in the library.
Card $BASE/card b
Importing $BASE/card b into $BASE/lib (given by -to)
Copied DCIM/100CANON/IMG_0000.JPG 2025/2025-06-14/20250614_0004.jpg
Copied DCIM/100CANON/IMG_0001.JPG 2025/2025-06-14/20250614_0005.jpg
Copied 2 pictures (2.0 KiB) in N s; 0 already in the library; 0 failed.
Every picture on the card is in the library.
Card $BASE/card b
Importing $BASE/card b into $BASE/lib (given by -to)
Passed over DCIM/100CANON/IMG_0000.JPG: already in 2025/2025-06-14/20250614_0004.jpg
Passed over DCIM/100CANON/IMG_0001.JPG: already in 2025/2025-06-14/20250614_0005.jpg
Copied DCIM/100CANON/IMG_0002.JPG 2025/2025-06-15/20250615_0001.jpg
Copied 1 picture (1000 B) in N s; 2 already in the library; 0 failed.
Every picture on the card is in the library.
Watch ended by SIGTERM
EOF
    # The pictures of random bytes hold no capture date, which each import says.
    same 'stderr of the watch' <(grep -v '^No capture date in DCIM/100CANON/IMG_000[0-2].JPG, its modification time is used$' "$WORK/watch.err") </dev/null
}

# More pictures than a block of copies holds (1,024), so that an import can
# be caught with some copies recorded and others under hidden names.
PICTURES=2000

# copies_begun: waits until the import has recorded copies and made hidden
# names, the moment to pull the card or stop the watch.
copies_begun() {
    local deadline=$((SECONDS + 60))
    until [ "$(copies_recorded)" -gt 0 ] && compgen -G "$BASE/lib/2025/2025-06-14/.tolvane-copy-*" >/dev/null; do
        [ $SECONDS -lt $deadline ] || { fail "no copies were made"; return 1; }
        sleep 0.002
    done
}

# The card pulled during its import (its FUSE daemon killed): the library
# keeps only whole, recorded copies and no hidden name, the watch waits on;
# the card mounted again, the import finishes what is missing.  The watch
# ends with status 1: one import was not whole.
scenario_pulled() {
    new_card a CANON $PICTURES 4096
    start_watch
    waiting "$PID" || return
    mount_card a
    local daemon
    daemon=$(fuse_daemon_of a)
    copies_begun || return
    kill -9 "$daemon"
    waiting "$PID" || return
    local recorded
    recorded=$(copies_recorded)
    say "the card pulled with $recorded copies recorded"
    local hidden unrecorded
    hidden=$(find "$BASE/lib" -name '.tolvane-copy-*' -printf '%P ')
    [ -z "$hidden" ] || fail "hidden names left in the library after the pull: $hidden"
    unrecorded=$(comm -23 <(cd "$BASE/lib" && find . -type f ! -name tolvane.his -printf '%P\n' | sort) \
        <(recorded_copies "$BASE/lib" | cut -f2 | sort))
    [ -z "$unrecorded" ] || fail "copies not recorded after the pull: $(echo "$unrecorded" | head -3 | tr '\n' ' ')"
    umount "$BASE/a"
    mounted_and_imported a $PICTURES
    waiting "$PID" || return
    kill -TERM "$PID"
    reap "$PID"
    RC=$?
    status_is 1
    check_copies "$BASE/lib" $PICTURES
    grep -qx "The import of $BASE/a did not end whole" "$WORK/watch.err" || fail "the pulled card's import is not said"
    [ "$(grep -c "^Passed over DCIM/100CANON/IMG_.*: already in" "$WORK/watch.out")" -eq "$recorded" ] ||
        fail "the card mounted again did not pass over the $recorded copies made"
}

# SIGTERM during an import ends it as an interrupted import ends, and the
# watch with status 1; the library keeps only whole, recorded copies.
scenario_sigterm() {
    new_card a CANON $PICTURES 4096
    start_watch
    waiting "$PID" || return
    mount_card a
    copies_begun || return
    kill -TERM "$PID"
    await "$PID" ended 30 || fail "the watch did not end after SIGTERM"
    reap "$PID"
    RC=$?
    status_is 1
    check_copies "$BASE/lib" "$(copies_recorded)"
    grep -qx 'Watch ended by SIGTERM' "$WORK/watch.out" || fail "the end of the watch is not said"
}

# ---------------------------------------------------------------------------

if [ "${1:-}" = -list ]; then
    declare -F | sed -n 's/^declare -f scenario_//p'
    exit 0
fi
if [ $# -ne 2 ]; then
    say "usage: $0 TOLVANE SCENARIO   or   $0 -list"
    exit 2
fi
TOLVANE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
SCENARIO=$2
declare -F "scenario_$SCENARIO" >/dev/null || { say "no such scenario: $SCENARIO"; exit 2; }
FS=exfat
root=${TOLVANE_CARDS_TMP:-${TMPDIR:-/tmp}}
BASE=$(cd "$root" && pwd)/tolvane-cards/watch-$SCENARIO
CARD=$BASE/card
WORK=$BASE/work
[ "$(id -u)" -eq 0 ] || skip "the watch's cards need root for loop devices and mounts"
[ -c /dev/fuse ] || skip "the watch's cards need /dev/fuse"
for tool in losetup mkfs.exfat mount.exfat-fuse unshare pgrep; do
    command -v "$tool" >/dev/null 2>&1 || skip "the watch's cards need $tool"
done
# In a mount namespace of its own, so that the watch sees the cards of this
# test and of no other test that runs meanwhile: those mounted already are
# unmounted here (there only), those mounted later are not passed in.
if [ -z "${TOLVANE_WATCH_ALONE:-}" ]; then
    TOLVANE_WATCH_ALONE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
while read -r _ _ _ _ mountpoint _; do
    [ "$mountpoint" != / ] && [ -d "$mountpoint/DCIM" ] && umount -l "$mountpoint"
done </proc/self/mountinfo
clean_leftovers
trap 'cleanup; for loop in "${LOOPS[@]}"; do losetup -d "$loop" 2>/dev/null; done' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$WORK"
"scenario_$SCENARIO"
if [ "$FAILED" -eq 0 ]; then say "PASS: watch $SCENARIO"; else say "FAILED: watch $SCENARIO"; fi
exit "$FAILED"
