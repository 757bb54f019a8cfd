#!/usr/bin/env bash
# Installs quorvel-wine, its manual page and both exes below ROOT:
#   ROOT/bin/quorvel-wine, ROOT/share/quorvel/quorvel.exe, ROOT/share/quorvel/x86/quorvel.exe,
#   ROOT/share/man/man1/quorvel-wine.1
# Usage: tools/install.sh ROOT BUILD_DIR BUILD_DIR_I686
set -euo pipefail
cd "$(dirname "$0")/.."
root=$1 build=$2 build32=$3
install -D -m 755 "$build/linux/quorvel-wine" "$root/bin/quorvel-wine"
install -D -m 644 "$build/quorvel.exe" "$root/share/quorvel/quorvel.exe"
install -D -m 644 "$build32/quorvel.exe" "$root/share/quorvel/x86/quorvel.exe"
install -D -m 644 linux/quorvel-wine.1 "$root/share/man/man1/quorvel-wine.1"
