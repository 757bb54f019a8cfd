#!/usr/bin/env bash
# Runs a command inside a Wine test bed: a given Wine prefix (never ~/.wine by default), a warm
# wineserver, and a virtual X display when there is none. Everything it starts is stopped on exit.
#
# Usage: tools/winebed.sh [--own] [--win32] [--stock-fonts] PREFIX_DIR command [args ...]
#   --own          the prefix belongs to this build: boot it on first use, with Wine's own fonts
#                  and without a window manager's delays. Without --own it is used as it is.
#   --win32        boot it as a 32-bit prefix (with --own)
#   --stock-fonts  leave its Fonts folder empty, as Debian's own Wine does (with --own)
#   --shell        Wine's desktop named "shell", the one with a task bar (with --own)
#   --window-manager  a display of its own with a real window manager (openbox) on it, and
#                  Wine's windows managed by it, as on a player's desktop (with --own)
# The command sees QUORVEL_DESKTOP=shell or manager with the last two.
set -euo pipefail

own=no arch=win64 fonts=wine desktop=
while :; do
    case "${1:-}" in
    --shell) desktop=shell; shift ;;
    --window-manager) desktop=manager; shift ;;
    --own) own=yes; shift ;;
    --win32) arch=win32; shift ;;
    --stock-fonts) fonts=stock; shift ;;
    *) break ;;
    esac
done
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix" WINEDEBUG=${WINEDEBUG:--all} QUORVEL_DESKTOP=$desktop
# No Mono or Gecko prompts on the first boot.
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid= wm_pid= actions_pid= actions_dir=
cleanup() {
    wineserver -k 2>/dev/null || true
    for pid in $actions_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    [ -z "$actions_dir" ] || rm -rf "$actions_dir"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || [ "$desktop" = manager ]; then
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    echo "winebed: started a virtual display (Xvfb $DISPLAY)"
fi
if [ "$desktop" = manager ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
    echo "winebed: openbox manages the windows on $DISPLAY"
    # What only X input can do there (the manager's frame and keys), done for the tests.
    actions_dir=$(mktemp -d)
    "$(dirname "$0")/hostactions.sh" "$actions_dir" &
    actions_pid=$!
    export QUORVEL_HOST_ACTIONS=$actions_dir
fi

if [ "$own" = yes ] && [ ! -f "$prefix/.quorvel-ready" ]; then
    export WINEARCH=$arch
    mkdir -p "$prefix"
    start=$(date +%s%N)
    wineboot -i >/dev/null 2>&1
    wineserver -w
    # Without a window manager, destroying a managed top-level window stalls for about 2 s;
    # with one, Wine's default (managed windows) is what players have.
    [ "$desktop" = manager ] || wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    if [ "$desktop" = shell ]; then
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f >/dev/null 2>&1
    fi
    # Wine's own fonts, so that "MS Sans Serif" and the dialog fonts look as they do on Windows.
    [ "$fonts" = stock ] || cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
    wineserver -w
    touch "$prefix/.quorvel-ready"
    echo "winebed: booted Wine prefix $prefix in $(( ($(date +%s%N) - start) / 1000000 )) ms"
fi

wineserver -p
# Start Wine's own services now, away from the caller's pipes: a service that inherited a test's
# stdout would keep CTest waiting for it long after the test ended.
wine cmd /c exit </dev/null >/dev/null 2>&1
"$@"
