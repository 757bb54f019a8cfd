#!/usr/bin/env bash
# Makes the Linux tarball OUT_DIR/quorvel-VERSION-linux-x86_64.tar.gz for players on any x86-64
# distribution: below quorvel-VERSION-linux-x86_64/, the README, the licence, install.sh
# (packaging/tarball/) and bin/ and share/ as make install lays them out, quorvel-wine stripped
# and with yaml-cpp linked in. The same sources give the same bytes: names sorted, owner root,
# every time the release's (tools/release.sh).
# Prints the tarball's path on its last line.
# Usage: tools/tarball.sh BUILD_DIR BUILD_DIR_I686 [OUT_DIR]
set -euo pipefail
build=$(realpath "$1")
build32=$(realpath "$2")
out=$(realpath -m "${3:-dist}")
. "$(dirname "$0")/release.sh"
name="quorvel-$version-linux-x86_64"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(
    umask 022
    tools/install.sh --strip "$work/$name" "$build" "$build32"
    install -m 644 packaging/tarball/README "$work/$name/README"
    install -m 644 LICENSE "$work/$name/LICENSE"
    install -m 755 packaging/tarball/install.sh "$work/$name/install.sh"
)
find "$work/$name" -type d -exec chmod 755 {} +
mkdir -p "$out"
tarball="$out/$name.tar.gz"
tar -C "$work" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --format=gnu -cf - "$name" | gzip -9n >"$tarball"
echo "$tarball"
