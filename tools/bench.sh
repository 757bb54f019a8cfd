#!/usr/bin/env bash
# make bench: measures Quorvel beside the baseline under one warm Wine, then sizes and imports of
# both builds of the program (64-bit and 32-bit). Nothing is timed under the emulated 32-bit Wine.
# Usage: tools/bench.sh BUILD_DIR [BUILD_DIR_I686]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
tools/winebed.sh --own "$build/wineprefix" wine "$build/bench.exe" "$build/quorvel.exe" "$build/baseline.exe" "${RUNS:-15}"
echo
echo "Size of the stripped executables (at most 204,800 bytes each)"
exes=("quorvel x86_64:$build/quorvel.exe" "baseline x86_64:$build/baseline.exe")
[ -z "${2:-}" ] || exes+=("quorvel i686:$(realpath "$2")/quorvel.exe")
for entry in "${exes[@]}"; do
    label=${entry%%:*} exe=${entry#*:}
    size=$(stat -c %s "$exe")
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}' | sort | paste -sd' ')
    printf '| %-15s | %7d bytes (%5.1f KiB) | imports %s\n' "$label" "$size" \
        "$(awk -v s="$size" 'BEGIN {print s / 1024}')" "$dlls"
done
echo
tools/bench-companion.sh "$build/linux/quorvel-wine"
