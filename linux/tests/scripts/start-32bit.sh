#!/usr/bin/env bash
# quorvel-wine and a 32-bit prefix, end to end under the 32-bit Wine of tools/wine32.sh: the
# prefix is set up by that Wine and named by a Lutris game whose runner is that Wine (laid out as
# Lutris lays out its runners). --list says win32 and its speed; the host's 64-bit-only Wine is
# refused, naming the package, before anything starts; the runner starts the x86 exe there, asked
# nothing (the runner set the prefix up), and Quorvel's window shows.
# Usage: start-32bit.sh BUILD BUILD_X86 (it starts its own test bed: a 32-bit prefix, a display)
set -uo pipefail
cd "$(dirname "$0")/../../.."
inside=no
[ "${1:-}" = --inside ] && { inside=yes; shift; }
build=$(realpath "$1")
build_x86=$(realpath "$2")
companion="$build/linux/quorvel-wine"
chroot="${QUORVEL_WINE32:-/var/cache/quorvel/wine32}/chroot"
prefix="$build_x86/companion-prefix"
if [ $inside = no ]; then
    # wine, wineserver, ... of the 32-bit Wine first in PATH; the project is seen in its chroot.
    tools/wine32.sh bin "$build_x86/wine32-bin"
    export PATH="$build_x86/wine32-bin:$PATH" QUORVEL_WINE32_BIND="$PWD $build $build_x86"
    tools/winebed.sh --own --win32 "$prefix" true >/dev/null || { echo "FAILED: no 32-bit prefix"; exit 1; }
    WINEPREFIX=$prefix WINEDEBUG=-all wine reg add 'HKCU\Software\Microsoft\Microsoft Games\Age of Empires\2.0' \
        /v "Game Speed" /t REG_DWORD /d 42 /f >/dev/null 2>&1
    # A program of the prefix's boot can be left idle under emulation (seen once: wineboot --init
    # for minutes, after its bed had ended): the wait has a deadline, then the prefix's programs
    # are stopped, and the server saves the registry as it ends.
    if ! WINEPREFIX=$prefix timeout 180 wineserver -w; then
        echo "start-32bit: programs of the prefix still ran after 180 s: stopped"
        WINEPREFIX=$prefix wineserver -k || true
        WINEPREFIX=$prefix timeout 60 wineserver -w || true
    fi
    exec tools/winebed.sh --own --win32 "$prefix" bash "$0" --inside "$build" "$build_x86"
fi
. linux/tests/scripts/common.sh

home="$build_x86/companion-home"
rm -rf "$home"
trap 'wineserver -k 2>/dev/null; rm -rf "$home"' EXIT

# The runner: bin/wine runs the 32-bit Wine; its unix side and wine.inf are that Wine's own.
lutris_game lutris-i386 "$PWD/tools/wine32.sh" run wine
mkdir -p "$runner/lib/i386-linux-gnu/wine"
ln -s "$chroot/usr/lib/i386-linux-gnu/wine/i386-unix" "$runner/lib/i386-linux-gnu/wine/i386-unix"
ln -s "$chroot/usr/share/wine/wine.inf" "$runner/share/wine/wine.inf"
share_exes "$build/quorvel.exe" "$build_x86/quorvel.exe"
run() { env -u WINEPREFIX HOME="$home" QUORVEL_SHARE="$share" "$companion" "$@"; }

listed=$(run --list --json | python3 -c '
import json, sys
for p in json.load(sys.stdin):
    print(" | ".join([p["path"], p["arch"], p["origin"], p["wine"], str(p["games"][0]["speed"])]))')
[ "$listed" = "$prefix | win32 | Lutris game aoe2-1 | $runner/bin/wine | 42" ] &&
    echo "ok: listed as win32 with its runner and speed 42" || fail "listed: $listed"

# Without a terminal and without a display: the refusal on standard error alone.
(unset DISPLAY WAYLAND_DISPLAY; run --wine /usr/bin/wine) </dev/null >"$home/out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q "is a 32-bit prefix and /usr/bin/wine cannot run 32-bit programs;.*wine32" "$home/out" &&
    [ ! -e "$home/ran" ] && echo "ok: the 64-bit-only Wine refused: $(cat "$home/out")" ||
    fail "the 64-bit-only Wine: exit $rc, $(cat "$home/out")"

starts_in_window 120 "$prefix $share/x86/quorvel.exe" \
    "started the x86 exe in the 32-bit prefix through its runner, asked nothing" -- run
grep -q "updates the whole prefix" "$home/out" && fail "asked to update the prefix: $(cat "$home/out")"

finish
