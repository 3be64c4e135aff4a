#!/bin/sh
# Runs tolvane.exe under Wine on cards whose names are in several scripts and
# compares its console, its files and its exit status byte for byte; the
# batch file it leaves is run under Wine's cmd and must rename what it says.
# Usage: unicode_end_to_end.sh plan|noq TOLVANE_EXE EMULATOR [EMULATOR ARGUMENTS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
case=$1
exe=$2
shift 2

. "$here/checks.sh"
freshCard "$@"

case $case in
    plan)
        # Names the OEM code page (437 under Wine here) holds: the batch file
        # carries them in it, and cmd renames them.
        printf 1 >card/DSC_Zürich.jpg
        printf 2 >card/DSC_Σπα.jpg
        printf 'n\r\n' >in.txt
        status=0
        TZ=UTC "$@" "$exe" -u Ωé_ -n4 -u _ -c 5 99 card <in.txt >out.txt 2>err.txt || status=$?
        [ "$status" -eq 0 ] || fail "exit status $status"
        expect err.txt 'About to rename DSC_Zürich.jpg Ωé_0041_zürich.jpg\r\nAbout to rename DSC_Σπα.jpg Ωé_0042_Σπα.jpg\r\nOK to continue?   '
        expect out.txt 'Nothing Renamed\r\nRename commands left in rtolvane.bat\r\n'
        expect card/rtolvane.bat 'rename "DSC_Z\201rich.jpg" "\352\202_0041_z\201rich.jpg"\r\nrename "DSC_\344\343\340.jpg" "\352\202_0042_\344\343\340.jpg"\r\n'
        expect number.nxt '41\n'
        (cd card && "$@" cmd /c rtolvane.bat >../cmd.txt 2>&1) || fail "cmd ended with $?"
        expectCard "rtolvane.bat Ωé_0041_zürich.jpg Ωé_0042_Σπα.jpg "
        expect card/Ωé_0042_Σπα.jpg 2
        ;;
    noq)
        # Every script, the emoji too: no batch file stands in the way.
        for n in Zürich Ελλάδα Москва 東京 😀; do printf "$n" >"card/DSC_$n.jpg"; done
        before=$(header)
        status=0
        TZ=UTC "$@" "$exe" -noq -u Ωé_ -n4 -u _ -c 5 99 card </dev/null >out.txt 2>err.txt || status=$?
        after=$(header)
        [ "$status" -eq 0 ] || fail "exit status $status"
        renames='DSC_Zürich.jpg Ωé_0041_zürich.jpg\r\nRENAME DSC_Ελλάδα.jpg Ωé_0042_Ελλάδα.jpg\r\nRENAME DSC_Москва.jpg Ωé_0043_Москва.jpg\r\nRENAME DSC_東京.jpg Ωé_0044_東京.jpg\r\nRENAME DSC_😀.jpg Ωé_0045_😀.jpg\r\n'
        expect out.txt "Renamed $(printf '%s' "$renames" | sed 's/RENAME/Renamed/g')"
        expect err.txt ''
        history="\\r\\nrename $(printf '%s' "$renames" | sed 's/RENAME/rename/g')"
        expectHistory "$before" "$after" "$history"
        expect number.nxt '46\r\n'
        expectCard "tolvane.his Ωé_0041_zürich.jpg Ωé_0042_Ελλάδα.jpg Ωé_0043_Москва.jpg Ωé_0044_東京.jpg Ωé_0045_😀.jpg "
        expect card/Ωé_0044_東京.jpg 東京
        ;;
    *) echo "unknown case $case" >&2; exit 2 ;;
esac
[ "$failed" -eq 0 ] && echo "ok: $case"
exit "$failed"
