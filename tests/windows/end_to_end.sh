#!/bin/sh
# Runs tolvane.exe under Wine on the README's worked example in a fresh
# directory and compares its console, its exit status, its pause and the files
# it leaves byte for byte.
# Usage: end_to_end.sh yes|no|noq TOLVANE_EXE EMULATOR [EMULATOR ARGUMENTS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
case=$1
exe=$2
shift 2

. "$here/checks.sh"
freshCard "$@"
printf 7 >card/DSC00007.JPG
printf 12 >card/DSC00012.JPG

plan='About to rename DSC00007.JPG cm0041.jpg\r\nAbout to rename DSC00012.JPG cm0042.jpg\r\nOK to continue?   '
renamed='Renamed DSC00007.JPG cm0041.jpg\r\nRenamed DSC00012.JPG cm0042.jpg\r\n'
batch='rename "DSC00007.JPG" "cm0041.jpg"\r\nrename "DSC00012.JPG" "cm0042.jpg"\r\n'
history='\r\nrename DSC00007.JPG cm0041.jpg\r\nrename DSC00012.JPG cm0042.jpg\r\n'
case $case in
    yes) args="-u cm -n4 -u .jpg card" input='y\r\n' pause=2 ;;
    no) args="-u cm -n4 -u .jpg card" input='n\r\n' pause=2 ;;
    noq) args="-noq -u cm -n4 -u .jpg card" input='' pause=10 ;;
    *) echo "unknown case $case" >&2; exit 2 ;;
esac

# Local time is UTC for the command, so the history header can be predicted.
printf "$input" >in.txt
before=$(header)
start=$(date +%s)
status=0
# shellcheck disable=SC2086
TZ=UTC "$@" "$exe" $args <in.txt >out.txt 2>err.txt || status=$?
end=$(date +%s)
after=$(header)

[ "$status" -eq 0 ] || fail "exit status $status"
[ $((end - start)) -ge "$pause" ] || fail "ended after $((end - start)) s, before its pause of $pause s"
case $case in
    yes)
        expect err.txt "$plan"
        expect out.txt "$renamed"
        expect card/rtolvane.bat "$batch"
        expectHistory "$before" "$after" "$history"
        expect number.nxt '43\r\n'
        expect card/cm0041.jpg 7
        expect card/cm0042.jpg 12
        expectCard "cm0041.jpg cm0042.jpg rtolvane.bat tolvane.his "
        ;;
    no)
        expect err.txt "$plan"
        expect out.txt 'Nothing Renamed\r\nRename commands left in rtolvane.bat\r\n'
        expect card/rtolvane.bat "$batch"
        expect number.nxt '41\n'
        expectCard "DSC00007.JPG DSC00012.JPG rtolvane.bat "
        ;;
    noq)
        expect err.txt ''
        expect out.txt "$renamed"
        expectHistory "$before" "$after" "$history"
        expect number.nxt '43\r\n'
        expectCard "cm0041.jpg cm0042.jpg tolvane.his "
        ;;
esac
[ "$failed" -eq 0 ] && echo "ok: $case"
exit "$failed"
