#!/usr/bin/env bash
# Writes tests/exe/xp-exports.ARCH.txt, the functions that Windows XP's system DLLs export by
# name ("dll function" lines), from per-DLL lists derived from ReactOS's export definitions (one name a
# line, NAME.i386.txt for XP, NAME.x86_64.txt for XP x64), less what Microsoft documents as newer
# than that Windows, where the documentation and those lists disagree.
# Usage: tools/xp-exports.sh DIR_WITH_THE_LISTS
set -euo pipefail
cd "$(dirname "$0")/.."
lists=$1
# Vista and later by Microsoft's documentation, though the lists carry them.
newer_both='^kernel32\.dll (FindFirstStreamW|FindNextStreamW)$|^user32\.dll UpdateLayeredWindowIndirect$'
# Also missing from 32-bit XP (they came with Server 2003 and XP x64).
newer_i386='^kernel32\.dll Fls(Alloc|Free|GetValue|SetValue)$|^advapi32\.dll (RegGetValue[AW]|RegDeleteKeyEx[AW])$'
for arch in i386 x86_64; do
    out=tests/exe/xp-exports.$arch.txt
    {
        echo "# What $([ $arch = i386 ] && echo "Windows XP (NT 5.1, 32-bit)" || echo "Windows XP x64 (NT 5.2)") exports by name from its system DLLs;"
        echo "# written by tools/xp-exports.sh. An exe importing anything else does not start there."
        for list in "$lists"/*."$arch".txt; do
            dll=$(basename "$list" ".$arch.txt").dll
            sed "s/^/$dll /" "$list"
        done | grep -vE "$newer_both" | { if [ $arch = i386 ]; then grep -vE "$newer_i386"; else cat; fi; } | LC_ALL=C sort
    } >"$out"
    echo "$out: $(grep -vc '^#' "$out") functions"
done
