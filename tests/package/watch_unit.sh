#!/bin/sh
# The systemd user unit of the watch, as configured for installing, checked
# by systemd-analyze verify with its ExecStart pointed at the built command
# (verify wants the command to be there; the manual page need not be).  watch_unit.sh UNIT TOLVANE
set -eu
command -v systemd-analyze >/dev/null 2>&1 || { echo "SKIP: no systemd-analyze" >&2; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
grep -q '^ExecStart=/.*/tolvane -import -watch$' "$1" || { echo "FAIL: ExecStart is not tolvane -import -watch" >&2; exit 1; }
sed "s|^ExecStart=.*/tolvane |ExecStart=$2 |" "$1" >"$dir/tolvane-watch.service"
# verify speaks of every unit it loads; only what it says of this one counts.
out=$(systemd-analyze verify --man=no "$dir/tolvane-watch.service" 2>&1 || echo "systemd-analyze failed")
if printf '%s\n' "$out" | grep -e tolvane-watch -e failed; then
    echo "FAIL: systemd-analyze verify finds fault with tolvane-watch.service" >&2
    exit 1
fi
echo "tolvane-watch.service verified"
