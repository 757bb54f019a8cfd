#!/usr/bin/env bash
# Checks the Linux tarball: its README, licence and stripped program; and as a player without root
# uses it, in a throwaway home and with a desktop session's bare PATH=/usr/bin:/bin, as an
# unprivileged user (tools/builder.sh):
#   - a home whose ~/.local already holds another program's menu entry and icon, and the menu's
#     and the icons' caches;
#   - an older version (the same tree with one file more, listed on a last line without its line
#     break) installed below ~/.local; upgrades over it that its list, damaged, cannot lead (a
#     folder listed as a file, a path out of the prefix, an unreadable list) are refused before
#     anything changes;
#   - this version over it, run by a relative path with CDPATH set: the old file is gone, the tree
#     is the tarball's bin/ and share/ with the installer's copy of itself and its list, the icon
#     cache lists Quorvel's icon, and the Steam and Lutris lines it prints name the installed
#     program, as a shell (Steam) and Python's shlex (Lutris) split them;
#   - the menu entry, as a desktop launches it (GLib's gio launch, which also honours TryExec),
#     starts the installed program (with --version appended);
#   - uninstalled: the home is as it was, the other program's files kept, the caches as before;
#   - the same with --prefix in a folder whose name needs quoting in the entry and in the
#     launchers' lines, where there are no caches: none is made, and nothing is written outside it;
#   - prefixes the menu entry cannot carry (a line break, also last; a %; bytes that are not
#     UTF-8) and an empty --prefix refused with the reason, nothing written.
# Writes the installed tree's files (relative to the prefix) to LIST_FILE.
# Usage: tools/check-tarball.sh TARBALL LIST_FILE
set -euo pipefail
tarball=$(realpath "$1")
list_out=$(realpath "$2")
. "$(dirname "$0")/release.sh"
builder=$(realpath "$(dirname "$0")/builder.sh")
fault() {
    echo "dist: the tarball: $*" >&2
    exit 1
}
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
as_player() { "$builder" -- env -i HOME="$home" PATH=/usr/bin:/bin "$@"; }
"$builder" --own "$work" -- true
snapshot() { (cd "$home" && find . -path ./"$name" -prune -o -path ./older -prune -o -printf '%P %y %s\n' | LC_ALL=C sort); }
before=$(snapshot)

# install.sh's own report goes to the log only when something fails.
prefix="$home/.local"
old_list="$prefix/share/quorvel/installed-files"
as_player "$work/older/install.sh" >"$work/log" || fault "installing the older version failed: $(cat "$work/log")"
[ -f "$prefix/share/quorvel/notes.txt" ] || fault "the older version's file was not installed"
# The list ends with the older version's own file, without a line break.
{ grep -vxF share/quorvel/notes.txt "$old_list"; printf share/quorvel/notes.txt; } >"$work/list"
cat "$work/list" >"$old_list"

# Damaged lists: LINE added to it, and what install.sh says when it refuses to upgrade (no line:
# the list unreadable). Every file keeps its inode and time, so nothing was copied either.
state() { find "$prefix" -printf '%P %y %s %i %T@\n' | LC_ALL=C sort; }
while IFS='|' read -r line reason; do
    if [ -n "$line" ]; then
        { cat "$work/list"; printf '\n%s\n' "$line"; } >"$old_list"
    else
        chmod 000 "$old_list"
    fi
    was=$(state)
    ! as_player "$work/$name/install.sh" >"$work/log" 2>&1 || fault "upgraded over a list naming '$line'"
    grep -qF "$reason" "$work/log" || fault "refusing a list naming '$line', install.sh said: $(cat "$work/log")"
    [ "$(state)" = "$was" ] || fault "refusing a list naming '$line' changed: $(diff <(echo "$was") <(state))"
    chmod 644 "$old_list"
done <<'EOF'
share/quorvel/x86|names the folder 'share/quorvel/x86' as a file
../outside|names '../outside', which is not below
share/quorvel/../../..|which is not below
|cannot read
EOF
cat "$work/list" >"$old_list"

# The upgrade, as the README says, from the folder it was unpacked in; cd would print each
# folder CDPATH finds.
(cd "$work" && as_player CDPATH=.:/usr "$name/install.sh") >"$work/log" || fault "upgrading failed: $(cat "$work/log")"
grep -qxF "quorvel-wine $version installed below $home/.local" "$work/log" &&
    grep -qxF "It is in the application menu as Quorvel" "$work/log" ||
    fault "install.sh said: $(cat "$work/log")"

# The launchers' lines install.sh printed name PREFIX's program with its options, as Steam's
# shell and Lutris (shlex.split) read them.
recipes() {
    local program=$1/bin/quorvel-wine steam lutris words
    steam=$(sed -n "s/^  Steam, the game's Launch Options: //p" "$work/log")
    lutris=$(sed -n "s/^  Lutris, the game's Pre-launch script: //p" "$work/log")
    words=$(sh -c 'eval "set -- $1" && printf "%s\n" "$@"' sh "$steam" 2>&1) ||
        fault "the Steam line is no shell's: $steam ($words)"
    [ "$words" = "$(printf '%s\n' "$program" --set=30 -- %command%)" ] ||
        fault "the Steam line '$steam' gives the words: $words"
    words=$(python3 -c 'import shlex, sys; print("\n".join(shlex.split(sys.argv[1])))' "$lutris" 2>&1) ||
        fault "shlex cannot split the Lutris line: $lutris ($words)"
    [ "$words" = "$(printf '%s\n' "$program" --set=30)" ] || fault "the Lutris line '$lutris' gives the words: $words"
}
recipes "$prefix"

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
    # (A string value doubles its backslashes.)
    grep -qxF "TryExec=${1//\\/\\\\}/bin/quorvel-wine" "$entry" || fault "TryExec is not the installed program: $(grep ^TryExec "$entry")"
    sed 's/^Exec=.*/& --version/' "$entry" >"$work/probe.desktop"
    local said
    # (GLib keeps a cache of its own: outside the home, which must stay as install.sh leaves it.)
    said=$(as_player XDG_CACHE_HOME="$work/launcher-cache" gio launch "$work/probe.desktop" 2>&1) || fault "gio launch failed: $said"
    [ "$said" = "quorvel-wine $version" ] || fault "the menu entry's program said '$said' ($(grep ^Exec "$entry"))"
}
launch "$prefix"

(cd "$home" && as_player CDPATH=.:/usr .local/share/quorvel/install.sh --uninstall) >"$work/log" ||
    fault "uninstalling failed: $(cat "$work/log")"
[ "$(snapshot)" = "$before" ] || fault "uninstalling left the home changed: $(diff <(echo "$before") <(snapshot))"
! grep -qaF "$id" "$icons/icon-theme.cache" || fault "the icon cache still lists Quorvel's icon"

# A folder name with a space, an apostrophe, a dollar sign, double quotes, a backtick, a backslash
# and a letter beyond ASCII, quoted in Exec and in the launchers' lines.
odd="$home/Games/Q's \$tools \"ü\" \`x\` \\"
as_player "$work/$name/install.sh" --prefix "$odd" >"$work/log" || fault "installing below $odd failed: $(cat "$work/log")"
outside=$(snapshot | grep -v "^Games/")
[ "$outside" = "$(grep -v "^Games/" <<<"$before")" ] || fault "installing below $odd wrote outside it"
[ ! -e "$odd/share/icons/hicolor/icon-theme.cache" ] && [ ! -e "$odd/share/applications/mimeinfo.cache" ] ||
    fault "installing below $odd made a cache"
launch "$odd"
recipes "$odd"
as_player "$work/$name/install.sh" --prefix "$odd" --uninstall >"$work/log" || fault "uninstalling from $odd failed"
[ "$(snapshot)" = "$before" ] || fault "uninstalling from $odd left: $(diff <(echo "$before") <(snapshot))"

# Prefixes refused, each with its reason, before anything is written.
for bad in $'Games/Q\n' $'Games/Q\nR' 'Games/100%' $'Games/\xe9t\xe9' ''; do
    status=0
    as_player "$work/$name/install.sh" --prefix "${bad:+$home/$bad}" >"$work/log" 2>&1 || status=$?
    case $bad in
    *$'\n'*) reason="holds a line break" ;;
    *%*) reason="holds a %" ;;
    "") reason="names no folder" ;;
    *) reason="is not UTF-8" ;;
    esac
    [ $status -ne 0 ] && grep -qF "$reason" "$work/log" ||
        fault "install.sh --prefix $(printf %q "${bad:+$home/$bad}") (exit $status) said: $(cat "$work/log")"
    [ "$(snapshot)" = "$before" ] || fault "refusing --prefix $(printf %q "$bad") left: $(diff <(echo "$before") <(snapshot))"
done
echo "dist: the tarball checks out: upgraded over an older version (damaged lists refused, nothing changed), started from its menu entry and the launchers' lines, uninstalled without a trace; the same below a folder named $(basename "$odd"); prefixes the menu entry cannot carry refused"
