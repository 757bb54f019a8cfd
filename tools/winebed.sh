#!/usr/bin/env bash
# Runs a command inside a Wine test bed: a given Wine prefix (never ~/.wine by default), a warm
# wineserver, and a virtual X display when there is none. Everything it starts is stopped on exit.
#
# Usage: tools/winebed.sh [--own] [--win32] [--stock-fonts] PREFIX_DIR command [args ...]
#        tools/winebed.sh --display command [args ...]
#   --display      only a virtual X display of the command's own, whatever DISPLAY says: no prefix
#                  and no server (for a test that boots its own prefixes and must not share a
#                  display with tests running beside it)
#   --own          the prefix belongs to this build: boot it on first use, with Wine's own fonts
#                  and without a window manager's delays. Without --own it is used as it is.
#   --win32        boot it as a 32-bit prefix (with --own)
#   --stock-fonts  leave its Fonts folder empty, as Debian's own Wine does (with --own)
#   --shell        Wine's desktop named "shell", the one with a task bar (with --own)
#   --window-manager  a display of its own with a real window manager (openbox) on it, and
#                  Wine's windows managed by it, as on a player's desktop (with --own)
# The command sees QUORVEL_DESKTOP=shell or manager with the last two.
# QUORVEL_WINDOWS_VERSION (winxp64, win7, win10, ...) makes Wine report that version in an own
# prefix; without it an own prefix reports Wine's default, win10.
#
# One bed at a time uses a prefix: a second one on the same prefix waits for the first to end,
# since the first one's end (wineserver -k) would stop the second one's programs.
set -euo pipefail

own=no arch=win64 fonts=wine desktop= display_only=no
while :; do
    case "${1:-}" in
    --display) display_only=yes; shift; break ;;
    --shell) desktop=shell; shift ;;
    --window-manager) desktop=manager; shift ;;
    --own) own=yes; shift ;;
    --win32) arch=win32; shift ;;
    --stock-fonts) fonts=stock; shift ;;
    *) break ;;
    esac
done
if [ $display_only = no ]; then
    prefix=$(realpath -m "$1")
    shift
fi

if [ $display_only = no ] && [ "${QUORVEL_BED_LOCKED:-}" != "$prefix" ]; then
    mkdir -p "$(dirname "$prefix")"
    lock=$prefix.lock
    flags=()
    [ "$own" = no ] || flags+=(--own)
    [ "$arch" = win64 ] || flags+=(--win32)
    [ "$fonts" = wine ] || flags+=(--stock-fonts)
    [ "$desktop" != shell ] || flags+=(--shell)
    [ "$desktop" != manager ] || flags+=(--window-manager)
    if ! flock -n "$lock" true; then
        echo "winebed: another test bed uses $prefix; waiting for it to end"
    fi
    # --close: the lock is flock's own, so a program of the bed that outlives it holds nothing.
    # setarch -R: everything in the bed, Wine's programs included, runs without address-space
    # randomisation. Debian's Wine loader is not position-independent: it lies at 0x7d000000 and
    # the kernel starts its heap anywhere in the 1 GiB above it. When the heap happens to cover
    # 0x7ffe0000, where Wine maps the page every process shares with the server, the new process
    # ends before any of its own code runs ("failed to map the shared user data"), and the one
    # that started it gets error 1359: about one start in 5,000. Without randomisation the heap
    # starts where the loader ends, and no start fails for where the kernel put it.
    QUORVEL_BED_LOCKED=$prefix exec flock --close "$lock" setarch -R bash "$0" "${flags[@]}" "$prefix" "$@"
fi

if [ $display_only = no ]; then
    export WINEPREFIX="$prefix" WINEDEBUG=${WINEDEBUG:--all} QUORVEL_DESKTOP=$desktop
    # No Mono or Gecko prompts on the first boot.
    export WINEDLLOVERRIDES="mscoree,mshtml="
fi

xvfb_pid= wm_pid= actions_pid= actions_dir= work=$(mktemp -d) server=no
cleanup() {
    [ $server = no ] || wineserver -k 2>/dev/null || true
    for pid in $actions_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    [ -z "$actions_dir" ] || rm -rf "$actions_dir"
    rm -rf "$work"
}
trap cleanup EXIT

# Stops the bed, saying why, with what the failed program printed.
fail() {
    echo "winebed: $1" >&2
    [ ! -s "${2:-}" ] || sed 's/^/winebed:   /' "$2" >&2
    exit 1
}

# Runs a Wine command quietly; when it fails, says so with its exit status and what Wine printed.
quiet() {
    local rc=0
    "$@" >"$work/out" 2>&1 </dev/null || rc=$?
    [ $rc -eq 0 ] || fail "'$*' failed with exit status $rc in $WINEPREFIX" "$work/out"
}

# What the bed knows of its display when something could not use it: enough to tell from the
# log alone whether the server ran, listened and answered, and what the client was given.
display_state() {
    echo "winebed: the display as the bed found it:" >&2
    {
        set +e
        echo "DISPLAY=${DISPLAY:-} XAUTHORITY=${XAUTHORITY:-(unset)} Xvfb pid $xvfb_pid:" \
            "$(kill -0 "$xvfb_pid" 2>/dev/null && echo running || echo ended)"
        echo "displayfd wrote: $(od -An -c "$work/display" 2>/dev/null | tr -s ' ')"
        ls -l "/tmp/.X11-unix/X${DISPLAY#:}" 2>&1
        echo "xdpyinfo now:"
        timeout 10 xdpyinfo >"$work/xdpyinfo" 2>&1
        head -n 6 "$work/xdpyinfo"
        echo "Xvfb's log:"
        cat "$work/xvfb"
    } 2>&1 | sed 's/^/winebed:   /' >&2 || true
}

if [ -z "${DISPLAY:-}" ] || [ "$desktop" = manager ] || [ $display_only = yes ]; then
    # The X server picks a free display number itself and writes it once it takes connections:
    # two beds starting together never share a display. -noreset: by default the server resets
    # each time its last client leaves, and a client connecting during that reset is refused
    # ("unable to open display") - a window manager starting while a probe disconnects, a test
    # program starting just as the one before it ended.
    : >"$work/display"
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb" 2>&1 &
    xvfb_pid=$!
    # The number and its newline come in two writes: the line is whole once the newline is there.
    for _ in $(seq 300); do
        [ "$(wc -l <"$work/display")" -ge 1 ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended before taking connections" "$work/xvfb"
        sleep 0.1
    done
    [ "$(wc -l <"$work/display")" -ge 1 ] || fail "Xvfb took no connections in 30 s" "$work/xvfb"
    export DISPLAY=":$(head -n 1 "$work/display")"
    # This display takes local connections without a cookie; an inherited XAUTHORITY is
    # another display's.
    unset XAUTHORITY
    echo "winebed: started a virtual display (Xvfb $DISPLAY)"
fi
if [ "$desktop" = manager ]; then
    openbox --sm-disable >"$work/openbox" 2>&1 &
    wm_pid=$!
    # Managing: the manager has set the root window's _NET_SUPPORTING_WM_CHECK.
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        if ! kill -0 "$wm_pid" 2>/dev/null; then
            display_state
            fail "openbox ended on $DISPLAY" "$work/openbox"
        fi
        sleep 0.1
    done
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        display_state
        fail "openbox did not take over $DISPLAY in 30 s" "$work/openbox"
    fi
    echo "winebed: openbox manages the windows on $DISPLAY"
    # What only X input can do there (the manager's frame and keys), done for the tests.
    actions_dir=$(mktemp -d)
    "$(dirname "$0")/hostactions.sh" "$actions_dir" &
    actions_pid=$!
    export QUORVEL_HOST_ACTIONS=$actions_dir
fi

if [ $display_only = yes ]; then
    "$@"
    exit
fi

if [ "$own" = yes ] && [ ! -f "$prefix/.quorvel-ready" ]; then
    export WINEARCH=$arch
    mkdir -p "$prefix"
    server=yes
    start=$(date +%s%N)
    quiet wineboot -i
    wineserver -w
    # One server for the settings below: run one by one, each would meet a server going away
    # (Debian's Wine gives it no grace time, -p0), and a program connecting then goes with it.
    wineserver -p
    # Without a window manager, destroying a managed top-level window stalls for about 2 s;
    # with one, Wine's default (managed windows) is what players have.
    [ "$desktop" = manager ] || quiet wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    if [ "$desktop" = shell ]; then
        quiet wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f
        quiet wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f
    fi
    # Wine's own fonts, so that "MS Sans Serif" and the dialog fonts look as they do on Windows.
    [ "$fonts" = stock ] || cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
    wineserver -k
    wineserver -w
    rm -f "$prefix/.quorvel-version"
    touch "$prefix/.quorvel-ready"
    echo "winebed: booted Wine prefix $prefix in $(( ($(date +%s%N) - start) / 1000000 )) ms"
fi

# A server for this prefix that no test bed started (a bed would hold the lock) is someone else's:
# neither share it nor stop its programs.
wineserver -p 2>"$work/server" ||
    fail "a wineserver already runs for $prefix, outside any test bed (wineserver -k ends it)" "$work/server"
server=yes
# Start Wine's own services now, away from the caller's pipes: a service that inherited a test's
# stdout would keep CTest waiting for it long after the test ended.
quiet wine cmd /c exit
if [ "$own" = yes ]; then
    # The version this prefix reports, set only when it changes (a prefix is kept across runs).
    version=${QUORVEL_WINDOWS_VERSION:-win10}
    if [ "$(cat "$prefix/.quorvel-version" 2>/dev/null)" != "$version" ]; then
        quiet wine winecfg -v "$version"
        echo "$version" >"$prefix/.quorvel-version"
    fi
fi
"$@"
