#!/bin/bash
# The built command on real card file systems: cards.sh TOLVANE FS SCENARIO
# runs one scenario of scenarios.sh on a fresh card and exits 0 when it
# passes, 1 when it fails and 77 when it cannot run here.  FS is exfat
# (mount.exfat-fuse), ntfs (ntfs-3g), fat32 (fusefat), each a small image on
# a loop device (root, /dev/fuse and loop devices needed), or dir, a plain
# directory under TOLVANE_CARDS_TMP (default TMPDIR or /tmp), to run the same
# scenarios on tmpfs or ext4.  cards.sh -list prints the scenarios.  KEEP=1
# leaves the test's folder (not the mount) for a look afterwards.
set -u
# The tools of the images live in sbin, which a sudo or su may leave off PATH.
PATH=$PATH:/usr/sbin:/sbin
CARDS_DIR=$(cd "$(dirname "$0")" && pwd)
. "$CARDS_DIR/lib.sh"
. "$CARDS_DIR/scenarios.sh"

if [ "${1:-}" = -list ]; then
    declare -F | sed -n 's/^declare -f scenario_//p'
    exit 0
fi
if [ $# -ne 3 ]; then
    say "usage: $0 TOLVANE exfat|ntfs|fat32|dir SCENARIO   or   $0 -list"
    exit 2
fi
TOLVANE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
FS=$2
SCENARIO=$3
declare -F "scenario_$SCENARIO" >/dev/null || { say "no such scenario: $SCENARIO"; exit 2; }
[ -x "$TOLVANE" ] || { say "no command at $TOLVANE"; exit 2; }

root=${TOLVANE_CARDS_TMP:-${TMPDIR:-/tmp}}
BASE=$(cd "$root" && pwd)/tolvane-cards/$FS-$SCENARIO
CARD=$BASE/card
WORK=$BASE/work
clean_leftovers
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
make_card
"scenario_$SCENARIO"
if [ "$FAILED" -eq 0 ]; then
    say "PASS: $SCENARIO on $FS"
else
    say "FAILED: $SCENARIO on $FS"
fi
exit "$FAILED"
