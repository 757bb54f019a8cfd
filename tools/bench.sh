#!/usr/bin/env bash
# make bench: measures Quorvel beside the baseline under one warm Wine, then sizes and imports.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
tools/winebed.sh --own "$build/wineprefix" wine "$build/bench.exe" "$build/quorvel.exe" "$build/baseline.exe" "${RUNS:-15}"
echo
echo "Size of the stripped executables"
for exe in quorvel baseline; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$build/$exe.exe" | awk '/DLL Name:/ {print $3}' | sort | paste -sd' ')
    printf '| %-8s | %7d bytes (%5.1f KiB) | imports %s\n' "$exe" "$(stat -c %s "$build/$exe.exe")" \
        "$(echo "$(stat -c %s "$build/$exe.exe")" | awk '{print $1/1024}')" "$dlls"
done
