# shellcheck shell=bash disable=SC2034
# The card scenarios, sourced by cards.sh: each lays out the card, runs the
# built command on it and checks its output byte for byte and the card's
# files afterwards.  A scenario is a function scenario_NAME; cards.sh -list
# names them all, and tests/CMakeLists.txt registers each on each file system.
#
# A new scenario is one more function here: lay out the card (picture,
# pictures, or lay_out_camera_card for a whole card with DCIM folders, Exif
# dates, a raw+JPEG+XMP group and a movie), record_card, run the command (run
# for a run to its end, start and await for one to act on while it runs),
# then compare its output with same and the card with check_card and
# history_matches_card; an import by copies checks its library with
# check_copies, and the card with record_card_state and card_as_it_was.  A
# scenario that cannot run on a file system calls skip with the reason.

RULE=(-u cm -n4 -u .jpg)

four_pictures() {
    picture DSC00001.JPG DSC00002.JPG DSC00003.JPG dsc00004.jpg notes.txt
    counter 41
    record_card
}

renamed_four() {
    cat <<'EOF'
Renamed DSC00001.JPG cm0041.jpg
Renamed DSC00002.JPG cm0042.jpg
Renamed DSC00003.JPG cm0043.jpg
Renamed dsc00004.jpg cm0044.jpg
EOF
}

# A card renamed at once.
scenario_noq() {
    four_pictures
    run run /dev/null -noq "${RULE[@]}" "$CARD"
    status_is 0
    renamed_four | same stdout "$WORK/run.out"
    same stderr "$WORK/run.err" </dev/null
    renamed_four | sed 's/^Renamed/rename/' | same 'the history block' <(last_history_block)
    echo 45 | same_crlf number.nxt "$WORK/number.nxt"
    check_card
    history_matches_card
}

# A card planned, declined, then planned again and renamed on y.
scenario_two_pass() {
    four_pictures
    local plan
    plan=$(renamed_four | sed 's/^Renamed/About to rename/')
    echo n >"$WORK/no"
    run no "$WORK/no" "${RULE[@]}" "$CARD"
    status_is 0
    printf 'Nothing Renamed\nRename commands left in rtolvane.bat\n' | same stdout "$WORK/no.out"
    printf '%s\nOK to continue?   ' "$plan" | same stderr "$WORK/no.err"
    check_card
    same 'renames done after n' "$BASE/done" </dev/null
    echo y >"$WORK/yes"
    run yes "$WORK/yes" "${RULE[@]}" "$CARD"
    status_is 0
    renamed_four | same stdout "$WORK/yes.out"
    printf '%s\nOK to continue?   ' "$plan" | same stderr "$WORK/yes.err"
    renamed_four | sed -E 's/^Renamed (.*) (.*)$/rename "\1" "\2"/' | same_crlf rtolvane.bat "$CARD/rtolvane.bat"
    echo 45 | same_crlf number.nxt "$WORK/number.nxt"
    check_card
    history_matches_card
}

# A new name that the card already holds in another letter case (in the same
# case where the file system tells cases apart) is caught in the plan.
scenario_taken_in_other_case() {
    local taken=cm0041.jpg
    folds_case && taken=CM0041.JPG
    picture DSC00001.JPG DSC00002.JPG "$taken"
    counter 41
    record_card
    echo y >"$WORK/yes"
    run yes "$WORK/yes" "${RULE[@]}" "$CARD"
    status_is 1
    echo 'STOP cm0041.jpg already exists' | same stdout "$WORK/yes.out"
    same stderr "$WORK/yes.err" </dev/null
    echo 42 | same_crlf number.nxt "$WORK/number.nxt"
    check_card
    same 'renames done' "$BASE/done" </dev/null
}

group_card() {
    picture DSC00001.ARW DSC00001.JPG DSC00001.XMP DSC00002.JPG
    counter 41
    record_card
}

renamed_groups() {
    cat <<'EOF'
Renamed DSC00001.ARW cm0041.arw
Renamed DSC00001.JPG cm0041.jpg
Renamed DSC00001.XMP cm0041.xmp
Renamed DSC00002.JPG cm0042.jpg
EOF
}

# A raw file, its JPEG and its sidecar renamed as one.
scenario_groups() {
    group_card
    run run /dev/null -noq -g -u cm -n4 -x "$CARD"
    status_is 0
    renamed_groups | same stdout "$WORK/run.out"
    same stderr "$WORK/run.err" </dev/null
    check_card
    history_matches_card
}

# A group run put back by a two-pass undo.
scenario_undo() {
    group_card
    run run /dev/null -noq -g -u cm -n4 -x "$CARD"
    status_is 0
    echo y >"$WORK/yes"
    run undo "$WORK/yes" -undo "$CARD"
    status_is 0
    renamed_groups | tac | sed -E 's/^Renamed (.*) (.*)$/Renamed \2 \1/' | same stdout "$WORK/undo.out"
    renamed_groups | tac | sed -E 's/^Renamed (.*) (.*)$/About to rename \2 \1/' |
        { cat; printf 'OK to continue?   '; } | same stderr "$WORK/undo.err"
    check_card
    same 'names not put back' "$BASE/done" </dev/null
}

# SIGKILL in the middle of a -noq run over many pictures, three times, each
# time at a later point, and then a run to the end: after each kill every
# picture is there under exactly one name, and every rename of the history is
# done; only the rename in flight at each kill may be missing from it.  The
# names take no counter, so that each run goes on where the last one ended.
scenario_kill() {
    # Enough that a fast disk is still renaming when a quarter is recorded.
    local n=800 kill
    [ "$FS" = dir ] && n=4000
    pictures DSC%05d.JPG 1 $n
    record_card
    for kill in 1 2 3; do
        start "run$kill" /dev/null -noq -u cm -c 4 8 -u .jpg "$CARD"
        local deadline=$((SECONDS + 60))
        while [ "$(state_of "$PID")" = running ] && [ $SECONDS -lt $deadline ]; do
            local recorded
            recorded=$(grep -c '^rename' "$CARD/tolvane.his" 2>/dev/null)
            [ "${recorded:-0}" -ge $((kill * n / 4)) ] && break
            sleep 0.005
        done
        [ "$(state_of "$PID")" = running ] || say "note: run $kill had ended before its kill"
        kill -9 "$PID"
        reap "$PID"
        renames_since_kills $kill "after kill $kill" || return 0
    done
    run last /dev/null -noq -u cm -c 4 8 -u .jpg "$CARD"
    status_is 0
    renames_since_kills 3 "in the end"
    [ "$(wc -l <"$BASE/done")" -eq $n ] || fail "$(wc -l <"$BASE/done") of $n pictures renamed in the end"
}

# renames_since_kills KILLS WHEN: the card holds every picture once, every
# rename of the history is done, and at most one rename a kill is missing
# from it.
renames_since_kills() {
    check_card
    history_renames
    local unrecorded ghost
    unrecorded=$(comm -23 "$BASE/done" "$BASE/recorded" | wc -l)
    ghost=$(comm -13 "$BASE/done" "$BASE/recorded")
    [ -z "$ghost" ] || fail "tolvane.his records renames the card does not show: $ghost"
    [ "$unrecorded" -le "$1" ] || fail "$unrecorded renames done are missing from tolvane.his after $1 kills"
    [ -s "$BASE/done" ] || fail "nothing was renamed before the kill"
    say "$2: $(wc -l <"$BASE/done") of $n renamed, $unrecorded not in the history"
    [ "$FAILED" -eq 0 ]
}

# Two runs at once on one card: the second waits a few seconds for the first,
# then ends before it lists anything, with a message naming the directory;
# the first, waiting at its question meanwhile, goes on undisturbed.
scenario_card_lock() {
    four_pictures
    mkfifo "$WORK/answer"
    exec 3<>"$WORK/answer"
    start first "$WORK/answer" "${RULE[@]}" "$CARD"
    local first=$PID
    await "$first" question 30 || fail "the first run did not reach its question"
    cp "$CARD/rtolvane.bat" "$BASE/first.bat"
    mkdir -p "$WORK/second"
    printf '81\n' >"$WORK/second/number.nxt"
    echo y >"$WORK/yes"
    local began=$SECONDS
    (cd "$WORK/second" && exec "$TOLVANE" "${RULE[@]}" "$CARD" <"$WORK/yes" >"$WORK/second.out" 2>"$WORK/second.err") &
    local second=$!
    STARTED="$STARTED $second"
    # Waited for to its end, pause and all: it may wait for the lock in a sleep.
    await "$second" ended 40 || { fail "the second run did not end"; kill -9 "$second"; }
    reap "$second"
    RC=$?
    say "the second run took $((SECONDS - began)) s"
    status_is 1
    same 'stdout of the second run' "$WORK/second.out" </dev/null
    grep -qF "$CARD" "$WORK/second.err" || fail "the second run's message does not name $CARD: $(cat "$WORK/second.err")"
    ! grep -q 'About to rename' "$WORK/second.err" || fail "the second run listed the card"
    cmp -s "$BASE/first.bat" "$CARD/rtolvane.bat" || fail "the second run replaced the first one's rtolvane.bat"
    echo y >&3
    finish "$first"
    status_is 0
    renamed_four | same 'stdout of the first run' "$WORK/first.out"
    check_card
    history_matches_card
}

# Standard output a pipe that nobody reads, then SIGTERM: the run ends within
# a second, and the history holds every rename done.
scenario_blocked_stdout() {
    local n=500 long
    long=$(printf 'x%.0s' $(seq 170))
    pictures DSC%05d.JPG 1 $n
    counter 1
    record_card
    mkfifo "$WORK/stdout"
    exec 4<>"$WORK/stdout"
    # The pipe holds 64 KiB, about 300 lines of these.
    (cd "$WORK" && exec "$TOLVANE" -noq -u "$long" -n4 -u .jpg "$CARD" </dev/null >"$WORK/stdout" 2>"$WORK/run.err") &
    PID=$!
    STARTED="$STARTED $PID"
    # Stuck: alive, out of its pause, and the history still for half a second.
    local lines=-1 now still=0 deadline=$((SECONDS + 60))
    while [ $still -lt 10 ] && [ "$(state_of "$PID")" = running ] && [ $SECONDS -lt $deadline ]; do
        sleep 0.05
        now=$(grep -c '^rename' "$CARD/tolvane.his" 2>/dev/null)
        if [ "$now" = "$lines" ]; then still=$((still + 1)); else still=0 lines=$now; fi
    done
    if [ "$(state_of "$PID")" = running ] && [ $still -ge 10 ]; then
        say "stuck in the call $(blocked_in "$PID")"
    else
        fail "the run did not get stuck on its standard output (it is $(state_of "$PID"))"
    fi
    kill -TERM "$PID"
    await "$PID" pause 1
    sleep 0.2
    local s
    s=$(state_of "$PID")
    if [ "$s" = pause ]; then
        kill -TERM "$PID"
    elif [ "$s" != ended ]; then
        fail "the run did not end within a second of SIGTERM (blocked in $(blocked_in "$PID"))"
        kill -9 "$PID"
    fi
    reap "$PID"
    check_card
    history_matches_card
    say "$(wc -l <"$BASE/done") of $n renamed before the signal"
}

# A line feed in one name among good ones: the others are renamed, the odd
# one is passed over with a message on standard error that names it escaped.
scenario_line_feed() {
    local odd=$'DSC0\n002.JPG'
    picture DSC00001.JPG DSC00003.JPG
    printf 'picture odd\n' >"$CARD/$odd" 2>/dev/null || skip "$FS takes no line feed in a name"
    counter 41
    record_card
    run run /dev/null -noq "${RULE[@]}" "$CARD"
    grep -qxE 'Renamed DSC00001.JPG cm004[0-9].jpg' "$WORK/run.out" || fail "DSC00001.JPG was not renamed"
    grep -qxE 'Renamed DSC00003.JPG cm004[0-9].jpg' "$WORK/run.out" || fail "DSC00003.JPG was not renamed"
    [ "$(wc -l <"$WORK/run.out")" -eq 2 ] || fail "stdout is not two renames: $(cat "$WORK/run.out")"
    grep -qF 'DSC0\n002.JPG' "$WORK/run.err" || fail "no message names DSC0\\n002.JPG escaped: $(cat "$WORK/run.err")"
    [ -e "$CARD/$odd" ] || fail "the odd name was renamed"
    check_card
    history_matches_card
}

# A whole card into a dated library on the same card (-tree -to), then put
# back with -undo: the moves the library's history records are exactly the
# moves the card shows, and the undo leaves the card as it was and the
# library without the folders the run made.
scenario_tree_import() {
    lay_out_camera_card
    record_card
    local lib="$CARD/library"
    mkdir "$lib"
    run run /dev/null -noq -q -tree -to "$lib" -e yyyy -u / -e yyyy -e mm -e dd -u / \
        -e yyyy -e mm -e dd -u _ -e hh -e mi -e ss -u _ -c 4 8 -x "$CARD/DCIM"
    status_is 0
    echo 'No capture date in 101MSDCF/DSC00101.XMP, its modification time is used' | same stderr "$WORK/run.err"
    check_card
    [ "$(wc -l <"$BASE/done")" -eq 7 ] || fail "not every picture of the card was moved"
    local whole
    whole=$(cd "$CARD/DCIM" && pwd)
    tr -d '\r' <"$lib/tolvane.his" | sed -n 's/^move "\([^"]*\)" "\([^"]*\)"$/\1 library\/\2/p' |
        sed "s|^$whole/|DCIM/|" | sort | same 'the moves in library/tolvane.his' "$BASE/done"
    [ -e "$CARD/.Trashes/DSC00099.JPG" ] || fail "the dot folder was entered"
    run undo /dev/null -noq -q -undo "$lib"
    status_is 0
    check_card
    same 'moves left after the undo' "$BASE/done" </dev/null
    [ -z "$(find "$lib" -mindepth 1 -type d)" ] || fail "folders the run made are left in the library"
}

# ---------------------------------------------------------------------------
# Imports by copies: from the card into a library off it, under BASE (the
# local disk, or tmpfs with TOLVANE_CARDS_TMP=/dev/shm), or on a tmpfs of
# its own.

# The camera card's dated import, the names with the old name's number.
COPY_RULE=(-tree -copy -e yyyy -u / -e yyyy -e mm -e dd -u / -e yyyy -e mm -e dd -u _ -e hh -e mi -e ss -u _ -c 4 8 -x)
# Pictures without dates, into one folder by their old name's number.
PLAIN_COPY_RULE=(-tree -copy -u pictures -u / -c 4 8 -x)

XMP_UNDATED='No capture date in 101MSDCF/DSC00101.XMP, its modification time is used'

# The copies of the camera card's DCIM folder, "from to".
camera_copies() {
    cat <<'EOF'
100MSDCF/DSC00001.JPG 2025/20250613/20250613_190211_00001.jpg
100MSDCF/DSC00002.JPG 2025/20250613/20250613_190211_00002.jpg
100MSDCF/DSC00003.JPG 2025/20250614/20250614_081530_00003.jpg
101MSDCF/DSC00101.ARW 2024/20241003/20241003_063000_00101.arw
101MSDCF/DSC00101.JPG 2025/20250615/20250615_120000_00101.jpg
101MSDCF/DSC00101.XMP 2025/20250616/20250616_100000_00101.xmp
101MSDCF/DSC00102.MP4 1999/19991231/19991231_235959_00102.mp4
EOF
}

passed_over() { sed -E 's/^([^ ]*) (.*)$/Passed over \1: already in \2/'; }

# A whole card imported by copies in both modes: each copy equal to its
# picture byte for byte, with its time, the card left exactly as it was.
# Run again, the import copies nothing; after one more picture was taken,
# only that one.  Then an import undone: the copies go and every folder it
# made.
scenario_copy_import() {
    lay_out_camera_card
    record_card_state
    local mode lib
    echo y >"$WORK/yes"
    for mode in noq two_pass; do
        lib=$BASE/lib-$mode
        mkdir "$lib"
        if [ $mode = noq ]; then
            run $mode /dev/null -noq -to "$lib" "${COPY_RULE[@]}" "$CARD/DCIM"
            echo "$XMP_UNDATED" | same "stderr of $mode" "$WORK/$mode.err"
        else
            run $mode "$WORK/yes" -to "$lib" "${COPY_RULE[@]}" "$CARD/DCIM"
            { camera_copies | sed -e 's/^/About to copy /' -e "/XMP /i $XMP_UNDATED"; printf 'OK to continue?   '; } |
                same "stderr of $mode" "$WORK/$mode.err"
        fi
        status_is 0
        { camera_copies | sed 's/^/Copied /'; summary 7 "$(camera_copies | cut -d' ' -f1 | bytes_of "$CARD/DCIM")" 0
            echo "$ALL_THERE"; } | same "stdout of $mode" <(timeless "$WORK/$mode.out")
        check_copies "$lib" 7
        card_as_it_was "the import ($mode)"
    done

    lib=$BASE/lib-noq
    run again /dev/null -noq -to "$lib" "${COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    { camera_copies | passed_over; summary 0 0 7; echo "$ALL_THERE"; } |
        same 'stdout of the import run again' <(timeless "$WORK/again.out")
    check_copies "$lib" 7
    card_as_it_was 'the import run again'

    # Taken in the same second as DSC00101.JPG, into the folder that holds
    # its copy.
    { cat "$CARD/DCIM/101MSDCF/DSC00101.JPG"; echo more; } >"$CARD/DCIM/101MSDCF/DSC00103.JPG"
    record_card_state
    run new /dev/null -noq -to "$lib" "${COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    { camera_copies | passed_over; echo 'Copied 101MSDCF/DSC00103.JPG 2025/20250615/20250615_120000_00103.jpg'
        summary 1 "$(echo 101MSDCF/DSC00103.JPG | bytes_of "$CARD/DCIM")" 7; echo "$ALL_THERE"; } |
        same 'stdout of the import after one more picture' <(timeless "$WORK/new.out")
    check_copies "$lib" 8
    card_as_it_was 'the import after one more picture'

    lib=$BASE/lib-two_pass
    run undo "$WORK/yes" -undo "$lib"
    status_is 0
    { camera_copies | tac | sed 's/^[^ ]* /Removed copy /'
        tr -d '\r' <"$lib/tolvane.his" | sed -n 's/^folder "\(.*\)"$/Removed folder \1/p' | tac; } |
        same 'stdout of the undo' "$WORK/undo.out"
    same 'what the undo left in the library' <(find "$lib" -mindepth 1 ! -name tolvane.his ! -name rtolvane.bat) </dev/null
    card_as_it_was 'the undo'
}

# An import undone after some of its copies were changed: each copy that
# still holds what was recorded goes, and each folder the run made that is
# left empty; one changed since (grown, rewritten in place with its size and
# time kept, or only touched) is kept and said, with its folder.
scenario_copy_undo() {
    local day n
    for day in 1 2 3; do
        for n in $((2 * day - 1)) $((2 * day)); do
            picture "DCIM/100/DSC0000$n.JPG"
            touch -d "2025-06-0$day 12:00:00" "$CARD/DCIM/100/DSC0000$n.JPG"
        done
    done
    record_card_state
    local lib=$BASE/lib
    mkdir "$lib"
    run import /dev/null -noq -q -to "$lib" -tree -copy -e yyyy -u / -e yyyy -e mm -e dd -u / -c 4 8 -x "$CARD/DCIM"
    status_is 0
    check_copies "$lib" 6
    local edit copy taken
    while read -r edit copy; do
        case $edit in
            grown) printf 'edited\n' >>"$lib/$copy" ;;
            rewritten)
                taken=$(stat -c %.9Y "$lib/$copy")
                printf P | dd of="$lib/$copy" conv=notrunc status=none
                touch -d "@$taken" "$lib/$copy"
                ;;
            touched) touch "$lib/$copy" ;;
        esac
    done <<'EOF'
grown 2025/20250602/00003.jpg
rewritten 2025/20250603/00005.jpg
touched 2025/20250603/00006.jpg
EOF
    local kept
    kept=$(cd "$lib" && md5sum 2025/20250602/00003.jpg 2025/20250603/00005.jpg 2025/20250603/00006.jpg)
    echo y >"$WORK/yes"
    run undo "$WORK/yes" -undo "$lib"
    status_is 0
    same 'stdout of the undo' "$WORK/undo.out" <<'EOF'
Kept copy 2025/20250603/00006.jpg: it changed since it was copied
Kept copy 2025/20250603/00005.jpg: it changed since it was copied
Removed copy 2025/20250602/00004.jpg
Kept copy 2025/20250602/00003.jpg: it changed since it was copied
Removed copy 2025/20250601/00002.jpg
Removed copy 2025/20250601/00001.jpg
Kept folder 2025/20250603: Directory not empty
Kept folder 2025/20250602: Directory not empty
Removed folder 2025/20250601
Kept folder 2025: Directory not empty
EOF
    { tr -d '\r' <"$lib/tolvane.his" | sed -n -e 's/^copy "[^"]*" "\([^"]*\)" .*/About to remove copy \1 if it is unchanged/p' | tac
        tr -d '\r' <"$lib/tolvane.his" | sed -n 's/^folder "\(.*\)"$/About to remove folder \1 if it is left empty/p' | tac
        printf 'OK to continue?   '; } | same 'stderr of the undo' "$WORK/undo.err"
    echo "$kept" | same 'the copies kept' <(cd "$lib" && md5sum 2025/20250602/00003.jpg 2025/20250603/00005.jpg 2025/20250603/00006.jpg)
    same 'the library after the undo' <(cd "$lib" && find . -mindepth 1 ! -name tolvane.his ! -name rtolvane.bat -printf '%P\n' | sort) <<'EOF'
2025
2025/20250602
2025/20250602/00003.jpg
2025/20250603
2025/20250603/00005.jpg
2025/20250603/00006.jpg
EOF
    card_as_it_was 'the undo'
}

# The library's record decides what is in it.  A sidecar with the bytes of
# one imported before is another picture's and is copied; a run again with
# a corrected clock, another name pattern, or over the second card of a
# dual-slot camera copies only what the library lacks, each "already in"
# naming the copy that matched.  The run's own files on the card are never
# taken, whatever -s says, and a mistyped -shift model is said.
# A run's stdout without its closing summary, and the summary alone with its
# seconds left out.
without_summary() { grep -v -E '^(Copied [0-9]+ pictures? \(|Every picture on the card is in the library\.$)' "$1"; }
summary_of() { grep -E '^(Copied [0-9]+ pictures? \(|Every picture on the card)' "$1" | sed -E 's/ in [0-9]+ s;/ in N s;/'; }

scenario_copy_record() {
    lay_out_camera_card
    printf 'an in-place run\n' >"$CARD/DCIM/100MSDCF/tolvane.his"
    printf 'rename x y\n' >"$CARD/DCIM/rtolvane.bat"
    printf '5\n' >"$CARD/DCIM/101MSDCF/number.nxt"
    exiftool -q -overwrite_original -Model='NIKON Z 6' "$CARD/DCIM/100MSDCF/DSC00001.JPG"
    touch -d '2025-06-16 10:00:00' "$CARD/DCIM/100MSDCF/DSC00001.JPG"
    local lib=$BASE/lib
    mkdir "$lib"
    run import /dev/null -noq -s '' -to "$lib" "${COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    camera_copies | sed 's/^/Copied /' | same 'stdout of the import' <(without_summary "$WORK/import.out")
    same 'the summary of the import' <(summary_of "$WORK/import.out") <<'EOF'
Copied 7 pictures (3.6 KiB) in N s; 0 already in the library; 0 failed.
Every picture on the card is in the library.
EOF
    check_copies "$lib" 7

    local sidecar='100MSDCF/DSC00003.XMP 2025/20250616/20250616_100000_00003.xmp'
    cp -p "$CARD/DCIM/101MSDCF/DSC00101.XMP" "$CARD/DCIM/100MSDCF/DSC00003.XMP"
    record_card_state
    run sidecar /dev/null -noq -s '' -to "$lib" "${COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    { camera_copies | passed_over; echo "Copied $sidecar"; } |
        same 'stdout of the import of an equal sidecar' <(without_summary "$WORK/sidecar.out")
    check_copies "$lib" 8
    card_as_it_was 'the import of an equal sidecar'

    # DSC00001.JPG five hours on, into the next day's folder and name.
    run shifted /dev/null -noq -s '' -shift 'NIKON=+5:00' -shift 'NIKKON=+1:00' -to "$lib" "${COPY_RULE[@]}" \
        "$CARD/DCIM"
    status_is 0
    { camera_copies; echo "$sidecar"; } | sort | passed_over | sort >"$BASE/passed"
    without_summary "$WORK/shifted.out" | sort | cmp -s - "$BASE/passed" || fail "the import with a corrected clock did not pass over every picture"
    grep -qx -- '-shift NIKKON=+1:00 applied to no picture of this run' "$WORK/shifted.err" ||
        fail "the mistyped model was not said"
    grep -q -- 'NIKON=+5:00' "$WORK/shifted.err" && fail "a model that matched was said"

    run pattern /dev/null -noq -s '' -to "$lib" "${PLAIN_COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    without_summary "$WORK/pattern.out" | sort | cmp -s - "$BASE/passed" || fail "the import with another name pattern did not pass over every picture"
    check_copies "$lib" 8

    # The camera's second card: the same pictures and two more.
    mkdir -p "$CARD/SLOT2"
    cp -a "$CARD/DCIM" "$CARD/SLOT2/DCIM"
    rm -f "$CARD/SLOT2/DCIM/link"
    cp "$CARD/DCIM/101MSDCF/DSC00101.JPG" "$CARD/SLOT2/DCIM/101MSDCF/DSC00103.JPG"
    printf 'dual slot\n' >>"$CARD/SLOT2/DCIM/101MSDCF/DSC00103.JPG"
    picture SLOT2/DCIM/101MSDCF/DSC00104.JPG
    touch -d '2025-06-17 10:00:00' "$CARD/SLOT2/DCIM/101MSDCF/DSC00104.JPG"
    run slot2 /dev/null -noq -q -s '' -to "$lib" "${COPY_RULE[@]}" "$CARD/SLOT2/DCIM"
    status_is 0
    same 'the summary of the second card' <(summary_of "$WORK/slot2.out") <<'EOF'
Copied 2 pictures (496 B) in N s; 8 already in the library; 0 failed.
Every picture on the card is in the library.
EOF
    check_copies "$lib" 10
    same 'what the second card added' <(tr -d '\r' <"$lib/tolvane.his" | tail -n 2 | sed 's/" .*//; s/.*\///') <<'EOF'
DSC00103.JPG
DSC00104.JPG
EOF
    same "the run's own files in the library" <(find "$lib" -type f \( -iname number.nxt -o -iname rtolvane.bat -o -iname tolvane.his \) -printf '%P\n' | sort) <<'EOF'
tolvane.his
EOF
    if grep -q 'tolvane.his"\|rtolvane.bat"\|number.nxt"' "$lib/tolvane.his"; then fail "the card's own files were copied"; fi
}

# An undo never removes what may be the last copy: after the card was
# emptied of three pictures and one was edited there, the undo keeps their
# copies, says why and ends in error; the one whose source is as recorded
# goes.  A second undo copies that one again from the card.
scenario_copy_undo_card() {
    local n
    for n in 1 2 3 4 5; do
        picture "DCIM/100/DSC0000$n.JPG"
        touch -d "2025-06-01 12:00:00" "$CARD/DCIM/100/DSC0000$n.JPG"
    done
    local lib=$BASE/lib
    mkdir "$lib"
    run import /dev/null -noq -q -to "$lib" -tree -copy -e yyyy -u / -e yyyy -e mm -e dd -u / -c 4 8 -x "$CARD/DCIM"
    status_is 0
    check_copies "$lib" 5
    rm "$CARD/DCIM/100/DSC00001.JPG" "$CARD/DCIM/100/DSC00002.JPG" "$CARD/DCIM/100/DSC00003.JPG"
    printf P | dd of="$CARD/DCIM/100/DSC00004.JPG" conv=notrunc status=none
    local whole
    whole=$(cd "$CARD/DCIM" && pwd)
    run undo /dev/null -noq -undo "$lib"
    status_is 1
    same 'stdout of the undo' "$WORK/undo.out" <<'EOF'
Removed copy 2025/20250601/00005.jpg
Kept folder 2025/20250601: Directory not empty
Kept folder 2025: Directory not empty
EOF
    sed "s|CARD|$whole|" <<'EOF' | same 'stderr of the undo' "$WORK/undo.err"
Kept copy 2025/20250601/00004.jpg: its source CARD/100/DSC00004.JPG has changed
Kept copy 2025/20250601/00003.jpg: its source CARD/100/DSC00003.JPG is no longer on the card
Kept copy 2025/20250601/00002.jpg: its source CARD/100/DSC00002.JPG is no longer on the card
Kept copy 2025/20250601/00001.jpg: its source CARD/100/DSC00001.JPG is no longer on the card
EOF
    same 'the library after the undo' <(cd "$lib/2025/20250601" && ls) <<'EOF'
00001.jpg
00002.jpg
00003.jpg
00004.jpg
EOF
    tr -d '\r' <"$lib/tolvane.his" | grep -c '^uncopy ' | same 'removals recorded' <(echo 1)
    run again /dev/null -noq -undo "$lib"
    status_is 0
    echo "Copied $whole/100/DSC00005.JPG 2025/20250601/00005.jpg" | same 'stdout of the undo of the undo' "$WORK/again.out"
    cmp -s "$CARD/DCIM/100/DSC00005.JPG" "$lib/2025/20250601/00005.jpg" || fail "the copy made again differs"
}

# A library that fills part way through an import: the run stops with a STOP
# that says why, leaves no hidden name and records only the copies made
# whole.  Run again once the library has room, it passes over those and
# copies the rest.
scenario_copy_full() {
    local n lib=$BASE/lib
    mkdir -p "$CARD/DCIM/100"
    for n in 1 2 3 4 5 6; do head -c 1M /dev/urandom >"$CARD/DCIM/100/DSC0000$n.JPG"; done
    record_card_state
    # Room for two pictures and the history.
    mount_tmpfs "$lib" 2600k
    run full /dev/null -noq -to "$lib" "${PLAIN_COPY_RULE[@]}" "$CARD/DCIM"
    status_is 1
    same 'stdout of the run that filled the library' <(timeless "$WORK/full.out") <<'EOF'
Copied 100/DSC00001.JPG pictures/00001.jpg
Copied 100/DSC00002.JPG pictures/00002.jpg
Copied 2 pictures (2.0 MiB) in N s; 0 already in the library; 1 failed.
EOF
    echo "STOP, copy $CARD/DCIM/100/DSC00003.JPG $lib/pictures/00003.jpg: No space left on device" |
        same 'stderr of the run that filled the library' "$WORK/full.err"
    check_copies "$lib" 2
    card_as_it_was 'the run that filled the library'
    mount -o remount,size=16m "$lib"
    run rest /dev/null -noq -to "$lib" "${PLAIN_COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    same 'stdout of the run with room' <(timeless "$WORK/rest.out") <<'EOF'
Passed over 100/DSC00001.JPG: already in pictures/00001.jpg
Passed over 100/DSC00002.JPG: already in pictures/00002.jpg
Copied 100/DSC00003.JPG pictures/00003.jpg
Copied 100/DSC00004.JPG pictures/00004.jpg
Copied 100/DSC00005.JPG pictures/00005.jpg
Copied 100/DSC00006.JPG pictures/00006.jpg
Copied 4 pictures (4.0 MiB) in N s; 2 already in the library; 0 failed.
Every picture on the card is in the library.
EOF
    check_copies "$lib" 6
    card_as_it_was 'the run with room'
}

# Kills the run started last (PID) once HISTORY records a quarter of the n
# pictures and a block's copies stand under hidden names in $lib/pictures.
kill_mid_block() {
    local deadline=$((SECONDS + 60)) recorded=0
    while [ "$(state_of "$PID")" = running ] && [ $SECONDS -lt $deadline ]; do
        recorded=$(grep -c '^copy' "$1" 2>/dev/null)
        [ "${recorded:-0}" -ge $((n / 4)) ] && compgen -G "$lib/pictures/.tolvane-copy-*" >/dev/null && break
        sleep 0.002
    done
    [ "$(state_of "$PID")" = running ] || say "note: the run had ended before its kill"
    kill -9 "$PID"
    reap "$PID"
}

# SIGKILL in the middle of an import by copies, while hidden names stand,
# then the same import again.  After the kill each copy in the library is
# whole, and recorded unless the kill came between its name and its history
# line (a block at most); after the run again no hidden name is left, each
# picture of the card is in the library once with its bytes, each copy is
# recorded once, and the card is as it was.
scenario_copy_kill() {
    # More pictures than a block of copies holds (1,024), so that the kill
    # can come after one block is recorded, while the next one's stand hidden.
    local n=1300 lib=$BASE/lib
    mkdir -p "$CARD/DCIM/100" "$lib"
    head -c $((n * 4096)) /dev/urandom >"$BASE/pictures"
    split -b 4096 -d -a 5 --additional-suffix=.JPG "$BASE/pictures" "$CARD/DCIM/100/DSC"
    rm "$BASE/pictures"
    record_card_state
    start killed /dev/null -noq -q -to "$lib" "${PLAIN_COPY_RULE[@]}" "$CARD/DCIM"
    kill_mid_block "$lib/tolvane.his"
    local hidden unrecorded
    hidden=$(find "$lib" -name '.tolvane-copy-*' | wc -l)
    card_as_it_was 'the kill'
    recorded=$(recorded_copies "$lib" | wc -l)
    # The copies named, not recorded.
    comm -23 <(find "$lib" -type f -path '*/pictures/*' ! -name '.tolvane-copy-*' -printf '%P\n' | sort) \
        <(recorded_copies "$lib" | cut -f2 | sort) >"$BASE/unrecorded"
    unrecorded=$(wc -l <"$BASE/unrecorded")
    say "the kill left $recorded copies recorded, $unrecorded not, and $hidden hidden names"
    [ "$unrecorded" -le 1024 ] || fail "more copies unrecorded than a block holds"
    check_copies "$lib" "$recorded" killed
    run again /dev/null -noq -q -to "$lib" "${PLAIN_COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    # Under -q the pictures passed over are counted by the summary alone.
    local there
    there=$(sed -n 's/^Copied [0-9]* pictures\{0,1\} ([^)]*) in [0-9]* s; \([0-9]*\) already in the library; 0 failed\.$/\1/p' "$WORK/again.out")
    [ "$there" = $((recorded + unrecorded)) ] ||
        fail "the run again passed over ${there:-no} pictures, not the $((recorded + unrecorded)) copied"
    check_copies "$lib" $((n - unrecorded))
    cmp -s <(cd "$lib/pictures" && md5sum -- * | cut -d' ' -f1 | sort) \
        <(cd "$CARD/DCIM/100" && md5sum -- * | cut -d' ' -f1 | sort) ||
        fail "the library does not hold each picture of the card once"
    card_as_it_was 'the run again'
}

# ---------------------------------------------------------------------------
# -import: the card by its one command.

# Two cameras on one card: a Canon (IMG_ and MVI_, a raw+JPEG pair, a burst
# of one second, a movie with its thumbnail, a thumbnail without a partner,
# its catalogue) and a Nikon (DSC_, a raw+JPEG+XMP group); the camera's
# MISC folder and a dot folder.  Needs exiftool.
lay_out_two_camera_card() {
    local corpus="$CARDS_DIR/../capture/corpus" canon="$CARD/DCIM/100CANON" nikon="$CARD/DCIM/101NIKON"
    mkdir -p "$canon" "$nikon" "$CARD/DCIM/CANONMSC" "$CARD/MISC" "$CARD/.Trashes"
    local n
    for n in IMG_0001 IMG_0002 IMG_0003; do cp "$corpus/jpeg_original.jpg" "$canon/$n.JPG"; done
    cp "$corpus/cr3.cr3" "$canon/IMG_0001.CR3"
    cp "$corpus/mp4.mp4" "$canon/MVI_0004.MP4"
    printf 'thumbnail of MVI_0004\n' >"$canon/MVI_0004.THM"
    printf 'thumbnail of nothing\n' >"$canon/IMG_0099.THM"
    printf 'catalogue\n' >"$CARD/DCIM/CANONMSC/M0100.CTG"
    for n in DSC_0001 DSC_0002; do cp "$corpus/jpeg_original.jpg" "$nikon/$n.JPG"; done
    cp "$corpus/nef.nef" "$nikon/DSC_0001.NEF"
    printf '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>\n' >"$nikon/DSC_0001.XMP"
    printf 'print order\n' >"$CARD/MISC/AUTPRINT.MRK"
    picture .Trashes/IMG_0100.JPG
    exiftool \
        -DateTimeOriginal='2025:06:14 10:00:00' -Model='Canon EOS R6' -ImageDescription=1 "$canon/IMG_0001.JPG" -execute \
        -DateTimeOriginal='2025:06:14 10:05:00' -Model='Canon EOS R6' -ImageDescription=2 "$canon/IMG_0002.JPG" -execute \
        -DateTimeOriginal='2025:06:14 10:05:00' -Model='Canon EOS R6' -ImageDescription=3 "$canon/IMG_0003.JPG" -execute \
        -DateTimeOriginal='2025:06:14 09:30:00' -Model='NIKON Z 6' -ImageDescription=4 "$nikon/DSC_0001.JPG" -execute \
        -DateTimeOriginal='2025:06:15 08:00:00' -Model='NIKON Z 6' -ImageDescription=5 "$nikon/DSC_0002.JPG" \
        -common_args -q -overwrite_original
    touch -d '2025-06-16 10:00:00' "$canon"/* "$nikon"/*
}

# What the import of that card copies, "from to", in the order taken.
two_camera_copies() {
    printf '%s\n' \
        'DCIM/100CANON/MVI_0004.MP4 1999/1999-12-31/19991231_0001.mp4' \
        'DCIM/100CANON/MVI_0004.THM 1999/1999-12-31/19991231_0001.thm' \
        'DCIM/101NIKON/DSC_0001.JPG 2025/2025-06-14/20250614_0001.jpg' \
        'DCIM/101NIKON/DSC_0001.NEF 2025/2025-06-14/20250614_0001.nef' \
        'DCIM/101NIKON/DSC_0001.XMP 2025/2025-06-14/20250614_0001.xmp' \
        'DCIM/100CANON/IMG_0001.CR3 2025/2025-06-14/20250614_0002.cr3' \
        'DCIM/100CANON/IMG_0001.JPG 2025/2025-06-14/20250614_0002.jpg' \
        'DCIM/100CANON/IMG_0002.JPG 2025/2025-06-14/20250614_0003.jpg' \
        'DCIM/100CANON/IMG_0003.JPG 2025/2025-06-14/20250614_0004.jpg' \
        'DCIM/101NIKON/DSC_0002.JPG 2025/2025-06-15/20250615_0001.jpg'
}

two_camera_bytes() { two_camera_copies | cut -d' ' -f1 | bytes_of "$CARD"; }

# import_stdout LIBRARY WHY: what an import of the whole card says.
import_stdout() {
    echo "Importing $CARD into $1 ($2)"
    two_camera_copies | sed 's/^/Copied /'
    summary 10 "$(two_camera_bytes)" 0
    echo "$ALL_THERE"
}

# with_env NAME=VALUE... -- COMMAND...: COMMAND with the environment changed
# for it alone (NAME unset for an empty VALUE).
with_env() {
    local saved=() pair name
    while [ "$1" != -- ]; do
        name=${1%%=*}
        saved+=("$name=${!name-}")
        if [ -n "${1#*=}" ]; then export "${1?}"; else unset "$name"; fi
        shift
    done
    shift
    "$@"
    for pair in "${saved[@]}"; do
        name=${pair%%=*}
        if [ -n "${pair#*=}" ]; then export "${pair?}"; else unset "$name"; fi
    done
}

scenario_import() {
    lay_out_two_camera_card
    record_card_state
    local lib=$BASE/lib mode
    mkdir "$lib" "$BASE/lib2"
    echo y >"$WORK/yes"
    # Both modes, each byte of each copy compared; an import again of the
    # same card copies nothing.
    run noq /dev/null -import -noq -to "$lib" "$CARD"
    status_is 0
    import_stdout "$lib" "given by -to" | same 'stdout of -import -noq' <(timeless "$WORK/noq.out")
    same 'stderr of -import -noq' "$WORK/noq.err" </dev/null
    check_copies "$lib" 10
    two_camera_copies | same 'the copies' <(recorded_copies "$lib" | sed "s|^$CARD/||" | cut -f1,2 | tr '\t' ' ')
    run two_pass "$WORK/yes" -import -to "$BASE/lib2" "$CARD"
    status_is 0
    import_stdout "$BASE/lib2" "given by -to" | same 'stdout of -import' <(timeless "$WORK/two_pass.out")
    { two_camera_copies | sed 's/^/About to copy /'; printf 'OK to continue?   '; } |
        same 'stderr of -import' "$WORK/two_pass.err"
    check_copies "$BASE/lib2" 10
    card_as_it_was 'the imports'
    for mode in noq two_pass; do
        if [ $mode = noq ]; then
            run "again_$mode" /dev/null -import -noq -to "$lib" "$CARD"
        else
            run "again_$mode" /dev/null -import -to "$lib" "$CARD"
        fi
        status_is 0
        { echo "Importing $CARD into $lib (given by -to)"; two_camera_copies | sed 's|^DCIM/||' | passed_over |
            sed 's|^Passed over |Passed over DCIM/|'; summary 0 0 10; echo "$ALL_THERE"; } |
            same "stdout of the import again ($mode)" <(timeless "$WORK/again_$mode.out")
    done
    check_copies "$lib" 10

    # The library from the environment, then from user-dirs.dirs; -q leaves
    # out the list, not the summary.
    mkdir -p "$BASE/env" "$BASE/home/.config" "$BASE/home/Fotos"
    with_env TOLVANE_LIBRARY="$BASE/env" -- run env /dev/null -import -noq -q "$CARD"
    status_is 0
    { echo "Importing $CARD into $BASE/env (from TOLVANE_LIBRARY)"; summary 10 "$(two_camera_bytes)" 0
        echo "$ALL_THERE"; } | same 'stdout of the import into TOLVANE_LIBRARY' <(timeless "$WORK/env.out")
    check_copies "$BASE/env" 10
    # shellcheck disable=SC2016
    printf '# xdg-user-dirs\nXDG_PICTURES_DIR="$HOME/Fotos"\n' >"$BASE/home/.config/user-dirs.dirs"
    with_env TOLVANE_LIBRARY= XDG_CONFIG_HOME= HOME="$BASE/home" -- run xdg /dev/null -import -noq -q "$CARD"
    status_is 0
    echo "Importing $CARD into $BASE/home/Fotos (XDG_PICTURES_DIR of $BASE/home/.config/user-dirs.dirs)" |
        same 'the library of user-dirs.dirs' <(head -1 "$WORK/xdg.out")
    check_copies "$BASE/home/Fotos" 10

    # A library too small for the plan: the run ends before the question,
    # nothing copied.
    mount_tmpfs "$BASE/small" 4k
    run small "$WORK/yes" -import -q -to "$BASE/small" "$CARD"
    status_is 1
    local free
    free=$(($(stat -f -c '%a * %S' "$BASE/small")))
    printf 'Not enough room in %s: the copies need %s, %s is free; nothing copied\n' "$BASE/small" \
        "$(size_text "$(two_camera_bytes)")" "$(size_text "$free")" | same 'stderr of the small library' "$WORK/small.err"
    echo rtolvane.bat | same 'the small library' <(ls "$BASE/small")

    # A read-only library, and a missing card: their whole paths and the
    # system's reasons.
    mount_tmpfs "$BASE/ro" 1m
    mount -o remount,ro "$BASE/ro"
    run ro /dev/null -import -noq -to "$BASE/ro" "$CARD"
    status_is 1
    echo "Cannot open $BASE/ro/tolvane.his: Read-only file system" | same 'stderr of the read-only library' "$WORK/ro.err"
    run nocard /dev/null -import "$BASE/nocard"
    status_is 1
    echo "No card at $BASE/nocard: No such file or directory" | same 'stderr of a missing card' "$WORK/nocard.err"
    same 'stdout of a missing card' "$WORK/nocard.out" </dev/null
    card_as_it_was 'the imports'

    # No one to answer: a run that copies ends in error, nothing copied; a
    # plain rename keeps the answer no and status 0.
    mkdir "$BASE/lib3"
    run no_answer /dev/null -import -q -to "$BASE/lib3" "$CARD"
    status_is 1
    printf 'OK to continue?   \nNo answer: nothing copied\n' | same 'stderr of no answer' "$WORK/no_answer.err"
    printf 'Importing %s into %s (given by -to)\nCopy commands left in rtolvane.bat\n' "$CARD" "$BASE/lib3" |
        same 'stdout of no answer' "$WORK/no_answer.out"
    echo rtolvane.bat | same 'the library after no answer' <(ls "$BASE/lib3")
    run plain /dev/null -q -s img "$CARD/DCIM/100CANON"
    status_is 0
    printf 'Nothing Renamed\nRename commands left in rtolvane.bat\n' | same 'stdout of a rename without an answer' "$WORK/plain.out"

    # -nopause last on the line, after an option that ends the run: no pause.
    start nopause /dev/null -e yyyymmdd -nopause "$CARD"
    if await "$PID" ended 5 && [ "$(state_of "$PID")" = ended ]; then :; else fail "-nopause last on the line still paused"; fi
    finish "$PID"
    status_is 1
}

# Every command line of the README's sh blocks, in its order, on the
# two-camera card: /media/card is the card, ~ a home of the test's own,
# /mnt/photos a library, and card the Nikon's folder; each ends with status 0.
scenario_readme() {
    local readme="$CARDS_DIR/../../README.md" line words=() ran=0
    lay_out_two_camera_card
    mkdir -p "$BASE/home" "$BASE/photos"
    counter 41
    echo y >"$WORK/yes"
    while IFS= read -r line; do
        line=${line%%  #*}
        line=${line//\/media\/card/$CARD}
        line=${line//\/mnt\/photos/$BASE/photos}
        line=${line//\~/$BASE/home}
        read -r -a words <<<"$line"
        [ "${words[-1]}" = card ] && words[-1]=$CARD/DCIM/101NIKON
        with_env TOLVANE_LIBRARY= XDG_CONFIG_HOME= HOME="$BASE/home" -- run "readme$ran" "$WORK/yes" "${words[@]:1}"
        [ "$RC" -eq 0 ] || fail "README: $line ended with status $RC: $(cat "$WORK/readme$ran.err")"
        ran=$((ran + 1))
    done < <(awk '/^```/ { sh = ($0 == "```sh"); next } sh && /^tolvane / { print }' "$readme")
    [ $ran -ge 5 ] || fail "the README shows $ran command lines of tolvane, not 5 or more"
    grep -qx "$ALL_THERE" "$WORK/readme0.out" || fail "the README's import did not say that every picture is in the library"
    [ -f "$BASE/photos/2025/2025-06-15/20250615_0001.jpg" ] || fail "the README's import into /mnt/photos did not copy"
}

# -verify of a library on the card's file system: intact, then after a
# flipped byte, a cut file, a removed one and one renamed by hand, then the
# same library mounted read-only, where nothing can be written and nothing
# is; and a check that waits for the run that holds the library.  Each
# recorded checksum is what `xxhsum -H2` prints for the copy.
scenario_verify() {
    command -v xxhsum >/dev/null || skip "xxhsum is not installed"
    local n lib=$CARD/lib src=$BASE/src
    mkdir -p "$src/DCIM/100" "$lib"
    for n in 1 2 3 4; do head -c $((n * 3000)) /dev/urandom >"$src/DCIM/100/DSC0000$n.JPG"; done
    run import /dev/null -noq -q -to "$lib" "${PLAIN_COPY_RULE[@]}" "$src/DCIM"
    status_is 0
    same 'the recorded checksums' <(tr -d '\r' <"$lib/tolvane.his" |
        sed -n 's/^copy "[^"]*" "\([^"]*\)" [0-9]* [0-9]* xxh128:\([0-9a-f]*\)$/\2  \1/p') \
        < <(cd "$lib" && xxhsum -H2 pictures/0000[1-4].jpg)
    run intact /dev/null -nopause -verify "$lib"
    status_is 0
    echo 'Checked 4 files: 0 changed, 0 missing' | same 'stdout of the check of an intact library' "$WORK/intact.out"

    local sum=() size=()
    for n in 1 2 3 4; do
        sum[n]=$(cd "$lib" && xxhsum -H2 "pictures/0000$n.jpg" | cut -d' ' -f1)
        size[n]=$(stat -c %s "$lib/pictures/0000$n.jpg")
    done
    printf '\377' | dd of="$lib/pictures/00001.jpg" bs=1 seek=100 conv=notrunc status=none
    truncate -s 10 "$lib/pictures/00002.jpg"
    rm "$lib/pictures/00003.jpg"
    mv "$lib/pictures/00004.jpg" "$lib/pictures/renamed.jpg"
    local flipped
    flipped=$(cd "$lib" && xxhsum -H2 pictures/00001.jpg | cut -d' ' -f1)
    cat >"$BASE/findings" <<EOT
Changed pictures/00001.jpg: recorded ${size[1]} bytes xxh128:${sum[1]}, found ${size[1]} bytes xxh128:$flipped
Changed pictures/00002.jpg: recorded ${size[2]} bytes xxh128:${sum[2]}, found 10 bytes
Missing pictures/00003.jpg: recorded ${size[3]} bytes xxh128:${sum[3]}, found nothing
Missing pictures/00004.jpg: recorded ${size[4]} bytes xxh128:${sum[4]}, found nothing
Checked 4 files: 2 changed, 2 missing
EOT
    run damaged /dev/null -nopause -verify "$lib"
    status_is 1
    same 'stdout of the check of a damaged library' "$WORK/damaged.out" <"$BASE/findings"
    same 'stderr of the check of a damaged library' "$WORK/damaged.err" </dev/null

    # Read-only: the card's own file system mounted again so, or a bind
    # mount of the plain directory.
    [ "$(id -u)" -eq 0 ] || { say "note: no read-only mount without root"; return; }
    local listed
    listed=$(find "$lib" -type f -printf '%P %s %T@\n' | sort)
    if [ "$FS" = dir ]; then
        mkdir "$BASE/ro"
        mount --bind "$CARD" "$BASE/ro" && MOUNTED+=("$BASE/ro") && mount -o remount,ro,bind "$BASE/ro" ||
            { fail 'no read-only bind mount'; return; }
        lib=$BASE/ro/lib
    else
        umount "$CARD" || { fail 'the card could not be unmounted'; return; }
        case "$FS" in
            exfat) mount.exfat-fuse -o ro "$LOOP" "$CARD" >/dev/null ;;
            ntfs) ntfs-3g -o ro "$LOOP" "$CARD" ;;
            fat32) fusefat "$LOOP" "$CARD" >/dev/null ;;
        esac || { fail 'the card could not be mounted read-only'; return; }
    fi
    touch "$lib/probe" 2>/dev/null && { fail "$lib is not read-only"; rm -f "$lib/probe"; }
    run readonly /dev/null -nopause -verify "$lib"
    status_is 1
    same 'stdout of the check of a read-only library' "$WORK/readonly.out" <"$BASE/findings"
    same 'stderr of the check of a read-only library' "$WORK/readonly.err" </dev/null
    same 'the read-only library after its check' <(find "$lib" -type f -printf '%P %s %T@\n' | sort) <<<"$listed"

    # Another run holds the library (flock on the folder, as a run takes
    # it): the check waits, says so, and checks once it is let go of.
    flock "$lib" sleep 2 &
    STARTED="$STARTED $!"
    sleep 0.3
    local before=$SECONDS
    # Its wait sleeps as a closing pause does: it is awaited to its end.
    start waited /dev/null -nopause -verify "$lib"
    await "$PID" ended 30 || { fail 'the check that waited did not end'; kill -9 "$PID"; }
    reap "$PID"
    RC=$?
    status_is 1
    echo "Waiting for another run of tolvane in $lib" | same 'stderr of the check that waited' "$WORK/waited.err"
    same 'stdout of the check that waited' "$WORK/waited.out" <"$BASE/findings"
    [ $((SECONDS - before)) -ge 1 ] || fail 'the check did not wait for the run that held the library'
}

# ---------------------------------------------------------------------------
# Imports with a backup (-backup): a library under BASE and a backup on a
# small tmpfs of its own.

# The camera card into both drives in both modes, every byte of each copy
# compared with the card; a picture deleted from the backup by hand, then
# one from the library, each filled in by a run again; then a backup that
# fills part way stops the run, and a run again after it grows fills it in.
scenario_backup_import() {
    lay_out_camera_card
    record_card_state
    local mode lib bak=$BASE/bak
    echo y >"$WORK/yes"
    mount_tmpfs "$bak" 16m
    for mode in noq two_pass; do
        lib=$BASE/lib-$mode
        mkdir "$lib"
        rm -rf "${bak:?}"/*
        if [ $mode = noq ]; then
            run $mode /dev/null -noq -q -to "$lib" -backup "$bak" "${COPY_RULE[@]}" "$CARD/DCIM"
        else
            run $mode "$WORK/yes" -q -to "$lib" -backup "$bak" "${COPY_RULE[@]}" "$CARD/DCIM"
            [ "$(grep -c 'copy /-Y' "$lib/rtolvane.bat")" -eq 14 ] || fail "the batch file does not list both copies"
        fi
        status_is 0
        check_copies "$lib" 7
        check_copies "$bak" 7
        card_as_it_was "the import ($mode)"
    done

    rm "$bak/2025/20250613/20250613_190211_00002.jpg"
    rm "$lib/2025/20250615/20250615_120000_00101.jpg"
    run again /dev/null -noq -to "$lib" -backup "$bak" "${COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    grep -q '^100MSDCF/DSC00002.JPG is in the library as .* copied into the backup only$' "$WORK/again.out" ||
        fail "the picture deleted from the backup was not said"
    same 'the copies of the run again' <(grep -E '^Copied [0-9]+MSDCF/' "$WORK/again.out") <<EOF
Copied 101MSDCF/DSC00101.JPG 2025/20250615/20250615_120000_00101.jpg
Copied 100MSDCF/DSC00002.JPG $bak/2025/20250613/20250613_190211_00002.jpg
EOF
    # Each drive's history records the deleted copy twice now: once made,
    # once made again.
    local drive
    for drive in "$lib" "$bak"; do
        cmp -s <(cd "$CARD/DCIM" && find . -type f -exec md5sum {} + | cut -d' ' -f1 | sort) \
            <(cd "$drive" && find . -type f ! -name tolvane.his ! -name rtolvane.bat -exec md5sum {} + |
                cut -d' ' -f1 | sort) || fail "$drive does not hold each picture of the card once"
    done
    card_as_it_was 'the run again'

    local n fill=$BASE/fill
    mkdir -p "$CARD/FULL/100" "$fill"
    for n in 1 2 3 4 5 6; do head -c 1M /dev/urandom >"$CARD/FULL/100/DSC0000$n.JPG"; done
    record_card_state
    mount -o remount,size=2600k "$bak"
    rm -rf "${bak:?}"/*
    run full /dev/null -noq -q -to "$fill" -backup "$bak" "${PLAIN_COPY_RULE[@]}" "$CARD/FULL"
    status_is 1
    echo "STOP, copy $CARD/FULL/100/DSC00003.JPG $bak/pictures/00003.jpg: No space left on device" |
        same 'stderr of the run that filled the backup' "$WORK/full.err"
    check_copies "$fill" 6
    check_copies "$bak" 2
    mount -o remount,size=16m "$bak"
    run rest /dev/null -noq -q -to "$fill" -backup "$bak" "${PLAIN_COPY_RULE[@]}" "$CARD/FULL"
    status_is 0
    check_copies "$bak" 6
    [ "$(recorded_copies "$fill" | wc -l)" -eq 6 ] || fail "the library was copied into again"
    card_as_it_was 'the run with room'
}

# SIGKILL while an import with a backup stands hidden names in a drive, then
# the same import again: no hidden name is left on either drive, and each
# holds each picture of the card once, each copy recorded once.
scenario_backup_kill() {
    local n=1300 lib=$BASE/lib bak=$BASE/bak
    mkdir -p "$CARD/DCIM/100" "$lib"
    mount_tmpfs "$bak" 64m
    head -c $((n * 4096)) /dev/urandom >"$BASE/pictures"
    split -b 4096 -d -a 5 --additional-suffix=.JPG "$BASE/pictures" "$CARD/DCIM/100/DSC"
    rm "$BASE/pictures"
    record_card_state
    start killed /dev/null -noq -q -to "$lib" -backup "$bak" "${PLAIN_COPY_RULE[@]}" "$CARD/DCIM"
    kill_mid_block "$bak/tolvane.his"
    card_as_it_was 'the kill'
    say "the kill left $(recorded_copies "$lib" | wc -l) copies recorded in the library, $(recorded_copies "$bak" | wc -l) in the backup"
    run again /dev/null -noq -q -to "$lib" -backup "$bak" "${PLAIN_COPY_RULE[@]}" "$CARD/DCIM"
    status_is 0
    local drive twice
    for drive in "$lib" "$bak"; do
        [ -z "$(find "$drive" -name '.tolvane-copy-*')" ] || fail "hidden names left in $drive"
        cmp -s <(cd "$drive/pictures" && md5sum -- * | cut -d' ' -f1 | sort) \
            <(cd "$CARD/DCIM/100" && md5sum -- * | cut -d' ' -f1 | sort) ||
            fail "$drive does not hold each picture of the card once"
        twice=$(recorded_copies "$drive" | cut -f2 | sort | uniq -d)
        [ -z "$twice" ] || fail "recorded twice in $drive: $twice"
    done
    card_as_it_was 'the run again'
}
