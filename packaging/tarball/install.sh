#!/usr/bin/env bash
# Installs Quorvel from the folder this script is in (its bin/ and share/) below a prefix:
# ~/.local for a user, /usr/local for root, or --prefix DIR. Run again, from this or a newer
# version, it upgrades in place. --uninstall removes exactly what it installed.
#
# What it installed is listed in PREFIX/share/quorvel/installed-files, one path a line relative
# to PREFIX: every file, and every folder it had to make (ending in /), so that uninstalling
# removes those files and then those folders once they are empty, and nothing else. It also
# copies itself there (share/quorvel/install.sh), so that uninstalling needs no tarball.
#
# The menu entry names the installed program by its absolute path (Exec, TryExec): a desktop
# session's PATH rarely holds ~/.local/bin. A prefix that entry cannot carry is refused before
# anything is written: a control character, a byte sequence that is not UTF-8 (a menu entry is
# UTF-8 text), or a % (GLib, which most desktops use, looks for Exec's program before it turns
# %% into %, so it finds none and the entry never shows). Where update-desktop-database and
# gtk-update-icon-cache exist, the menu's and the icons' caches below PREFIX are refreshed after
# installing and after uninstalling. A cache is only refreshed, never made: GTK trusts an icon
# cache as long as it is newer than its theme's folder, so one made here would later hide the
# icons that other programs add without refreshing it; without one, the desktop reads the folders.
set -euo pipefail

id=io.github.quorvel.Quorvel
list=share/quorvel/installed-files
entry=share/applications/$id.desktop
self=share/quorvel/install.sh
# The caches the two tools write, each beside what it describes.
desktop_cache=share/applications/mimeinfo.cache
icon_cache=share/icons/hicolor/icon-theme.cache

usage() {
    cat <<EOF
Usage: ./install.sh [--prefix DIR]
       ./install.sh --uninstall [--prefix DIR]
Installs Quorvel below DIR (default: ~/.local, or /usr/local as root); installing again
upgrades it. --uninstall removes the files the install wrote, listed in DIR/$list.
EOF
}
fail() {
    echo "install.sh: $*" >&2
    exit 1
}

# Sets the variable $1 to the absolute path of the folder $2. CDPATH plays no part (cd would
# print the folder it found there), and a name ending in a line break keeps it, which $(...)
# alone would drop.
absolute_dir() {
    local dir
    dir=$(CDPATH='' cd -- "$2" >/dev/null && pwd && echo .) || fail "cannot enter the folder $2"
    printf -v "$1" '%s' "${dir%$'\n.'}"
}

# Refuses a prefix that the menu entry cannot carry (above), saying why; before and after it is
# made absolute, as a link on the way may lead elsewhere. Bytes are compared, whatever the locale.
check_prefix() {
    local LC_ALL=C
    case $1 in
    *$'\n'*) fail "the prefix holds a line break: $(printf '%q' "$1")" ;;
    *[[:cntrl:]]* | *$'\xc2'[$'\x80'-$'\x9f']*) fail "the prefix holds a control character: $(printf '%q' "$1")" ;;
    esac
    # Uninstalling writes no menu entry: an older version's install below such a prefix goes.
    [ $uninstall -eq 0 ] || return 0
    case $1 in
    *%*) fail "the prefix holds a %, which the menu entry cannot name (desktops would not show it): $1" ;;
    esac
    if command -v iconv >/dev/null && ! printf '%s' "$1" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
        fail "the prefix is not UTF-8 text, which the menu entry must be: $(printf '%q' "$1")"
    fi
}

here=""
case $0 in
*/*) absolute_dir here "${0%/*}/" ;;
*) absolute_dir here . ;;
esac
prefix="" given=0 uninstall=0
while [ $# -gt 0 ]; do
    case $1 in
    --prefix)
        [ $# -ge 2 ] || { usage >&2; exit 64; }
        prefix=$2 given=1
        shift 2
        ;;
    --prefix=*) prefix=${1#--prefix=} given=1; shift ;;
    --uninstall) uninstall=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "install.sh: unknown argument '$1'" >&2; usage >&2; exit 64 ;;
    esac
done
if [ $given -eq 1 ]; then
    # An unset variable in a script would otherwise install in the default place.
    [ -n "$prefix" ] || { echo "install.sh: --prefix names no folder" >&2; usage >&2; exit 64; }
elif [ -f "$here/installed-files" ] && [ "${here##*/}" = quorvel ]; then
    # The copy in an installed tree works on that tree.
    absolute_dir prefix "$here/../.."
elif [ "$(id -u)" -eq 0 ]; then
    prefix=/usr/local
else
    [ -n "${HOME:-}" ] || fail "HOME is not set: name the place with --prefix DIR"
    prefix=$HOME/.local
fi
check_prefix "$prefix"
prefix=$(realpath -m -- "$prefix" && echo .)
prefix=${prefix%$'\n.'}
check_prefix "$prefix"

# Reads a list of installed paths, refusing any that would lead out of the prefix. A last line
# without its line break counts.
read_list() {
    [ -r "$prefix/$list" ] || fail "cannot read $prefix/$list"
    local path
    while IFS= read -r path || [ -n "$path" ]; do
        case /$path/ in
        /.//) ;;
        // | *//?* | */../* | */./*) fail "$prefix/$list names '$path', which is not below $prefix" ;;
        esac
        printf '%s\n' "$path"
    done <"$prefix/$list"
}

# Writes a list atomically: an interrupted install leaves the old list or the new one.
write_list() {
    mkdir -p "$prefix/${list%/*}"
    LC_ALL=C sort -u >"$prefix/$list.new"
    mv -f "$prefix/$list.new" "$prefix/$list"
}

refresh_caches() {
    if [ -f "$prefix/$desktop_cache" ] && command -v update-desktop-database >/dev/null; then
        update-desktop-database -q "$prefix/share/applications" ||
            echo "install.sh: update-desktop-database failed: $prefix/$desktop_cache is not up to date" >&2
    fi
    if [ -f "$prefix/$icon_cache" ] && command -v gtk-update-icon-cache >/dev/null; then
        gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" ||
            echo "install.sh: gtk-update-icon-cache failed: $prefix/$icon_cache is not up to date" >&2
    fi
}

# The menu entry with the installed program's absolute path: quoted for Exec, where \, ", `
# and $ take a backslash and % doubles; then, as in any string value, every backslash doubles.
write_entry() {
    local program=$prefix/bin/quorvel-wine quoted line
    quoted=$(sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' <<<"$program")
    while IFS= read -r line; do
        case $line in
        Exec=*)
            printf 'Exec="%s"\n' "${quoted//\\/\\\\}"
            printf 'TryExec=%s\n' "${program//\\/\\\\}"
            ;;
        TryExec=*) ;;
        *) printf '%s\n' "$line" ;;
        esac
    done <"$here/$entry" >"$1"
}

uninstall() {
    [ -f "$prefix/$list" ] || fail "nothing installed below $prefix ($prefix/$list is missing)"
    local paths path
    paths=$(read_list)
    local files=() dirs=()
    while IFS= read -r path; do
        case $path in
        */) dirs+=("${path%/}") ;;
        *) files+=("$path") ;;
        esac
    done <<<"$paths"
    for path in "${files[@]}"; do
        [ -d "$prefix/$path" ] || rm -f "$prefix/$path"
    done
    rm -f "$prefix/$list"
    refresh_caches
    # Deepest first; a folder that holds anything else stays. "." is the prefix itself.
    for path in "${dirs[@]}"; do echo "$path"; done | LC_ALL=C sort -r | while IFS= read -r path; do
        if [ "$path" = . ]; then rmdir "$prefix"; else rmdir "$prefix/$path"; fi 2>/dev/null || true
    done
    echo "Quorvel removed from $prefix"
}

install_all() {
    [ -x "$here/bin/quorvel-wine" ] && [ -f "$here/$entry" ] ||
        fail "run the install.sh of an unpacked Quorvel tarball (no bin/quorvel-wine beside $0)"
    local old="" path
    [ ! -f "$prefix/$list" ] || old=$(read_list)
    local files
    files=$(CDPATH='' cd -- "$here" >/dev/null && find bin share -type f | LC_ALL=C sort)
    files+=$'\n'$self

    # Everything the upgrade will remove or replace is a file (or a link), so that nothing fails
    # halfway: a folder listed as a file is a list this install cannot follow.
    while IFS= read -r path; do
        case $path in
        "" | */) ;;
        *) [ ! -d "$prefix/$path" ] || [ -L "$prefix/$path" ] ||
            fail "$prefix/$list names the folder '$path' as a file (a folder's line ends in /): nothing was changed" ;;
        esac
    done <<<"$old"
    while IFS= read -r path; do
        [ ! -d "$prefix/$path" ] || [ -L "$prefix/$path" ] ||
            fail "$prefix/$path is a folder, where this version installs a file: nothing was changed"
    done <<<"$files"

    # The folders this install makes, the prefix itself included, become its own.
    local dirs=() dir
    while IFS= read -r path; do
        dir=$path
        while [ "$dir" != . ]; do
            dir=$(dirname "$dir")
            [ -e "$prefix/$dir" ] || dirs+=("$dir/")
        done
    done <<<"$files"
    local listed
    listed=$(printf '%s\n' "$files" "${dirs[@]}" | grep -v '^$' || true)

    # Listed before anything is copied, with the old list, so that an interrupted install can be
    # uninstalled; each file is replaced by renaming, so a running program keeps its own.
    mkdir -p "$prefix"
    printf '%s\n' "$old" "$listed" | grep -v '^$' | write_list
    while IFS= read -r path; do
        mkdir -p "$prefix/$(dirname "$path")"
        if [ "$path" = "$entry" ]; then
            write_entry "$prefix/$path.new"
        elif [ "$path" = "$self" ]; then
            cp "$0" "$prefix/$path.new"
        else
            cp "$here/$path" "$prefix/$path.new"
        fi
        if [ -x "$prefix/$path.new" ]; then chmod 755 "$prefix/$path.new"; else chmod 644 "$prefix/$path.new"; fi
        mv -f "$prefix/$path.new" "$prefix/$path"
    done <<<"$files"
    # What an older version installed and this one does not.
    while IFS= read -r path; do
        case $path in
        "" | */) continue ;;
        esac
        grep -qxF "$path" <<<"$listed" || rm -f "$prefix/$path"
    done <<<"$old"
    refresh_caches
    # The folders an older version made stay this install's.
    printf '%s\n' "$listed" "$(grep '/$' <<<"$old" || true)" | grep -v '^$' | write_list

    local version
    version=$("$prefix/bin/quorvel-wine" --version 2>&1) ||
        fail "the installed program does not run here: $version"
    echo "$version installed below $prefix"
    # Desktops read menu entries from these folders' applications/.
    case ":${XDG_DATA_HOME:-${HOME:-}/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}:" in
    *":$prefix/share:"* | *":$prefix/share/:"*) echo "It is in the application menu as Quorvel" ;;
    *) echo "Its menu entry shows once $prefix/share is on XDG_DATA_DIRS" ;;
    esac
    case ":${PATH:-}:" in
    *":$prefix/bin:"*) ;;
    *) echo "To start it from a terminal, add $prefix/bin to PATH or run $prefix/bin/quorvel-wine" ;;
    esac
    # The launchers' lines name the program by its absolute path (a launcher started from the menu
    # has the desktop session's PATH), quoted as a shell reads it: Steam runs the line through a
    # shell, Lutris splits it as one does.
    local program=$prefix/bin/quorvel-wine q=\'
    case $program in
    *[!A-Za-z0-9_./+:@,=-]*) program="$q${program//$q/$q\\$q$q}$q" ;;
    esac
    echo "To set a game's speed as it starts (here 30; man quorvel-wine tells more):"
    echo "  Steam, the game's Launch Options: $program --set=30 -- %command%"
    echo "  Lutris, the game's Pre-launch script: $program --set=30"
}

if [ $uninstall -eq 1 ]; then
    uninstall
else
    install_all
fi
