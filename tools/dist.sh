#!/usr/bin/env bash
# make dist: packages quorvel.exe (64-bit) and x86\quorvel.exe (32-bit) with a user README and
# the licence into dist/quorvel-VERSION-win64.zip, and quorvel-wine with both exes into
# dist/quorvel-VERSION-linux-x86_64.tar.gz, with SHA256SUMS beside them, then checks the
# package as a user gets it: the checksum, both exes' imports and resources, and each exe run
# from the unpacked zip to its main window, the 64-bit one under Wine, the 32-bit one under the
# 32-bit Wine (tools/wine32.sh).
# Usage: tools/dist.sh BUILD_DIR BUILD_DIR_I686
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
build32=$(realpath "$2")
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="quorvel-$version"
zip="dist/$name-win64.zip"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/x86"
cp "$build/quorvel.exe" "$stage/$name/"
cp "$build32/quorvel.exe" "$stage/$name/x86/"
sed 's/$/\r/' packaging/README.txt >"$stage/$name/README.txt"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
mkdir -p dist
rm -f "$zip"
(cd "$stage" && zip -qrX - "$name") >"$zip"
# For Linux players: quorvel-wine, its manual page and both exes, as make install lays them out.
tarball="dist/$name-linux-x86_64.tar.gz"
tools/install.sh "$stage/linux/$name" "$build" "$build32"
tar -C "$stage/linux" --owner=0 --group=0 -czf "$tarball" "$name"
(cd dist && sha256sum "$(basename "$zip")" "$(basename "$tarball")" >SHA256SUMS)
echo "dist: $zip ($(stat -c %s "$zip") bytes)"
echo "dist: $tarball ($(stat -c %s "$tarball") bytes)"
cat dist/SHA256SUMS

# The package as a user gets it.
(cd dist && sha256sum -c --quiet SHA256SUMS)
mkdir "$stage/unpacked"
unzip -q "$zip" -d "$stage/unpacked"
unpacked="$stage/unpacked/$name"
check='
    export QUORVEL_EXE=$(winepath -w "$1") QUORVEL_EXE32=$(winepath -w "$2")
    wine "$3/tests/exe_tests.exe" --gtest_brief=1 --gtest_filter="Builds/*"
    wine "$3/tests/e2e_tests.exe" --gtest_brief=1 --gtest_filter="EndToEndTest.Starts*"
'
echo "dist: the 64-bit exe under the 64-bit Wine"
tools/winebed.sh --own "$build/wineprefix" bash -c "$check" check \
    "$unpacked/quorvel.exe" "$unpacked/x86/quorvel.exe" "$build"
echo "dist: the 32-bit exe under the 32-bit Wine"
tools/wine32.sh bin "$build32/wine32-bin"
PATH="$build32/wine32-bin:$PATH" QUORVEL_WINE32_BIND="$PWD $build32" \
    tools/winebed.sh --own --win32 "$build32/wineprefix" bash -c "$check" check \
    "$unpacked/x86/quorvel.exe" "$unpacked/x86/quorvel.exe" "$build32"
echo "dist: the package checks out"
