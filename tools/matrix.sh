#!/usr/bin/env bash
# make test-matrix: the whole suite with Wine reporting Windows XP (64-bit), 7 and 10 in turn,
# each in a prefix of its own; one summary line per version.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
failed=0
for version in winxp64 win7 win10; do
    log="$build/matrix-$version.log"
    tools/winebed.sh --own "$build/matrix-$version" bash -c '
        wine winecfg -v "$1" || { echo "winecfg -v $1 failed"; exit 1; }
        echo "reported: $(wine cmd /c ver | tr -d "\r" | grep -v "^$")"
        ctest --test-dir "$2" --output-on-failure -LE "long|native"
    ' matrix "$version" "$build" >"$log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || failed=1
    printf '%-8s %-42s %s\n' "$version" "$(grep -m1 '^reported:' "$log" | cut -c11-)" \
        "$(grep -E 'tests passed|tests failed' "$log" | tail -1)"
done
[ $failed -eq 0 ] || echo "test-matrix: see $build/matrix-*.log"
exit $failed
