#!/usr/bin/env bash
# The test bed runs Wine without address-space randomisation (tools/winebed.sh says why): this
# process's personality says so, and each of the bed's 64-bit Wine processes has its heap right
# where Wine's loader ends. Runs inside a bed (WINEPREFIX set).
# Usage: fixed-layout.sh [--any-arch]   (--any-arch: Wine's processes may all be emulated)
set -uo pipefail
fail() { echo "FAILED: $*"; exit 1; }
[ -n "${WINEPREFIX:-}" ] || fail "not inside a test bed (no WINEPREFIX)"

personality=$(cat /proc/self/personality)
(( 0x$personality & 0x0040000 )) || fail "the bed runs with address-space randomisation (personality $personality)"

# Wine's services of this bed: they started with it and run until it ends.
checked=0
for dir in /proc/[0-9]*; do
    { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    maps=$(cat "$dir/maps" 2>/dev/null) || continue
    loader_end=$(awk '$6 ~ /\/wine64$/ { split($1, a, "-"); end = a[2] } END { print end }' <<<"$maps")
    heap=$(awk '$6 == "[heap]" { split($1, a, "-"); print a[1]; exit }' <<<"$maps")
    [ -n "$loader_end" ] && [ -n "$heap" ] || continue
    [ "$heap" = "$loader_end" ] ||
        fail "$(tr '\0' ' ' <"$dir/cmdline" | sed 's/ *$//') (pid ${dir#/proc/}) has its heap at $heap, not where the loader ends ($loader_end)"
    checked=$((checked + 1))
done
if [ "$checked" -eq 0 ] && [ "${1:-}" != --any-arch ]; then
    fail "no 64-bit Wine process of $WINEPREFIX found to check"
fi
echo "ok: no randomisation; $checked Wine processes with their heap where the loader ends"
