#!/usr/bin/env bash
# make dist: packages quorvel.exe (64-bit) and x86\quorvel.exe (32-bit) with a user README and
# the licence into dist/quorvel-VERSION-win64.zip, quorvel-wine with both exes into
# dist/quorvel-VERSION-linux-x86_64.tar.gz, and the Debian package dist/quorvel_VERSION_amd64.deb
# (tools/deb.sh), with SHA256SUMS beside them, then checks the packages as a user gets them: the
# checksums; the Debian package by lintian, and unpacked: its files, its menu entry and metadata
# validated, its program run; both exes' imports and resources, and each exe run from the
# unpacked zip to its main window, the 64-bit one under Wine, the 32-bit one under the 32-bit
# Wine (tools/wine32.sh).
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
# For Debian and Ubuntu: the same with Debian's libyaml-cpp, below /usr.
deb=$(tools/deb.sh "$build" "$build32" dist | tail -n 1)
(cd dist && sha256sum "$(basename "$zip")" "$(basename "$tarball")" "$(basename "$deb")" >SHA256SUMS)
echo "dist: $zip ($(stat -c %s "$zip") bytes)"
echo "dist: $tarball ($(stat -c %s "$tarball") bytes)"
echo "dist: $deb ($(stat -c %s "$deb") bytes)"
cat dist/SHA256SUMS

# The packages as a user gets them.
(cd dist && sha256sum -c --quiet SHA256SUMS)

echo "dist: the Debian package"
# Errors and warnings fail (packaging/deb/lintian-overrides says which are expected).
lint=0
lintian --fail-on error,warning "$deb" >"$stage/lintian" 2>&1 || lint=$?
grep -v 'running with root privileges' "$stage/lintian" || true
[ $lint -eq 0 ] || { echo "dist: lintian finds faults in $deb" >&2; exit 1; }
root="$stage/deb-root"
dpkg-deb -x "$deb" "$root"
id=io.github.quorvel.Quorvel
expected="usr/bin/quorvel-wine
usr/share/applications/$id.desktop
usr/share/bash-completion/completions/quorvel-wine
usr/share/doc/quorvel/changelog.Debian.gz
usr/share/doc/quorvel/copyright
$(for size in 16 32 48 64 128 256; do echo "usr/share/icons/hicolor/${size}x$size/apps/$id.png"; done)
usr/share/lintian/overrides/quorvel
usr/share/man/man1/quorvel-wine.1.gz
usr/share/metainfo/$id.metainfo.xml
usr/share/quorvel/quorvel.exe
usr/share/quorvel/x86/quorvel.exe"
files=$(cd "$root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$files" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    { echo "dist: the package's files are not as listed:"; diff <(LC_ALL=C sort <<<"$expected") <(echo "$files"); exit 1; }
cmp "$root/usr/share/quorvel/quorvel.exe" "$build/quorvel.exe"
cmp "$root/usr/share/quorvel/x86/quorvel.exe" "$build32/quorvel.exe"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
for size in 16 32 48 64 128 256; do
    file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
        { echo "dist: the ${size}x$size icon is no $size x $size PNG" >&2; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libyaml-cpp0' ||
    { echo "dist: the package does not depend on libyaml-cpp" >&2; exit 1; }
[ "$("$root/usr/bin/quorvel-wine" --version)" = "quorvel-wine $version" ]
# Its program starts the exe from its own share/quorvel (a stand-in wine notes what it got).
home="$stage/deb-home"
mkdir -p "$home/pfx/drive_c" "$home/bin"
printf 'WINE REGISTRY Version 2\n#arch=win64\n' >"$home/pfx/system.reg"
printf 'WINE REGISTRY Version 2\n#arch=win64\n\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1700000000\n"Game Speed"=dword:0000002a\n' \
    >"$home/pfx/user.reg"
printf '#!/bin/sh\necho "$WINEPREFIX $*" >"%s/ran"\n' "$home" >"$home/bin/wine"
chmod 755 "$home/bin/wine"
env -i HOME="$home" PATH=/usr/bin:/bin "$root/usr/bin/quorvel-wine" --wine "$home/bin/wine" \
    --allow-update "$home/pfx" </dev/null >/dev/null
[ "$(cat "$home/ran")" = "$home/pfx $root/usr/share/quorvel/quorvel.exe" ] ||
    { echo "dist: the packaged quorvel-wine ran: $(cat "$home/ran")" >&2; exit 1; }
# Its bash completion offers the options.
completed=$(bash -c '. /usr/share/bash-completion/bash_completion; . "$1"
    COMP_WORDS=(quorvel-wine --se); COMP_CWORD=1; COMP_LINE="quorvel-wine --se"; COMP_POINT=17
    _quorvel_wine 2>/dev/null; echo "${COMPREPLY[*]}"' completion "$root/usr/share/bash-completion/completions/quorvel-wine")
[ "$completed" = "--search=" ] || { echo "dist: completing --se gives '$completed'" >&2; exit 1; }
echo "dist: the Debian package checks out: lintian, its $(wc -l <<<"$files") files, menu entry, metadata, icons, program and completion"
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
