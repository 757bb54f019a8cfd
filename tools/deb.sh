#!/usr/bin/env bash
# Builds the Debian package OUT_DIR/quorvel_VERSION_amd64.deb (OUT_DIR: dist) with Debian's own tools: quorvel-wine
# built against Debian's libyaml-cpp (BUILD_DIR/linux-deb, Debian's hardening flags, stripped),
# both exes, the manual page, the menu entry, icons, AppStream metadata and bash completion as
# make install lays them out below /usr; the copyright, changelog and lintian overrides from
# packaging/deb/.
# Depends comes from dpkg-shlibdeps, Installed-Size and the control file from dpkg-gencontrol.
# Prints the package's path on its last line.
# Usage: tools/deb.sh BUILD_DIR BUILD_DIR_I686 [OUT_DIR]
set -euo pipefail
build=$(realpath "$1")
build32=$(realpath "$2")
out=$(realpath -m "${3:-dist}")
. "$(dirname "$0")/release.sh"

# quorvel-wine as Debian builds programs: its flags (every hardening one), and libyaml-cpp as a
# shared library. No build path in it, even where dpkg-buildflags leaves its own mapping out (a
# folder with a space), nor the build folder's name: cmake/reproducible.cmake. Its build ID hashes
# the debugging data before it is stripped, so that must hold no path either.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cmake -S linux -B "$build/linux-deb" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PROJECT_INCLUDE="$PWD/cmake/reproducible.cmake" \
    -DQUORVEL_VERSION="$version" -DQUORVEL_STATIC_LIBS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    >/dev/null
cmake --build "$build/linux-deb" --target quorvel-wine

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
cp packaging/deb/control packaging/deb/changelog "$work/debian/"
pkg="$work/debian/quorvel"
(
    umask 022
    tools/install.sh --strip "$pkg/usr" "$build" "$build32" "$build/linux-deb/quorvel-wine"
    gzip -9n "$pkg/usr/share/man/man1/quorvel-wine.1"
    doc="$pkg/usr/share/doc/quorvel"
    install -D -m 644 packaging/deb/copyright "$doc/copyright"
    gzip -9n <packaging/deb/changelog >"$doc/changelog.Debian.gz"
    chmod 644 "$doc/changelog.Debian.gz"
    install -D -m 644 packaging/deb/lintian-overrides "$pkg/usr/share/lintian/overrides/quorvel"
    mkdir -p "$pkg/DEBIAN"
)
find "$pkg" -type d -exec chmod 755 {} +
(
    cd "$work"
    dpkg-shlibdeps -Tdebian/quorvel.substvars debian/quorvel/usr/bin/quorvel-wine
    dpkg-gencontrol -pquorvel -Pdebian/quorvel -Tdebian/quorvel.substvars -fdebian/files
    cd debian/quorvel
    find usr -type f -printf '%P\0' | sort -z | (cd usr && xargs -0 md5sum) |
        sed 's|  |  usr/|' >DEBIAN/md5sums
    chmod 644 DEBIAN/md5sums DEBIAN/control
)
mkdir -p "$out"
deb="$out/quorvel_${debversion}_amd64.deb"
rm -f "$out"/quorvel_*_amd64.deb
# One compressing thread: xz's output with several differs from its output with one, and so
# would the package on a machine with another number of cores.
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$pkg" "$deb" >/dev/null
echo "$deb"
