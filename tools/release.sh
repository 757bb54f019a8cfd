# Sourced by the scripts that make and check the release files, from the repository's root:
# the version (CMakeLists.txt), the desktop id, where GitHub serves the release's files, and
# the time stamp that every file of the release carries (SOURCE_DATE_EPOCH, else the date of
# the Debian changelog's latest entry).
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
id=io.github.quorvel.Quorvel
homepage=https://github.com/quorvel/quorvel
release_url=$homepage/releases/download/v$version
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l packaging/deb/changelog -S Timestamp)}
export SOURCE_DATE_EPOCH
