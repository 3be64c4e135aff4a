#!/usr/bin/env bash
# Checks the bash completion: sources it and calls its function the way bash
# does, with COMP_WORDS and COMP_CWORD set, in a directory of known entries.
# Usage: completion_test.sh COMPLETION-FILE
set -u
# shellcheck source=/dev/null
source "$1" || exit 1
complete -p tolvane >/dev/null || { echo "tolvane has no completion"; exit 1; }

scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir card "card two" old .hidden
touch cards.txt

failed=0
all="--help --version -a1 -a2 -a3 -backup -c -copy -d -dbg1 -dbg2 -dbg3 -dbg4 -dbg5 -dbg6 -dbg8 -e -f -g -h -help -import -n2 -n3 -n4 -n5 -nopause -noq -q -r1 -r2 -s -shift -t -to -tree -tz -u -undo -verify -watch -x"
plain="--help --version -dbg1 -dbg2 -dbg3 -dbg4 -dbg5 -dbg6 -dbg8 -h -help -nopause -noq -q"

# expect "WORDS, the last one being completed" "sorted offers, blank separated"
expect() {
    local line=$1 want=$2 got
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _tolvane
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | paste -sd ' ')
    if [[ $got != "$want" ]]; then
        printf 'FAIL  "%s"\n  want: %s\n  got:  %s\n' "$line" "$want" "$got"
        failed=$((failed + 1))
    fi
}

# Option words.
expect "tolvane -" "$all"
expect "tolvane -n" "-n2 -n3 -n4 -n5 -nopause -noq"
expect "tolvane -dbg" "-dbg1 -dbg2 -dbg3 -dbg4 -dbg5 -dbg6 -dbg8"
expect "tolvane -u cm -n4 -" "--help --version -backup -c -copy -d -dbg1 -dbg2 -dbg3 -dbg4 -dbg5 -dbg6 -dbg8 -e -f -g -h -help -import -nopause -noq -q -r1 -r2 -s -shift -t -to -tree -tz -u -watch -x"
# -watch imports: no -undo after it.
expect "tolvane -import -watch -u" "-u"
# -to takes a directory, and like -tree it builds names: no -undo after it.
expect "tolvane -to " ".hidden card card two old"
expect "tolvane -to c" "card card two"
expect "tolvane -copy -backup c" "card card two"
expect "tolvane -tree -u" "-u"
# Date words after -d, -f and -e, nothing else there.
expect "tolvane -d " "dd hh jjj mi mm ss yy yyyy"
expect "tolvane -e m" "mi mm"
expect "tolvane -f y" "yy yyyy"
expect "tolvane -f -" ""
# Free values: nothing is offered, not even after -c's first number.
expect "tolvane -s " ""
expect "tolvane -u -" ""
expect "tolvane -c " ""
expect "tolvane -c 5 " ""
expect "tolvane -c 5 8 -q" "-q"
# A value that looks like an option is still a value: "-d" is -u's text here.
expect "tolvane -u -d " ".hidden card card two old"
# Directories for DIRPATH, never files.
expect "tolvane " ".hidden card card two old"
expect "tolvane -noq ca" "card card two"
# Once DIRPATH is given, only options remain.
expect "tolvane card " "${all/ -verify/}"
expect "tolvane -help " ""
expect "tolvane --" "--help --version"
expect "tolvane card --version " ""
# -undo and the options that build names exclude each other; its count is
# passed over, and after it come directories.
expect "tolvane -undo -" "$plain"
expect "tolvane -undo 2 card -" "$plain"
expect "tolvane -undo 2 " ".hidden card card two old"
expect "tolvane -r1 -u" "-u"
expect "tolvane -g -und" ""
expect "tolvane -s x -un" ""
expect "tolvane -t -und" ""
# -shift takes free text, -tz a zone; after either, options and directories again.
expect "tolvane -shift " ""
expect "tolvane -shift -1:00 -t" "-t -to -tree -tz"
expect "tolvane -tz l" "local"
expect "tolvane -tz +02:00 c" "card card two"
# -verify takes a directory and stands alone, but for -nopause and the switches.
expect "tolvane -ver" "-verify"
expect "tolvane -verify c" "card card two"
expect "tolvane -verify card -" "-dbg1 -dbg2 -dbg3 -dbg4 -dbg5 -dbg6 -dbg8 -nopause"
expect "tolvane -nopause -verify card " "-dbg1 -dbg2 -dbg3 -dbg4 -dbg5 -dbg6 -dbg8 -nopause"
expect "tolvane -undo -ver" ""

if ((failed)); then
    echo "$failed completion case(s) failed"
    exit 1
fi
echo "completion: all cases passed"
