# shellcheck shell=bash disable=SC2034,SC2153
# Helpers of the card tests, sourced by cards.sh: the card itself (an image of
# a card's file system on a loop device, mounted through FUSE, or a plain
# directory), the built command run as a process with its pauses cut short,
# and the checks on the card afterwards.
#
# Set by cards.sh: TOLVANE (the built command), FS, BASE (this test's own
# folder), CARD (the card's mount point or directory), WORK (the working
# directory of every run, with number.nxt).

SKIP=77
FAILED=0
STARTED=""  # every process started here, ended by cleanup when still running
LOOP=""
MOUNTED=()  # every mount made here, unmounted by cleanup in reverse order

say() { printf '%s\n' "$*" >&2; }
fail() {
    say "FAIL: $*"
    FAILED=1
}
skip() {
    say "SKIP: $*"
    exit $SKIP
}

# ---------------------------------------------------------------------------
# The card

# Unmounts and detaches what an earlier test left behind in BASE (killed
# outright, it could not clean up), then removes its folder.
clean_leftovers_in() {
    local base=$1 mountpoint loop
    while read -r _ mountpoint _; do
        case "$mountpoint" in "$base"/*) umount "$mountpoint" 2>/dev/null || umount -l "$mountpoint" ;; esac
    done </proc/mounts
    local image
    for image in "$base"/*.img; do
        [ -e "$image" ] && command -v losetup >/dev/null 2>&1 || continue
        for loop in $(losetup -n -O NAME -j "$image" 2>/dev/null); do losetup -d "$loop" 2>/dev/null; done
    done
    rm -rf "$base"
}

# Cleans up this test's folder, and every other test's folder whose harness
# is gone, then claims BASE for this one.  A harness's pid is in BASE.pid,
# written before BASE is made, so that a folder being made is never taken
# for a leftover.
clean_leftovers() {
    local base pid
    for base in "$(dirname "$BASE")"/*; do
        [ -d "$base" ] || continue
        pid=$(cat "$base.pid" 2>/dev/null)
        if [ "$base" = "$BASE" ] || [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
            clean_leftovers_in "$base"
            rm -f "$base.pid"
        fi
    done
    mkdir -p "$(dirname "$BASE")"
    echo $$ >"$BASE.pid"
    mkdir "$BASE"
}

# Ends the processes started here, unmounts the card and detaches its loop
# device, then removes this test's folder; on every exit, passed or not.
cleanup() {
    local pid
    for pid in $STARTED; do kill -9 "$pid" 2>/dev/null; done
    for pid in $STARTED; do { wait "$pid"; } 2>/dev/null; done
    exec 3>&- 4>&-
    local i mountpoint
    for ((i = ${#MOUNTED[@]} - 1; i >= 0; i--)); do
        mountpoint=${MOUNTED[i]}
        for _ in 1 2 3 4 5; do
            umount "$mountpoint" 2>/dev/null && break
            sleep 0.2
        done
        grep -q " $mountpoint " /proc/mounts && umount -l "$mountpoint"
    done
    if [ -n "$LOOP" ]; then
        for _ in 1 2 3 4 5; do
            losetup -d "$LOOP" 2>/dev/null
            [ -z "$(losetup -n -O NAME -j "$BASE/card.img" 2>/dev/null)" ] && break
            sleep 0.2
        done
    fi
    [ -n "${KEEP:-}" ] || rm -rf "$BASE" "$BASE.pid"
}

# Makes the card: for an image file system a small image on a loop device,
# formatted and mounted through FUSE; for "dir" a plain directory.  Skips
# where root, /dev/fuse, loop devices or the file system's tools are missing.
make_card() {
    mkdir -p "$CARD" "$WORK"
    [ "$FS" = dir ] && return 0
    [ "$(id -u)" -eq 0 ] || skip "$FS images need root for loop devices and mounts"
    [ -c /dev/fuse ] || skip "$FS images need /dev/fuse"
    local mkfs mounter
    case "$FS" in
        exfat) mkfs="mkfs.exfat" mounter="mount.exfat-fuse" ;;
        ntfs) mkfs="mkntfs" mounter="ntfs-3g" ;;
        fat32) mkfs="mkfs.vfat" mounter="fusefat" ;;
        *) say "no such file system: $FS (exfat, ntfs, fat32 or dir)"; exit 2 ;;
    esac
    for tool in losetup "$mkfs" "$mounter"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$FS images need $tool"
    done
    truncate -s 64M "$BASE/card.img"
    LOOP=$(losetup -f --show "$BASE/card.img" 2>/dev/null) || skip "no loop device can be attached"
    case "$FS" in
        exfat) mkfs.exfat -L CARD "$LOOP" >/dev/null && mount.exfat-fuse "$LOOP" "$CARD" >/dev/null ;;
        # mkntfs warns of the boot sector's geometry, which a card needs not.
        ntfs) mkntfs -F -f -q -L CARD "$LOOP" 2>"$BASE/mkfs.err" && ntfs-3g "$LOOP" "$CARD" ;;
        # fusefat mounts read-only unless told rw+, and talks on stdout.
        fat32) mkfs.vfat -F 32 -n CARD "$LOOP" >/dev/null && fusefat -o rw+ "$LOOP" "$CARD" >/dev/null ;;
    esac || {
        cat "$BASE/mkfs.err" >&2 2>/dev/null
        fail "$FS: the image could not be made or mounted"
        exit 1
    }
    MOUNTED+=("$CARD")
    grep -q " $CARD fuse" /proc/mounts || { fail "$FS: $CARD is not mounted through FUSE"; exit 1; }
}

# mount_tmpfs DIR SIZE: a tmpfs of SIZE (as mount's size=) at DIR, which
# cleanup unmounts.  Skips without root.
mount_tmpfs() {
    [ "$(id -u)" -eq 0 ] || skip "a tmpfs needs root"
    mkdir -p "$1"
    mount -t tmpfs -o "size=$2" tolvane-cards "$1" || { fail "no tmpfs could be mounted at $1"; exit 1; }
    MOUNTED+=("$1")
}

# Whether the card takes a name and the same name in another case for one.
folds_case() {
    : >"$CARD/Case.Probe"
    local folds=1
    [ -e "$CARD/case.probe" ] && folds=0
    rm -f "$CARD/Case.Probe"
    return $folds
}

# ---------------------------------------------------------------------------
# Files on the card

# picture NAME...: files whose bytes tell their first name apart.
picture() {
    local name
    for name; do
        mkdir -p "$(dirname "$CARD/$name")"
        printf 'picture %s\n' "$name" >"$CARD/$name"
    done
}

# pictures FORMAT FIRST LAST: picture $(printf FORMAT N) for each N.
pictures() {
    local i
    # shellcheck disable=SC2059
    for ((i = $2; i <= $3; i++)); do printf "picture $1\n" "$i" >"$CARD/$(printf "$1" "$i")"; done
}

counter() { printf '%s\n' "$1" >"$WORK/number.nxt"; }

# The command's own files on a card, which the card's checks leave out.
OWN_FILES=(tolvane.his rtolvane.bat)

# The card's files (its own files left out) as "md5<TAB>path" lines, paths
# relative to the card (a line feed or backslash in one escaped as md5sum
# escapes it), sorted.
fingerprints() {
    local own=() name
    for name in "${OWN_FILES[@]}"; do own+=(! -name "$name"); done
    (cd "$CARD" && find . -type f "${own[@]}" -printf '%P\0' | xargs -0 -r md5sum |
        sed -E 's/^\\?([0-9a-f]{32})  /\1\t/' | sort)
}

# Records the card as laid out, for check_card.
record_card() { fingerprints >"$BASE/before"; }

# Every file recorded by record_card is on the card under exactly one name,
# with its bytes, and nothing else is.  Writes the renames the card shows,
# "old new" sorted, to $BASE/done.
check_card() {
    fingerprints >"$BASE/after"
    local extra missing twice
    extra=$(join -v 2 <(cut -f1 "$BASE/before" | sort -u) <(cut -f1 "$BASE/after"))
    missing=$(join -v 1 <(cut -f1 "$BASE/before") <(cut -f1 "$BASE/after" | sort -u))
    twice=$(cut -f1 "$BASE/after" | uniq -d)
    [ -z "$missing" ] || fail "files lost or changed: $(grep -F "$missing" "$BASE/before" | cut -f2 | tr '\n' ' ')"
    [ -z "$twice" ] || fail "files under more than one name: $(grep -F "$twice" "$BASE/after" | cut -f2 |
        while read -r name; do printf '%s (%s links) ' "$name" "$(stat -c %h "$CARD/$name")"; done)"
    [ -z "$extra" ] || fail "files that were not on the card: $(grep -F "$extra" "$BASE/after" | cut -f2 | tr '\n' ' ')"
    join -t $'\t' -o 1.2,2.2 "$BASE/before" "$BASE/after" | awk -F '\t' '$1 != $2 { print $1 " " $2 }' |
        sort >"$BASE/done"
}

# The renames of tolvane.his, "old new" sorted, to $BASE/recorded; the
# history must end each line with CR LF.
history_renames() {
    local his="$CARD/tolvane.his"
    : >"$BASE/recorded"
    [ -f "$his" ] || return 0
    [ "$(tr -cd '\n' <"$his" | wc -c)" = "$(grep -c $'\r$' "$his")" ] || fail "tolvane.his has a line without CR LF"
    tr -d '\r' <"$his" | sed -n 's/^rename //p' | sort >"$BASE/recorded"
}

# Every rename the card shows is in the history, and the history holds no
# other: call after check_card.
history_matches_card() {
    history_renames
    diff -u --label 'renames on the card' --label 'renames in tolvane.his' "$BASE/done" "$BASE/recorded" >&2 ||
        fail "tolvane.his does not hold exactly the renames done"
}

# ---------------------------------------------------------------------------
# Runs

# start NAME INPUT ARG...: the command in the working directory, in the
# background, with standard input from INPUT, output to NAME.out and NAME.err
# there; sets PID.
start() {
    local name=$1 input=$2
    shift 2
    (cd "$WORK" && exec "$TOLVANE" "$@" <"$input" >"$WORK/$name.out" 2>"$WORK/$name.err") &
    PID=$!
    STARTED="$STARTED $PID"
}

# The system call PID is blocked in with its first three arguments
# ("230 0x1 0x0 0x7ffc..." for clock_nanosleep), "running", or nothing when
# it has ended.
blocked_in() {
    local nr a b c rest
    read -r nr a b c rest 2>/dev/null <"/proc/$1/syscall" || return 0
    if [ "$nr" = running ]; then echo running; else echo "$nr $a $b $c"; fi
}

# state_of PID: pause (waiting for time or a signal only: the closing
# pause), question (reading standard input), running (or blocked in any
# other call), or ended.
state_of() {
    local s
    s=$(blocked_in "$1")
    case "$s" in
        "") echo ended ;;
        # nanosleep, clock_nanosleep, pause, sigtimedwait, sigsuspend
        "35 "* | "230 "* | "34 "* | "128 "* | "130 "*) echo pause ;;
        # poll and ppoll on no file, select and pselect on none
        "7 "*" 0x0 "* | "271 "*" 0x0 "* | "23 0x0 "* | "270 0x0 "*) echo pause ;;
        "0 0x0 "*) echo question ;;
        *) echo running ;;
    esac
}

# Milliseconds since some moment, for deadlines finer than SECONDS.
now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

# await PID STATE SECONDS: waits until PID is in STATE (see state_of), has
# ended, or (unless STATE is ended) sits in its closing pause; fails when
# none of these happened in time.
await() {
    local deadline=$(($(now_ms) + $3 * 1000)) s
    while :; do
        s=$(state_of "$1")
        case "$s" in "$2" | ended) return 0 ;; pause) [ "$2" = ended ] || return 0 ;; esac
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

# finish PID [SECONDS]: waits for PID to reach its closing pause, ends the
# pause with SIGTERM (which ends a pause and nothing else), and sets RC to
# its exit status; 124 when it hung, then killed.
finish() {
    if ! await "$1" pause "${2:-60}"; then
        fail "the run did not end within ${2:-60} seconds (blocked in $(blocked_in "$1"))"
        kill -9 "$1"
    fi
    # Only a run still in its pause is signalled, not one that has ended.
    [ "$(state_of "$1")" = pause ] && kill -TERM "$1"
    reap "$1"
    RC=$?
    [ "$RC" -ne 137 ] || RC=124
}

# reap PID: waits for PID and returns its status, without the shell's note
# on a process killed.
reap() { { wait "$1"; } 2>/dev/null; }

# run NAME INPUT ARG...: start, then finish.
run() {
    start "$@"
    finish "$PID"
}

# ---------------------------------------------------------------------------
# Expectations

# same WHAT FILE: FILE holds exactly the text on standard input.  FILE may
# be a pipe (<(...)): it is read once.
same() {
    local expected="$BASE/expected" actual="$BASE/actual"
    cat >"$expected"
    cat "$2" >"$actual" 2>/dev/null
    cmp -s "$expected" "$actual" || {
        fail "$1 differs"
        diff -u --label expected --label "$1" "$expected" "$actual" >&2
    }
}

# same_crlf WHAT FILE: as same, for a file of CR LF lines.
same_crlf() { same "$1" <(tr -d '\r' <"$2"); }

status_is() { [ "$RC" -eq "$1" ] || fail "exit status $RC, not $1"; }

# The last history block, its date line left out.
last_history_block() { tr -d '\r' <"$CARD/tolvane.his" | awk '/^=== .* ===$/ { block = ""; next } { block = block $0 "\n" } END { printf "%s", block }'; }

# ---------------------------------------------------------------------------
# A card as cameras lay it out, for runs over a whole card: two DCIM folders
# of JPEGs with Exif dates, a raw+JPEG+XMP group, a movie, a MISC folder, a
# dot folder, and a link to a folder elsewhere where the file system has links.
# Made from the capture corpus; needs exiftool.
lay_out_camera_card() {
    local corpus="$CARDS_DIR/../capture/corpus" d100="$CARD/DCIM/100MSDCF" d101="$CARD/DCIM/101MSDCF"
    mkdir -p "$d100" "$d101" "$CARD/MISC" "$CARD/.Trashes"
    local n taken dates=()
    for n in 1 2 3; do
        cp "$corpus/jpeg_original.jpg" "$d100/DSC0000$n.JPG"
    done
    cp "$corpus/jpeg_original.jpg" "$d101/DSC00101.JPG"
    cp "$corpus/arw.arw" "$d101/DSC00101.ARW"
    printf '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>\n' >"$d101/DSC00101.XMP"
    cp "$corpus/mp4.mp4" "$d101/DSC00102.MP4"
    printf 'card index\n' >"$CARD/MISC/AUTPRINT.MRK"
    picture .Trashes/DSC00099.JPG
    # One exiftool for all: it takes a good part of a second to start.
    for taken in "100MSDCF/DSC00001.JPG 2025:06:13 19:02:11" "100MSDCF/DSC00002.JPG 2025:06:13 19:02:11" \
        "100MSDCF/DSC00003.JPG 2025:06:14 08:15:30" "101MSDCF/DSC00101.JPG 2025:06:15 12:00:00"; do
        # shellcheck disable=SC2086
        set -- $taken
        [ ${#dates[@]} -eq 0 ] || dates+=(-execute)
        dates+=(-DateTimeOriginal="$2 $3" -ImageDescription="$1" "$CARD/DCIM/$1")
    done
    exiftool "${dates[@]}" -common_args -q -overwrite_original
    touch -d '2025-06-16 10:00:00' "$d100"/* "$d101"/*
    mkdir -p "$BASE/elsewhere"
    picture_at "$BASE/elsewhere/DSC00500.JPG"
    ln -s "$BASE/elsewhere" "$CARD/DCIM/link" 2>/dev/null || true
}

picture_at() { printf 'picture %s\n' "$1" >"$1"; }

# ---------------------------------------------------------------------------
# Imports by copies, from the card into a library off it

# The card as it stands: each entry with its type, size and modification
# time, each file with its checksum, the command's own files included.
card_state() {
    (cd "$CARD" && find . -mindepth 1 -printf '%P\t%y\t%s\t%T@\n' | sort &&
        find . -type f -printf '%P\0' | xargs -0 -r md5sum | sort)
}

# Records the card for card_as_it_was.
record_card_state() { card_state >"$BASE/card_state"; }

card_as_it_was() { same "the card after $1" <(card_state) <"$BASE/card_state"; }

# The copies LIB/tolvane.his records, "from<TAB>to<TAB>size<TAB>time" in the
# order of the history; a line cut short by a kill is none.
recorded_copies() {
    [ -f "$1/tolvane.his" ] || return 0
    sed -n 's/^copy "\([^"]*\)" "\([^"]*\)" \([0-9]*\) \(-\{0,1\}[0-9]*\) \(xxh128:[0-9a-f]\{32\}\|[0-9a-f]\{16\}\)\r$/\1\t\2\t\3\t\4/p' "$1/tolvane.his"
}

# check_copies LIB COUNT [killed]: LIB/tolvane.his records COUNT copies,
# each of another picture into another name; each is in LIB with its
# source's bytes (compared byte for byte) and modification time and the size
# and time recorded.  LIB holds no hidden name of a copy (unless the last run
# was killed), and every picture in it is recorded, unless it is named in
# $BASE/unrecorded.
check_copies() {
    local lib=$1 copies="$BASE/copies" from to size mtime twice
    recorded_copies "$lib" >"$copies"
    [ "$(wc -l <"$copies")" -eq "$2" ] || fail "$lib/tolvane.his records $(wc -l <"$copies") copies, not $2"
    for field in 1 2; do
        twice=$(cut -f$field "$copies" | sort | uniq -d)
        [ -z "$twice" ] || fail "recorded more than once: $(echo "$twice" | tr '\n' ' ')"
    done
    while IFS=$'\t' read -r from to size mtime; do
        if [ ! -f "$lib/$to" ]; then
            fail "the recorded copy $to is not in the library"
        elif ! cmp -s "$from" "$lib/$to"; then
            fail "the copy $to differs from $from"
        fi
    done <"$copies"
    # Sizes and times all at once: a process for each would take seconds.
    local odd
    odd=$(paste "$copies" <(cut -f1 "$copies" | xargs -r -d '\n' stat -c %.9Y) \
        <(cut -f2 "$copies" | (cd "$lib" && xargs -r -d '\n' stat -c $'%s\t%Y\t%.9Y' 2>/dev/null)) |
        awk -F '\t' '$3 != $6 || $4 != $7 || $5 "" != $8 "" {
            print $2 " (" $6 " bytes at " $8 ", recorded " $3 " at " $4 ", its source at " $5 ")" }' | head -5)
    [ -z "$odd" ] || fail "copies without the size and time recorded or their source's time: $odd"
    local hidden unrecorded
    hidden=$(find "$lib" -name '.tolvane-copy-*' -printf '%P ')
    [ -z "$hidden" ] || [ "${3:-}" = killed ] || fail "hidden names left in the library: $hidden"
    [ -f "$BASE/unrecorded" ] || : >"$BASE/unrecorded"
    unrecorded=$(find "$lib" -type f ! -name tolvane.his ! -name rtolvane.bat ! -name '.tolvane-copy-*' -printf '%P\n' |
        sort | comm -23 - <(cut -f2 "$copies" | cat - "$BASE/unrecorded" | sort))
    [ -z "$unrecorded" ] || fail "pictures in the library that are not recorded: $(echo "$unrecorded" | tr '\n' ' ')"
}

# ---------------------------------------------------------------------------
# The closing summary of a run of copies

# BYTES as the command shows a size: "411 B", "5.1 KiB".
size_text() {
    awk -v b="$1" 'BEGIN { split("B KiB MiB GiB TiB", u, " "); i = 1
        while (b >= 1024 && i < 5) { b /= 1024; i++ }
        if (i == 1) printf "%.0f B\n", b; else printf "%.1f %s\n", b, u[i] }'
}

# summary COPIED BYTES THERE [FAILED]: the summary line, its seconds as N
# (see timeless).
summary() {
    local noun=pictures
    [ "$1" -eq 1 ] && noun=picture
    printf 'Copied %s %s (%s) in N s; %s already in the library; %s failed.\n' "$1" "$noun" "$(size_text "$2")" \
        "$3" "${4:-0}"
}

ALL_THERE='Every picture on the card is in the library.'

# FILE with the seconds of its summary as N, for `same`.
timeless() { sed -E 's/^(Copied [0-9]+ pictures? \([^)]*\)) in [0-9]+ s;/\1 in N s;/' "$1"; }

# The bytes of the files named on standard input, below DIR, in all.
bytes_of() { (cd "$1" && xargs -r -d '\n' stat -c %s | awk '{ s += $1 } END { print s + 0 }'); }
