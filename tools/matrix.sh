#!/usr/bin/env bash
# make test-matrix: the whole suite with Wine reporting Windows XP (64-bit), 7 and 10 in turn,
# each in a prefix of its own; one summary line per version.
# make test-x86 (--x86): the i686 build's suite the same way, under the 32-bit Wine of
# tools/wine32.sh, in 32-bit prefixes, reporting Windows XP (32-bit), 7 and 10.
# VERSIONS (space-separated) runs only those, e.g. VERSIONS=winxp64.
# Usage: [VERSIONS=...] tools/matrix.sh [--x86] BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/.."
x86=no versions=(winxp64 win7 win10) bed=(--own)
if [ "${1:-}" = "--x86" ]; then
    shift
    x86=yes versions=(winxp win7 win10) bed=(--own --win32)
fi
[ -z "${VERSIONS:-}" ] || read -ra versions <<<"$VERSIONS"
build=$(realpath "$1")
if [ $x86 = yes ]; then
    # wine, wineserver, ... of the 32-bit Wine first in PATH, for winebed, CTest and the tests.
    tools/wine32.sh bin "$build/wine32-bin"
    export PATH="$build/wine32-bin:$PATH" QUORVEL_WINE32_BIND="$PWD $build"
fi
# Wine boots one prefix, kept as it booted; each version's prefix is a copy of it, which the bed
# then has report that version (winecfg -v).
template="$build/matrix-booted"
for version in "${versions[@]}"; do
    [ ! -f "$build/matrix-$version/.quorvel-ready" ] || continue
    if [ ! -f "$template/.quorvel-ready" ]; then
        start=$SECONDS
        tools/winebed.sh "${bed[@]}" "$template" true >"$build/matrix-booted.log" 2>&1 ||
            { cat "$build/matrix-booted.log"; exit 1; }
        echo "booted   $template ($((SECONDS - start)) s)"
    fi
    rm -rf "$build/matrix-$version"
    cp -a "$template" "$build/matrix-$version"
    rm -f "$build/matrix-$version/.quorvel-version"
done
failed=0
for version in "${versions[@]}"; do
    log="$build/matrix-$version.log"
    start=$SECONDS
    # The version for this prefix and for those of the test beds that CTest starts inside it
    # (the task-bar desktop, the window manager).
    QUORVEL_WINDOWS_VERSION=$version tools/winebed.sh "${bed[@]}" "$build/matrix-$version" bash -c '
        echo "reported: $(wine cmd /c ver | tr -d "\r" | grep -v "^$")"
        ctest --test-dir "$1" --output-on-failure -LE "long|native"
    ' matrix "$build" >"$log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || failed=1
    printf '%-8s %-42s %s (%d s)\n' "$version" "$(grep -m1 '^reported:' "$log" | cut -c11-)" \
        "$(grep -E 'tests passed|tests failed' "$log" | tail -1)" $((SECONDS - start))
done
[ $failed -eq 0 ] || { echo "test-matrix: see $build/matrix-*.log"; tail -n 60 "$build"/matrix-*.log; }
exit $failed
