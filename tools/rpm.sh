#!/usr/bin/env bash
# Builds the RPM OUT_DIR/quorvel-VERSION-1.x86_64.rpm with rpmbuild from its recipe in packaging/rpm/
# and the Linux tarball (tools/tarball.sh), in a throwaway rpmbuild tree.
# Prints the package's path on its last line.
# Usage: tools/rpm.sh TARBALL [OUT_DIR]
set -euo pipefail
tarball=$(realpath "$1")
out=$(realpath -m "${2:-dist}")
. "$(dirname "$0")/release.sh"
recipe=packaging/rpm/quorvel.spec
recipeversion=$(rpmspec -q --srpm --qf '%{version}' "$recipe")
if [ "$recipeversion" != "$version" ]; then
    echo "rpm: $recipe is at $recipeversion, the program at $version: update it and add a changelog entry" >&2
    exit 1
fi

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
mkdir -p "$top/SOURCES"
cp "$tarball" "$top/SOURCES/"
# The release's own build: its packager, its time stamps, and no build host (rpm records the
# machine's name unless told one). Debian's rpm runs its post-install
# scripts with dash, which their bashisms fail; they have nothing to do here (the program is
# stripped, the recipe compresses the manual page).
rpmbuild --quiet -bb --define "_topdir $top" --define "packager $(sed -n "s/^Maintainer: //p" packaging/deb/control)" \
    --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1" \
    --define "_buildhost reproducible" \
    --define "__os_install_post %{nil}" "$recipe" >&2
mkdir -p "$out"
rpm="$out/quorvel-$version-1.x86_64.rpm"
rm -f "$out"/quorvel-*.x86_64.rpm
mv "$top/RPMS/x86_64/$(basename "$rpm")" "$rpm"
echo "$rpm"
