#!/usr/bin/env bash
# Builds the Arch package OUT_DIR/quorvel-VERSION-1-x86_64.pkg.tar.zst with makepkg from
# packaging/arch/PKGBUILD and the Linux tarball, after writing the tarball's version and SHA-256
# into the PKGBUILD and regenerating packaging/arch/.SRCINFO: commit both with the release
# whose tarball this is. makepkg refuses root, so it runs as an unprivileged user
# (tools/builder.sh); the tarball stands in for its download (makepkg takes a source file it
# finds beside the PKGBUILD). Debian has no Arch packages to resolve depends against: --nodeps.
# Prints the package's path on its last line.
# Usage: tools/arch.sh TARBALL [OUT_DIR]
set -euo pipefail
tarball=$(realpath "$1")
out=$(realpath -m "${2:-dist}")
. "$(dirname "$0")/release.sh"
pkgbuild=packaging/arch/PKGBUILD
sha=$(sha256sum "$tarball" | cut -d' ' -f1)
sed -i -e "s/^pkgver=.*/pkgver=$version/" -e "s/^sha256sums=.*/sha256sums=('$sha')/" "$pkgbuild"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$pkgbuild" "$tarball" "$work/"
makepkg_() {
    tools/builder.sh --own "$work" -- env -i HOME="$work" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 \
        SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" PACKAGER="$(sed -n "s/^Maintainer: //p" packaging/deb/control)" PKGEXT=.pkg.tar.zst PKGDEST="$work/out" \
        BUILDDIR="$work/build" SRCDEST="$work" bash -c 'cd "$1" && shift && makepkg "$@"' makepkg "$work" "$@"
}
makepkg_ --printsrcinfo >packaging/arch/.SRCINFO
mkdir -p "$work/out"
makepkg_ --nodeps --noconfirm --nocolor >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
mkdir -p "$out"
pkg="$out/quorvel-$version-1-x86_64.pkg.tar.zst"
rm -f "$out"/quorvel-*-x86_64.pkg.tar.zst
install -m 644 "$work/out/$(basename "$pkg")" "$pkg"
echo "$pkg"
