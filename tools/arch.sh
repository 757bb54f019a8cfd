#!/usr/bin/env bash
# Builds the Arch package OUT_DIR/quorvel-VERSION-1-x86_64.pkg.tar.zst with makepkg from
# packaging/arch/PKGBUILD and the Linux tarball. The PKGBUILD it builds from is the committed one
# with this version and the tarball's SHA-256; it and its .SRCINFO are written below MANIFESTS_DIR
# (as packaging/arch/PKGBUILD and .SRCINFO), for tools/manifests.py to check the committed ones
# against: this never writes into the repository, so what it builds does not depend on whether
# the committed PKGBUILD names this tarball yet.
# makepkg refuses root, so it runs as an unprivileged user (tools/builder.sh); the tarball stands
# in for its download (makepkg takes a source file it finds beside the PKGBUILD). Debian has no
# Arch packages to resolve depends against: --nodeps.
# The package's .BUILDINFO names the folders makepkg ran in: run as root, makepkg sees its
# throwaway folder as /mnt, bound there in a mount namespace of its own, so that every build
# names the same ones.
# Prints the package's path on its last line.
# Usage: tools/arch.sh TARBALL [OUT_DIR [MANIFESTS_DIR]]
set -euo pipefail
tarball=$(realpath "$1")
out=$(realpath -m "${2:-dist}")
manifests=$(realpath -m "${3:-}")
. "$(dirname "$0")/release.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
[ -n "${3:-}" ] || manifests="$work/manifests"
mkdir -p "$manifests/packaging/arch" "$work/out"
sha=$(sha256sum "$tarball" | cut -d' ' -f1)
sed -e "s/^pkgver=.*/pkgver=$version/" -e "s/^sha256sums=.*/sha256sums=('$sha')/" packaging/arch/PKGBUILD \
    >"$work/PKGBUILD"
cp "$tarball" "$work/"
packager=$(sed -n "s/^Maintainer: //p" packaging/deb/control)
# The folder makepkg sees: /mnt where it can be bound there, else the throwaway folder itself.
seen=/mnt
if [ "$(id -u)" -ne 0 ] || [ ! -d /mnt ] || [[ "$PWD/" == /mnt/* ]]; then
    seen=$work
    echo "arch: the package names the folder $work: only root binds it as /mnt, the same for every build" >&2
fi
makepkg_() {
    local run=(tools/builder.sh --own "$seen" -- env -i HOME="$seen" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TZ=UTC
        SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" PACKAGER="$packager" PKGEXT=.pkg.tar.zst PKGDEST="$seen/out"
        BUILDDIR="$seen/build" SRCDEST="$seen" bash -c 'umask 022 && cd "$1" && shift && makepkg "$@"' makepkg "$seen" "$@")
    if [ "$seen" = /mnt ]; then
        unshare -m --propagation private bash -c 'mount --bind "$1" /mnt && shift && exec "$@"' bind "$work" "${run[@]}"
    else
        "${run[@]}"
    fi
}
makepkg_ --printsrcinfo >"$manifests/packaging/arch/.SRCINFO"
makepkg_ --nodeps --noconfirm --nocolor >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
cp "$work/PKGBUILD" "$manifests/packaging/arch/PKGBUILD"
mkdir -p "$out"
pkg="$out/quorvel-$version-1-x86_64.pkg.tar.zst"
rm -f "$out"/quorvel-*-x86_64.pkg.tar.zst
install -m 644 "$work/out/$(basename "$pkg")" "$pkg"
echo "$pkg"
