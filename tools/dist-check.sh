#!/usr/bin/env bash
# make dist-check: the release built twice, by two builders that share nothing but the sources,
# gives the same bytes.
#   1. This tree's release files, from its build as make dist leaves it (tools/dist.sh --files).
#   2. The same sources (the files git tracks, as they are in the work tree) copied into a folder
#      whose path holds a space, and built there from nothing (make programs, tools/dist.sh
#      --files) by another builder: another host name (a UTS namespace of its own, as root),
#      HOME, USER, umask (0002), time zone (Pacific/Chatham, UTC+12:45 or +13:45), locale
#      (de_DE.UTF-8, made into the throwaway folder) and day (the clock three days on, by
#      faketime).
#   3. Both SHA256SUMS and each file compared byte for byte, with diffoscope showing where two
#      differ; the manifests each build needs, too.
#   4. No file, unpacked, holds either build's folder or the second builder's host, home or user
#      name.
#   5. tests/dist/changed-exe.sh: a changed exe fails the manifest check, naming the lines.
#   6. tests/dist/manifest-rules.py: the Scoop and winget manifests' own rules, which make dist
#      applies with no schemas at hand, pass the committed manifests and name each fault.
# Usage: tools/dist-check.sh BUILD_DIR BUILD_DIR_I686
set -euo pipefail
build=$(realpath "$1")
build32=$(realpath "$2")
# The manifests' published schemas, if a folder of them is named, for each build's manifests.
schemas=${QUORVEL_SCHEMAS:+$(realpath -m "$QUORVEL_SCHEMAS")}
. "$(dirname "$0")/release.sh"
start=$SECONDS
fault() { echo "dist-check: $*" >&2; exit 1; }

echo "dist-check: the release from this tree's build"
QUORVEL_SCHEMAS=$schemas tools/dist.sh --files "$build" "$build32" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
other="$work/another place/quorvel"
mkdir -p "$other" "$work/home" "$work/locale"
git ls-files -z | tar --null -T - -cf - | tar -C "$other" -xf -
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" 2>/dev/null ||
    [ -f "$work/locale/de_DE.UTF-8/LC_CTYPE" ] || fault "localedef cannot make de_DE.UTF-8"
host=quorvel-rebuild-host
user=quorvel-rebuilder
# The second builder's environment holds only this; run as root, it has a host name of its own.
rebuild=(env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin HOME="$work/home"
    USER=$user LOGNAME=$user LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8 TZ=Pacific/Chatham
    QUORVEL_SCHEMAS="$schemas" faketime -f +3d bash -c 'umask 0002 && { [ "$(id -u)" -ne 0 ] || hostname "$1"; } && cd "$2" &&
        date && make programs BUILD=build-elsewhere && tools/dist.sh --files build-elsewhere build-elsewhere-i686' \
    rebuild "$host" "$other")
command -v faketime >/dev/null || fault "no faketime: make dist-check installs it"
echo "dist-check: the same sources built again in '$other', three days on, by another builder"
rebuilt=$SECONDS
if [ "$(id -u)" -eq 0 ]; then
    unshare --uts "${rebuild[@]}" >"$work/rebuild.log" 2>&1 || { tail -40 "$work/rebuild.log"; fault "the second build failed"; }
else
    echo "dist-check: not root: the second build keeps this host's name"
    "${rebuild[@]}" >"$work/rebuild.log" 2>&1 || { tail -40 "$work/rebuild.log"; fault "the second build failed"; }
fi
echo "dist-check: built again in $((SECONDS - rebuilt)) s"

echo "dist-check: both releases, file by file"
differ=0
for f in SHA256SUMS $(cut -d' ' -f3 dist/SHA256SUMS); do
    if ! cmp -s "dist/$f" "$other/dist/$f"; then
        differ=1
        echo "dist-check: $f differs between the two builds:"
        if command -v diffoscope >/dev/null; then
            diffoscope --no-progress --text - "dist/$f" "$other/dist/$f" | head -200 || true
        fi
    fi
done
if ! diff -r "$build/manifests" "$other/build-elsewhere/manifests"; then
    differ=1
    echo "dist-check: the two builds need other manifests"
fi
[ $differ -eq 0 ] || fault "the two builds differ"
cat dist/SHA256SUMS
echo "dist-check: both builds give these bytes"

echo "dist-check: no build's folder, host, home or user in any file"
unpacked="$work/unpacked"
mkdir -p "$unpacked"
for f in $(cut -d' ' -f3 dist/SHA256SUMS); do
    mkdir "$unpacked/$f"
    case $f in
    *.deb) dpkg-deb -R "dist/$f" "$unpacked/$f" ;;
    *) bsdtar -xf "dist/$f" -C "$unpacked/$f" ;;
    esac
done
# The compressed files inside (manual page, changelog) unpacked too.
find "$unpacked" -type f -name '*.gz' -exec gunzip -k {} +
found=$(grep -rlaF -e "$PWD" -e "another place" -e "$work" -e "$host" -e "$user" "$unpacked" || true)
[ -z "$found" ] || fault "these files name a build's folder, host or user: ${found//"$unpacked/"/}"
echo "dist-check: none of the $(find "$unpacked" -type f | wc -l) files names '$PWD', '$other', '$host' or '$user'"

bash tests/dist/changed-exe.sh "$build" "$build32"
python3 tests/dist/manifest-rules.py
echo "dist-check: passed ($((SECONDS - start)) s)"
