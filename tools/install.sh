#!/usr/bin/env bash
# Installs quorvel-wine, both exes, the manual page and what the desktop needs below ROOT:
#   ROOT/bin/quorvel-wine
#   ROOT/share/quorvel/quorvel.exe, ROOT/share/quorvel/x86/quorvel.exe
#   ROOT/share/man/man1/quorvel-wine.1
#   ROOT/share/applications/io.github.quorvel.Quorvel.desktop (the menu entry)
#   ROOT/share/icons/hicolor/SIZExSIZE/apps/io.github.quorvel.Quorvel.png
#   ROOT/share/metainfo/io.github.quorvel.Quorvel.metainfo.xml (AppStream, for software centres)
#   ROOT/share/bash-completion/completions/quorvel-wine
# The icons are drawn into BUILD_DIR/icons from resources/MainIcon.ico's gauge.
# COMPANION, when given, is the quorvel-wine program to install (the Debian package's build).
# --strip strips it of its symbols and notes, as the packages ship it.
# Usage: tools/install.sh [--strip] ROOT BUILD_DIR BUILD_DIR_I686 [COMPANION]
set -euo pipefail
cd "$(dirname "$0")/.."
strip=0
[ "$1" = --strip ] && { strip=1; shift; }
root=$1 build=$2 build32=$3 companion=${4:-$2/linux/quorvel-wine}
id=io.github.quorvel.Quorvel
sizes=(16 32 48 64 128 256)

if [ ! -f "$build/icons/.made" ] || [ "$build/icons/.made" -ot resources/MainIcon.ico ] ||
    [ "$build/icons/.made" -ot tools/make-png-icons.py ]; then
    rm -rf "$build/icons"
    python3 tools/make-png-icons.py resources/MainIcon.ico "$build/icons" "$id" "${sizes[@]}"
    touch "$build/icons/.made"
fi

install -D -m 755 "$companion" "$root/bin/quorvel-wine"
[ $strip -eq 0 ] ||
    strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/bin/quorvel-wine"
install -D -m 644 "$build/quorvel.exe" "$root/share/quorvel/quorvel.exe"
install -D -m 644 "$build32/quorvel.exe" "$root/share/quorvel/x86/quorvel.exe"
install -D -m 644 linux/quorvel-wine.1 "$root/share/man/man1/quorvel-wine.1"
install -D -m 644 linux/desktop/$id.desktop "$root/share/applications/$id.desktop"
install -D -m 644 linux/desktop/$id.metainfo.xml "$root/share/metainfo/$id.metainfo.xml"
install -D -m 644 linux/desktop/quorvel-wine.bash-completion \
    "$root/share/bash-completion/completions/quorvel-wine"
for size in "${sizes[@]}"; do
    install -D -m 644 "$build/icons/${size}x$size/apps/$id.png" \
        "$root/share/icons/hicolor/${size}x$size/apps/$id.png"
done
