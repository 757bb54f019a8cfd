# Sourced by the scripts that make and check the release files, from the repository's root:
# the version (CMakeLists.txt), the desktop id, where GitHub serves the release's files, and
# the time that every file of the release carries: SOURCE_DATE_EPOCH, else the date of the
# release's own entry in packaging/deb/changelog (its latest, which must be this version's), as
# Debian's and RPM's tools take theirs. Never the last commit's: a commit that only updates the
# manifests must build the same files.
# Whoever runs them, the files come out the same: one locale, UTC, and umask 022.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export LC_ALL=C.UTF-8 TZ=UTC
unset LANG LANGUAGE
umask 022
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
id=io.github.quorvel.Quorvel
homepage=https://github.com/quorvel/quorvel
release_url=$homepage/releases/download/v$version
debversion=$(dpkg-parsechangelog -l packaging/deb/changelog -S Version)
if [ "${debversion%-*}" != "$version" ]; then
    echo "release: packaging/deb/changelog's latest entry is $debversion, the program is at $version: add an entry" >&2
    exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l packaging/deb/changelog -S Timestamp)}
export SOURCE_DATE_EPOCH
