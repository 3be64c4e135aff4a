# The checks the Windows end-to-end scripts share; sourced, with the card in
# ./card.  Each failed check prints what it found and sets `failed`.

# freshCard EMULATOR [EMULATOR ARGUMENTS...]: the script goes on in a new
# directory, removed when it ends, that holds an empty card and a counter file
# of 41.  The first run in a new Wine prefix sets the prefix up and talks
# about it, so that run is made here.
freshCard() {
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-wine-XXXXXX")
    trap 'rm -rf "$dir"' EXIT
    cd "$dir"
    mkdir card
    echo 41 >number.nxt
    "$@" cmd /c exit >/dev/null 2>&1 || true
}
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# expect FILE PRINTF-FORMAT: the file holds exactly those bytes.
expect() {
    printf "$2" >expected
    if ! cmp -s expected "$1"; then
        fail "$1 differs; it holds:"
        od -c "$1" 2>&1 | sed 's/^/    /'
        echo "  instead of:"
        od -c expected | sed 's/^/    /'
    fi
}
# expectHistory BEFORE AFTER PRINTF-FORMAT: the history holds a header of the
# minute the run started (the one before or after it), then those lines.
expectHistory() {
    printf "%s$3" "$1" >expected
    cmp -s expected card/tolvane.his || expect card/tolvane.his "$2$3"
}
expectCard() {
    listing=$(ls card | tr '\n' ' ')
    [ "$listing" = "$1" ] || fail "card holds '$listing', not '$1'"
}
header() { date -u +'=== %m/%d/%Y at %H:%M ==='; }
