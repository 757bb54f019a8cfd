# What quorvel-wine's end-to-end scripts share; sourced. They set home (the test's home folder),
# prefix (the prefix under test) and companion (the quorvel-wine program) before calling these.

failures=0

# bed_prefix DIR: DIR becomes the test's own prefix (booted in a test bed on first use) and
# WINEPREFIX; key is the base game's key; home a throwaway folder, removed with the prefix's
# wineserver at the end.
bed_prefix() {
    prefix=$1
    tools/winebed.sh --own "$prefix" true >/dev/null
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    key='HKCU\Software\Microsoft\Microsoft Games\Age of Empires\2.0'
    home=$(mktemp -d)
    trap 'wineserver -k 2>/dev/null; rm -rf "$home"' EXIT
}
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# hold_server, then release_server: the Wine programs run in between share one wineserver for
# $WINEPREFIX, kept from the first to the last; release_server has it save the registry and exit.
# Started one by one, each program would meet a server that is going away: Debian's Wine runs its
# server without a grace time (wineserver -p0), so it starts shutting down the moment its last
# program ends, and a program that connects in that moment goes down with it.
hold_server() {
    wineserver -w
    wineserver -p
}
release_server() {
    wineserver -k
    wineserver -w
}
finish() {
    [ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
    echo "all passed"
}

# lutris_game NAME WINE...: a Lutris game file naming $prefix and the Wine runner NAME, whose
# bin/wine notes what it was asked to run ("$WINEPREFIX ARGS" in $home/ran), then runs WINE...
# with those arguments. Sets runner to the runner's folder; share/wine and lib/ are the caller's.
lutris_game() {
    local name=$1
    shift
    runner="$home/.local/share/lutris/runners/wine/$name"
    mkdir -p "$runner/bin" "$runner/share/wine" "$home/.config/lutris/games"
    {
        printf '#!/bin/sh\necho "$WINEPREFIX $*" >>"%s"\nexec' "$home/ran"
        printf ' "%s"' "$@"
        printf ' "$@"\n'
    } >"$runner/bin/wine"
    chmod 755 "$runner/bin/wine"
    printf 'game:\n  exe: drive_c/empires2.exe\n  prefix: %s\nwine:\n  version: %s\n' "$prefix" "$name" \
        >"$home/.config/lutris/games/aoe2-1.yml"
}

# share_exes EXE [EXE_X86]: the folder that quorvel-wine takes the exes from (QUORVEL_SHARE).
share_exes() {
    share="$home/share"
    mkdir -p "$share/x86"
    cp "$1" "$share/quorvel.exe"
    [ -z "${2:-}" ] || cp "$2" "$share/x86/quorvel.exe"
}

# what_runs PID: for a failure message, the processes below PID (a dialog among them shows what
# was asked) and the dialogs on the display.
what_runs() {
    pstree -a -p "$1" 2>/dev/null | sed 's/^/    /'
    pgrep -a 'zenity|kdialog|notify-send' | sed 's/^/    dialog: /'
}

# ends_within SECONDS PID: waits for PID to end, for at most SECONDS; a PID that still runs then
# is described, killed with what it started, and the wait fails.
ends_within() {
    local deadline=$((SECONDS + $1)) pid=$2
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "still running after $1 s:"
        what_runs "$pid"
        pkill -KILL -P "$pid" 2>/dev/null
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid" 2>/dev/null
    return 0
}

# starts_in_window SECONDS EXPECTED WHAT -- COMMAND...: runs COMMAND (quorvel-wine, without a
# terminal) and waits for Quorvel's own window (the exe's: a dialog titled Quorvel is not it),
# then ends it; the runner must have been asked for EXPECTED ("PREFIX EXE"). WHAT says what that
# shows.
starts_in_window() {
    local seconds=$1 expected=$2 what=$3
    shift 4
    rm -f "$home/ran"
    "$@" </dev/null >"$home/out" 2>&1 &
    local pid=$!
    if timeout "$seconds" xdotool search --sync --onlyvisible --classname '^quorvel\.exe$' >/dev/null 2>&1; then
        echo "ok: Quorvel's window is shown"
    else
        fail "no Quorvel window within $seconds s: $(cat "$home/out")
$(what_runs $pid)"
    fi
    timeout 60 wineserver -k
    ends_within 60 $pid || fail "quorvel-wine did not end with the prefix's wineserver: $(cat "$home/out")"
    [ "$(cat "$home/ran" 2>/dev/null)" = "$expected" ] && echo "ok: $what" ||
        fail "the runner was asked for '$(cat "$home/ran" 2>/dev/null)': $(cat "$home/out")"
}
