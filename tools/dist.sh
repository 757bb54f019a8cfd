#!/usr/bin/env bash
# make dist: packages quorvel.exe (64-bit, and a 32-bit build) with a user README and the licence
# into dist/quorvel-VERSION-win64.zip with SHA256SUMS beside it, then checks the package: the
# checksum, the 32-bit exe's imports and resources, and the 64-bit exe run from the unpacked zip
# under Wine to its main window.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
build32="$build-i686"
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="quorvel-$version"
zip="dist/$name-win64.zip"

cmake --no-warn-unused-cli -S . -B "$build32" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DQUORVEL_TRIPLET=i686-w64-mingw32 -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build32" --target quorvel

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
(cd dist && sha256sum "$(basename "$zip")" >SHA256SUMS)
echo "dist: $zip ($(stat -c %s "$zip") bytes)"
cat dist/SHA256SUMS

# The package as a user gets it.
(cd dist && sha256sum -c --quiet SHA256SUMS)
mkdir "$stage/unpacked"
unzip -q "$zip" -d "$stage/unpacked"
tools/winebed.sh --own "$build/wineprefix" bash -c '
    export QUORVEL_EXE=$(winepath -w "$1/quorvel.exe") QUORVEL_EXE32=$(winepath -w "$1/x86/quorvel.exe")
    wine "$2/tests/exe_tests.exe" --gtest_brief=1 --gtest_filter="Builds/*"
    wine "$2/tests/e2e_tests.exe" --gtest_brief=1 --gtest_filter="EndToEndTest.Starts*"
' check "$stage/unpacked/$name" "$build"
echo "dist: the package checks out"
