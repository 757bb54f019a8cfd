#!/usr/bin/env bash
# A changed exe fails make dist's manifest check, which names each committed line to update.
# The 64-bit exe gets another PE time stamp, as a build that took the time of day would give it;
# the zip and the tarball are made from it (the rest of the build as it is, in a throwaway build
# folder), then the manifests they need, and the committed manifests are checked against them:
#   - with the build as it is, the check passes (the committed manifests are this commit's);
#   - with the changed exe it fails, and names exactly the lines that pin the zip's and the
#     tarball's SHA-256: bucket/quorvel.json's two "hash" lines, the winget installer manifest's
#     two InstallerSha256 lines, the PKGBUILD's sha256sums and .SRCINFO's, each with the hash
#     this build needs there.
# Usage: tests/dist/changed-exe.sh BUILD_DIR BUILD_DIR_I686 (run by make dist-check)
set -euo pipefail
build=$(realpath "$1")
build32=$(realpath "$2")
schemas=()
[ -z "${QUORVEL_SCHEMAS:-}" ] || schemas=(--schemas "$(realpath -m "$QUORVEL_SCHEMAS")")
. "$(dirname "$0")/../../tools/release.sh"
fault() { echo "changed-exe: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Makes the zip and the tarball from BUILD and the manifests they need in OUT/manifests, then
# checks the committed ones: prints what the check printed, returns its status.
check() {
    local from=$1 out=$2 zip tarball
    zip=$(tools/zip.sh "$from" "$build32" "$out" | tail -n 1)
    tarball=$(tools/tarball.sh "$from" "$build32" "$out" | tail -n 1)
    tools/arch.sh "$tarball" "$out" "$out/manifests" >/dev/null
    python3 tools/manifests.py write "${schemas[@]}" "$zip" "$version" "$release_url" "$homepage" \
        "$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)" "$out/manifests"
    python3 tools/manifests.py check "$out/manifests" 2>&1
}

check "$build" "$work/same" >"$work/same.log" ||
    { cat "$work/same.log"; fault "the committed manifests do not name this build's files (make dist names the lines)"; }

changed="$work/changed-build"
mkdir "$changed"
ln -s "$build/linux" "$build/icons" "$changed/"
cp "$build/quorvel.exe" "$changed/"
python3 - "$changed/quorvel.exe" <<'EOF'
import struct, sys
with open(sys.argv[1], "r+b") as exe:
    exe.seek(0x3C)
    exe.seek(struct.unpack("<I", exe.read(4))[0] + 8)
    stamp = struct.unpack("<I", exe.read(4))[0]
    exe.seek(-4, 1)
    exe.write(struct.pack("<I", stamp + 86400))
EOF
cmp -s "$build/quorvel.exe" "$changed/quorvel.exe" && fault "the exe did not change"

status=0
check "$changed" "$work/changed" >"$work/changed.log" || status=$?
[ $status -eq 1 ] || { cat "$work/changed.log"; fault "the check of a changed exe's manifests ended with $status, not 1"; }

zip_sha=$(sha256sum "$work/changed/quorvel-$version-windows.zip" | cut -d' ' -f1)
tar_sha=$(sha256sum "$work/changed/quorvel-$version-linux-x86_64.tar.gz" | cut -d' ' -f1)
installer=packaging/winget/manifests/q/Quorvel/Quorvel/$version/Quorvel.Quorvel.installer.yaml
# What the check must say: each committed line with the hash, and what this build needs there.
expected=$(
    grep -n '"hash": "[0-9a-f]\{64\}"' bucket/quorvel.json | while IFS=: read -r n line; do
        echo "manifests: bucket/quorvel.json line $n: ${line#"${line%%[! ]*}"}  -- this build needs: \"hash\": \"$zip_sha\","
    done
    grep -n 'InstallerSha256:' "$installer" | while IFS=: read -r n line; do
        echo "manifests: $installer line $n: ${line#"${line%%[! ]*}"}  -- this build needs: InstallerSha256: ${zip_sha^^}"
    done
    n=$(grep -n '^sha256sums=' packaging/arch/PKGBUILD | cut -d: -f1)
    echo "manifests: packaging/arch/PKGBUILD line $n: $(sed -n "${n}p" packaging/arch/PKGBUILD)  -- this build needs: sha256sums=('$tar_sha')"
    n=$(grep -n 'sha256sums = ' packaging/arch/.SRCINFO | cut -d: -f1)
    echo "manifests: packaging/arch/.SRCINFO line $n: $(sed -n "${n}p" packaging/arch/.SRCINFO | tr -d '\t')  -- this build needs: sha256sums = $tar_sha"
)
said=$(grep '^manifests: .* line ' "$work/changed.log" | LC_ALL=C sort)
[ "$said" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    { diff <(LC_ALL=C sort <<<"$expected") <(echo "$said") || true; fault "the check did not name exactly the lines to update (- expected, + said)"; }
grep -q 'make manifests' "$work/changed.log" || fault "the check does not say that make manifests writes them"
echo "changed-exe: a changed exe fails the manifest check, which names the $(wc -l <<<"$said") lines to update"
