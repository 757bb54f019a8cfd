#!/usr/bin/env bash
# Makes the Windows zip OUT_DIR/quorvel-VERSION-windows.zip: below quorvel-VERSION/, the 64-bit
# exe, the 32-bit one as x86\quorvel.exe, README.txt and LICENSE.txt with Windows' line ends.
# The same exes give the same bytes: names sorted, no owner or extra time fields, each entry's
# mode and time the release's (tools/release.sh; zip keeps local time, here UTC).
# Prints the zip's path on its last line.
# Usage: tools/zip.sh BUILD_DIR BUILD_DIR_I686 [OUT_DIR]
set -euo pipefail
build=$(realpath "$1")
build32=$(realpath "$2")
out=$(realpath -m "${3:-dist}")
. "$(dirname "$0")/release.sh"
name="quorvel-$version"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/x86"
install -m 644 "$build/quorvel.exe" "$stage/$name/quorvel.exe"
install -m 644 "$build32/quorvel.exe" "$stage/$name/x86/quorvel.exe"
sed 's/$/\r/' packaging/README.txt >"$stage/$name/README.txt"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
find "$stage/$name" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
find "$stage/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$out"
zip="$out/$name-windows.zip"
rm -f "$out"/quorvel-*-windows.zip
(cd "$stage" && find "$name" | sort | zip -qX -@ -) >"$zip"
echo "$zip"
