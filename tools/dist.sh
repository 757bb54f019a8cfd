#!/usr/bin/env bash
# make dist: every release file in dist/, then checks them as players get them.
#   quorvel-VERSION-windows.zip      quorvel.exe (64-bit), x86\quorvel.exe (32-bit), README, licence
#                                    (tools/zip.sh)
#   quorvel-VERSION-linux-x86_64.tar.gz  for any x86-64 distribution (tools/tarball.sh)
#   quorvel_VERSION-1_amd64.deb      for Debian and Ubuntu (tools/deb.sh)
#   quorvel-VERSION-1.x86_64.rpm     for Fedora and the like (tools/rpm.sh)
#   quorvel-VERSION-1-x86_64.pkg.tar.zst  for Arch and the like (tools/arch.sh)
#   SHA256SUMS                       all of them
# The same commit gives the same bytes, whoever builds it, wherever and whenever
# (tools/release.sh; make dist-check shows it).
# The manifests that pin the files' SHA-256 (the Scoop and winget manifests, the Arch PKGBUILD and
# .SRCINFO) are written as this build needs them to BUILD_DIR/manifests, and checked against the
# committed ones, which this never changes: a line that differs is named (tools/manifests.py).
# The checks: the checksums; the exes' time stamps; the Debian package by lintian, and unpacked:
# its files, its menu entry and metadata validated, its program run; the tarball installed,
# upgraded, started from its menu entry and uninstalled by a player without root
# (tools/check-tarball.sh); the RPM and the Arch package by rpmlint and pacman, their
# requirements, and the same files as the others; the manifests by their formats' rules, and
# against the published JSON Schemas when QUORVEL_SCHEMAS names a folder of them (make dist
# SCHEMAS=DIR), and the committed ones; both exes' imports
# and resources, and each exe run from the unpacked zip to its main window, the 64-bit one under
# Wine, the 32-bit one under the 32-bit Wine (tools/wine32.sh).
# --files makes the files and this build's manifests, and checks nothing. --manifests makes them
# and writes the manifests into the repository (make manifests), and checks nothing.
# Usage: tools/dist.sh [--files | --manifests] BUILD_DIR BUILD_DIR_I686
set -euo pipefail
mode=check
case "${1:-}" in --files | --manifests) mode=${1#--}; shift ;; esac
build=$(realpath "$1")
build32=$(realpath "$2")
# The manifests' published schemas, when a folder of them is named: --schemas DIR for manifests.py.
schemas=()
[ -z "${QUORVEL_SCHEMAS:-}" ] || schemas=(--schemas "$(realpath -m "$QUORVEL_SCHEMAS")")
. "$(dirname "$0")/release.sh"
name="quorvel-$version"
start=$SECONDS

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The previous release's files go, whatever their version.
mkdir -p dist
rm -f dist/quorvel[-_]* dist/SHA256SUMS
manifests="$build/manifests"
rm -rf "$manifests"
zip=$(tools/zip.sh "$build" "$build32" dist | tail -n 1)
tarball=$(tools/tarball.sh "$build" "$build32" dist | tail -n 1)
deb=$(tools/deb.sh "$build" "$build32" dist | tail -n 1)
rpm=$(tools/rpm.sh "$tarball" dist | tail -n 1)
pkg=$(tools/arch.sh "$tarball" dist "$manifests" | tail -n 1)
python3 tools/manifests.py write "${schemas[@]}" "$zip" "$version" "$release_url" "$homepage" \
    "$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)" "$manifests"
release=("$zip" "$tarball" "$deb" "$rpm" "$pkg")
(cd dist && sha256sum "${release[@]##*/}" >SHA256SUMS)
for f in "${release[@]}"; do echo "dist: ${f#"$PWD"/} ($(stat -c %s "$f") bytes)"; done
cat dist/SHA256SUMS
echo "dist: made in $((SECONDS - start)) s, with the release's time $(date -d "@$SOURCE_DATE_EPOCH" +'%F %T') UTC"
case $mode in
files) exit 0 ;;
manifests) python3 tools/manifests.py apply "$manifests"; exit 0 ;;
esac
echo "dist: the exes carry the release's time"
for exe in "$build/quorvel.exe" "$build32/quorvel.exe"; do
    stamp=$(python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read()
print(struct.unpack_from("<I", d, struct.unpack_from("<I", d, 0x3C)[0] + 8)[0])' "$exe")
    [ "$stamp" = "$SOURCE_DATE_EPOCH" ] ||
        { echo "dist: $exe's PE time stamp is $stamp, not the release's $SOURCE_DATE_EPOCH: build it again" >&2; exit 1; }
done
echo "dist: the manifests"
python3 tools/manifests.py check "$manifests"
echo "dist: the committed manifests name this build's files: $(cd "$manifests" && find . -type f -printf '%P ' | sort)"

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
desktop-file-validate --no-hints "$root/usr/share/applications/$id.desktop"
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
    COMP_WORDS=(quorvel-wine --sea); COMP_CWORD=1; COMP_LINE="quorvel-wine --sea"; COMP_POINT=18
    _quorvel_wine 2>/dev/null; echo "${COMPREPLY[*]}"' completion "$root/usr/share/bash-completion/completions/quorvel-wine")
[ "$completed" = "--search=" ] || { echo "dist: completing --sea gives '$completed'" >&2; exit 1; }
echo "dist: the Debian package checks out: lintian, its $(wc -l <<<"$files") files, menu entry, metadata, icons, program and completion"

# Every package installs the same files; each system's own documents aside (Debian's doc/ and
# lintian overrides, the licence in licenses/ for RPM and Arch) and the manual page as each
# compresses it. The tarball's install also lists what it wrote and keeps a copy of install.sh.
program_files() {
    sed -e 's|^/||' -e 's|^usr/||' -e 's|\.1\.gz$|.1|' |
        grep -v -e '^share/doc/' -e '^share/lintian/' -e '^share/licenses/' | LC_ALL=C sort
}
same_files() {
    [ "$1" = "$deb_files" ] ||
        { echo "dist: $2 holds other files than the Debian package:"; diff <(echo "$deb_files") <(echo "$1"); exit 1; }
}
deb_files=$(program_files <<<"$files")

echo "dist: the tarball"
tools/check-tarball.sh "$tarball" "$stage/tarball-files"
same_files "$(program_files <"$stage/tarball-files")" "the tarball's install"

echo "dist: the RPM"
rpmlint -c packaging/rpm/rpmlint.toml "$rpm" >"$stage/rpmlint" 2>&1 ||
    { cat "$stage/rpmlint"; echo "dist: rpmlint finds errors in $rpm" >&2; exit 1; }
grep -E '^[^ ]+: [EW]:' "$stage/rpmlint" || true
same_files "$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | grep -v '^d' | cut -d' ' -f2- | program_files)" "$rpm"
# yaml-cpp is linked in: only the C and C++ run times are required.
others=$(rpm -qpR "$rpm" | grep -vE '^(lib(c|m|stdc\+\+|gcc_s)\.so\.[0-9]+\(.*\)\(64bit\)|rtld\(GNU_HASH\)|rpmlib\(.*)$' || true)
[ -z "$others" ] || { echo "dist: the RPM requires more than the C and C++ run times: $others" >&2; exit 1; }
rpm -qp --recommends --suggests "$rpm" | tr '\n' ' ' | grep -qx 'wine zenity kdialog ' ||
    { echo "dist: the RPM recommends and suggests: $(rpm -qp --recommends --suggests "$rpm" | tr '\n' ' ')" >&2; exit 1; }
echo "dist: the RPM checks out: no rpmlint error, the Debian package's files, requires the C and C++ run times alone"

echo "dist: the Arch package"
pacman -Qip "$pkg" >"$stage/pacman-info"
for field in "Name *: quorvel$" "Version *: $version-1$" "Architecture *: x86_64$" "Depends On *: gcc-libs  glibc$" \
    "Optional Deps *: wine: " "^ *zenity: " "^ *kdialog: "; do
    grep -q "$field" "$stage/pacman-info" || { cat "$stage/pacman-info"; echo "dist: pacman -Qip shows no '$field'" >&2; exit 1; }
done
same_files "$(pacman -Qlp "$pkg" | cut -d' ' -f2- | grep -v '/$' | program_files)" "$pkg"
tarball_sha=$(sha256sum "$tarball" | cut -d' ' -f1)
grep -qxF "sha256sums=('$tarball_sha')" packaging/arch/PKGBUILD &&
    grep -qxF "	sha256sums = $tarball_sha" packaging/arch/.SRCINFO &&
    grep -qxF "	source = $release_url/$(basename "$tarball")" packaging/arch/.SRCINFO ||
    { echo "dist: the PKGBUILD or .SRCINFO does not name this tarball and its SHA-256" >&2; exit 1; }
echo "dist: the Arch package checks out: pacman reads it, the Debian package's files, the PKGBUILD names this tarball"

echo "dist: the Windows manifests"
zip_sha=$(sha256sum "$zip" | cut -d' ' -f1)
zip_url="$release_url/$(basename "$zip")"
winget_dir=packaging/winget/manifests/q/Quorvel/Quorvel/$version
[ "$(grep -c "\"hash\": \"$zip_sha\"" bucket/quorvel.json)" -eq 2 ] &&
    [ "$(grep -cF "\"url\": \"$zip_url\"" bucket/quorvel.json)" -eq 2 ] &&
    [ "$(grep -cx "  InstallerSha256: ${zip_sha^^}" "$winget_dir/Quorvel.Quorvel.installer.yaml")" -eq 2 ] &&
    [ "$(grep -cxF "  InstallerUrl: $zip_url" "$winget_dir/Quorvel.Quorvel.installer.yaml")" -eq 2 ] ||
    { echo "dist: the manifests do not name $zip_url with its SHA-256 for both architectures" >&2; exit 1; }
# Each exe the manifests name is in the zip where they say.
listing=$(unzip -Z1 "$zip")
grep -qx "$name/quorvel.exe" <<<"$listing" && grep -qx "$name/x86/quorvel.exe" <<<"$listing" ||
    { echo "dist: the zip does not hold $name/quorvel.exe and $name/x86/quorvel.exe" >&2; exit 1; }
echo "dist: the manifests check out: valid by their formats' rules${schemas[*]:+ and the schemas in ${schemas[1]}}, the zip's URL and SHA-256 for x64 and x86"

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
PATH="$build32/wine32-bin:$PATH" QUORVEL_WINE32_BIND="$PWD"$'\n'"$build32" \
    tools/winebed.sh --own --win32 "$build32/wineprefix" bash -c "$check" check \
    "$unpacked/x86/quorvel.exe" "$unpacked/x86/quorvel.exe" "$build32"
echo "dist: the release checks out ($((SECONDS - start)) s)"
