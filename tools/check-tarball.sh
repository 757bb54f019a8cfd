#!/usr/bin/env bash
# Checks the Linux tarball: its README, licence and stripped program; and as a player without root
# uses it, in a throwaway home and with a desktop session's bare PATH=/usr/bin:/bin, as an
# unprivileged user (tools/builder.sh):
#   - a home whose ~/.local already holds another program's menu entry and icon, and the menu's
#     and the icons' caches;
#   - an older version (the same tree with one file more) installed below ~/.local, then this
#     one over it: the old file is gone, the tree is the tarball's bin/ and share/ with the
#     installer's copy of itself and its list, and the icon cache lists Quorvel's icon;
#   - the menu entry, as a desktop launches it (GLib's gio launch, which also honours TryExec),
#     starts the installed program (with --version appended);
#   - uninstalled: the home is as it was, the other program's files kept, the caches as before;
#   - the same with --prefix in a folder whose name needs quoting in the entry, where there are
#     no caches: none is made, and nothing is written outside it.
# Writes the installed tree's files (relative to the prefix) to LIST_FILE.
# Usage: tools/check-tarball.sh TARBALL LIST_FILE
set -euo pipefail
tarball=$(realpath "$1")
list_out=$(realpath "$2")
. "$(dirname "$0")/release.sh"
name=$(basename "$tarball" .tar.gz)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
home="$work/home"
icons="$home/.local/share/icons/hicolor"
mkdir -p "$home/.local/share/applications" "$home/.local/bin" "$icons/48x48/apps" "$home/Games"
# Another program's, installed before Quorvel, with the caches its installer made.
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\nMimeType=text/x-other;\n' \
    >"$home/.local/share/applications/other.desktop"
printf '#!/bin/sh\n' >"$home/.local/bin/other"
tar -C "$work" -xzf "$tarball"
cp "$work/$name/share/icons/hicolor/48x48/apps/$id.png" "$icons/48x48/apps/other.png"
update-desktop-database -q "$home/.local/share/applications"
gtk-update-icon-cache -q -t "$icons"
[ -f "$work/$name/README" ] && [ -f "$work/$name/LICENSE" ] || fault "no README or LICENSE in $name/"
file -b "$work/$name/bin/quorvel-wine" | grep -q ', stripped' || fault "quorvel-wine is not stripped"
cp -a "$work/$name" "$work/older"
echo 'from an older version' >"$work/older/share/quorvel/notes.txt"
as_player() { tools/builder.sh -- env -i HOME="$home" PATH=/usr/bin:/bin "$@"; }
tools/builder.sh --own "$work" -- true
fault() {
    echo "dist: the tarball: $*" >&2
    exit 1
}
snapshot() { (cd "$home" && find . -path ./"$name" -prune -o -path ./older -prune -o -printf '%P %y %s\n' | LC_ALL=C sort); }
before=$(snapshot)

# install.sh's own report goes to the log only when something fails.
as_player "$work/older/install.sh" >"$work/log" || fault "installing the older version failed: $(cat "$work/log")"
[ -f "$home/.local/share/quorvel/notes.txt" ] || fault "the older version's file was not installed"
as_player "$work/$name/install.sh" >"$work/log" || fault "upgrading failed: $(cat "$work/log")"
grep -qxF "quorvel-wine $version installed below $home/.local" "$work/log" &&
    grep -qxF "It is in the application menu as Quorvel" "$work/log" ||
    fault "install.sh said: $(cat "$work/log")"

prefix="$home/.local"
[ ! -e "$prefix/share/quorvel/notes.txt" ] || fault "the upgrade left the older version's file"
expected=$( (cd "$work/$name" && find bin share -type f) && printf '%s\n' share/quorvel/install.sh \
    share/quorvel/installed-files)
theirs=$(printf '%s\n' bin/other share/applications/{other.desktop,mimeinfo.cache} \
    share/icons/hicolor/{48x48/apps/other.png,icon-theme.cache})
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | grep -vxF -f <(echo "$theirs"))
[ "$(LC_ALL=C sort <<<"$installed")" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fault "installed files are not the tarball's: $(diff <(LC_ALL=C sort <<<"$expected") <(LC_ALL=C sort <<<"$installed"))"
for f in bin/quorvel-wine share/quorvel/quorvel.exe share/quorvel/x86/quorvel.exe; do
    cmp -s "$work/$name/$f" "$prefix/$f" || fault "$f is not the tarball's"
done
grep -vxF -e share/quorvel/install.sh -e share/quorvel/installed-files <<<"$installed" |
    LC_ALL=C sort >"$list_out"
grep -qaF "$id" "$icons/icon-theme.cache" || fault "the icon cache does not list Quorvel's icon"

# The entry as a desktop starts it: the command substitution ends when the started program has
# closed its output, that is, when it has finished.
launch() {
    local entry=$1/share/applications/$id.desktop
    desktop-file-validate --no-hints "$entry" || fault "the installed menu entry is not valid"
    grep -qxF "TryExec=$1/bin/quorvel-wine" "$entry" || fault "TryExec is not the installed program: $(grep ^TryExec "$entry")"
    sed 's/^Exec=.*/& --version/' "$entry" >"$work/probe.desktop"
    local said
    # (GLib keeps a cache of its own: outside the home, which must stay as install.sh leaves it.)
    said=$(as_player XDG_CACHE_HOME="$work/launcher-cache" gio launch "$work/probe.desktop" 2>&1) || fault "gio launch failed: $said"
    [ "$said" = "quorvel-wine $version" ] || fault "the menu entry's program said '$said' ($(grep ^Exec "$entry"))"
}
launch "$prefix"

as_player "$prefix/share/quorvel/install.sh" --uninstall >"$work/log" || fault "uninstalling failed: $(cat "$work/log")"
[ "$(snapshot)" = "$before" ] || fault "uninstalling left the home changed: $(diff <(echo "$before") <(snapshot))"
! grep -qaF "$id" "$icons/icon-theme.cache" || fault "the icon cache still lists Quorvel's icon"

# A folder name with a space, a dollar sign and an apostrophe, quoted in Exec.
odd="$home/Games/Q's \$tools"
as_player "$work/$name/install.sh" --prefix "$odd" >"$work/log" || fault "installing below $odd failed: $(cat "$work/log")"
outside=$(snapshot | grep -v "^Games/")
[ "$outside" = "$(grep -v "^Games/" <<<"$before")" ] || fault "installing below $odd wrote outside it"
[ ! -e "$odd/share/icons/hicolor/icon-theme.cache" ] && [ ! -e "$odd/share/applications/mimeinfo.cache" ] ||
    fault "installing below $odd made a cache"
launch "$odd"
as_player "$work/$name/install.sh" --prefix "$odd" --uninstall >"$work/log" || fault "uninstalling from $odd failed"
[ "$(snapshot)" = "$before" ] || fault "uninstalling from $odd left: $(diff <(echo "$before") <(snapshot))"
echo "dist: the tarball checks out: upgraded over an older version, started from its menu entry, uninstalled without a trace; the same below a folder named $(basename "$odd")"
