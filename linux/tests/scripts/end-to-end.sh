#!/usr/bin/env bash
# quorvel-wine against a real Wine prefix and the real exe: for each state of a game's speed
# value, set through Wine's own registry, what `quorvel-wine --list --json` reports must agree
# with what quorvel.exe itself shows in that prefix. Then starting: the right exe in the right
# prefix through the prefix's own Wine; the update question for a prefix that another Wine set
# up, and nothing changed in the prefix when the answer is no.
# Runs inside the test bed (a display); the prefix is this test's own. Usage: end-to-end.sh BUILD
set -uo pipefail
cd "$(dirname "$0")/../../.."
build=$(realpath "$1")
companion="$build/linux/quorvel-wine"
. linux/tests/scripts/common.sh
bed_prefix "$build/companion-prefix"

# Sets the base game's value to a state, then lets the wineserver save the registry and exit.
# Fails with Wine's own message when Wine could not make the state.
set_state() {
    local status=0
    hold_server
    wine reg delete "$key" /f >/dev/null 2>&1
    case "$1" in
    nokey) ;;
    novalue) wine reg add "$key" /f >"$home/state.err" 2>&1 || status=$? ;;
    dword2)
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0]\n"Game Speed"=hex(4):2a,00\n' \
            >"$home/state.reg"
        wine regedit /S "$(winepath -w "$home/state.reg")" >"$home/state.err" 2>&1 || status=$? ;;
    *) wine reg add "$key" /v "Game Speed" /t "${1%%=*}" /d "${1#*=}" /f >"$home/state.err" 2>&1 ||
        status=$? ;;
    esac
    release_server
    [ $status -eq 0 ] || fail "$1: Wine could not make it (exit $status): $(cat "$home/state.err")"
    return $status
}

# copy_prefix DIR: a copy of the test's prefix (set up by wineboot; drive_c hard-linked where
# DIR lies on the same file system).
base=$prefix
copy_prefix() {
    mkdir -p "$1"
    cp -a "$base"/{system.reg,user.reg,userdef.reg,.update-timestamp,dosdevices} "$1"/ &&
        { cp -al "$base/drive_c" "$1"/ 2>/dev/null || cp -a "$base/drive_c" "$1"/; }
}

# side_by_side COMMAND...: runs COMMAND in the background, once fewer than SIDE_BY_SIDE (default
# 4) such commands run: Wine's programs mostly wait (for their server, for the display), so a few
# prefixes at once keep two cores busy. join waits for them all.
side_by_side() {
    while [ "$(jobs -rp | wc -l)" -ge "${SIDE_BY_SIDE:-4}" ]; do wait -n; done
    "$@" &
}
join() { wait; }

# What quorvel-wine reports for the base game: "speed N" (as the window shows it) or "error TEXT".
reported() {
    env -u WINEPREFIX HOME="$home" "$companion" --list --all --json --search "$prefix" | python3 -c '
import json, sys
game = json.load(sys.stdin)[0]["games"][0]
print("not installed" if not game["installed"] else
      "speed %d" % min(max(game["speed"], 1), 160) if game["speed"] is not None else "error " + game["error"])'
}

# check_state STATE: in a copy of the test's prefix of its own (each with its own wineserver, so
# the states run side by side), the base game's value set to STATE through Wine; then what
# quorvel-wine reports against what quorvel.exe shows. Its lines go to the state's result file.
states="$build/companion-states"
rm -rf "$states"
check_state() {
    local dir="$states/$1"
    # This job's own: the prefix, the files of set_state and the companion's home.
    local prefix="$dir/pfx" home="$dir/home" failures=0
    mkdir -p "$home"
    local -x WINEPREFIX=$prefix
    {
        copy_prefix "$prefix" || { fail "$1: the prefix could not be copied"; exit 0; }
        set_state "$1" || exit 0
        got=$(reported)
        shown=$(wine "$build/tests/shown_state.exe" | tr -d '\r')
        wineserver -w
        # The box ends its message with a full stop. A game whose key is not there is "not
        # installed here" to the player, whatever the exe's read says.
        if [ "$1" = nokey ]; then
            [ "$got" = "not installed" ] && [ "${shown%.}" = "error Failed to get data for 'Game Speed'" ] &&
                echo "ok: nokey: quorvel-wine says not installed, quorvel.exe shows $shown" ||
                fail "nokey: quorvel-wine says '$got', quorvel.exe shows '$shown'"
        elif [ "${shown%.}" = "$got" ] || [ "$shown" = "$got" ]; then
            echo "ok: $1: quorvel-wine and quorvel.exe both say $shown"
        else
            fail "$1: quorvel-wine says '$got', quorvel.exe shows '$shown'"
        fi
    } >"$dir.result" 2>&1
}
all_states=(REG_DWORD=42 REG_DWORD=4294967295 REG_DWORD=1000 REG_DWORD=0 dword2 REG_SZ=15
    REG_SZ=15000 REG_BINARY=01020304 REG_BINARY=0102030405060708 REG_QWORD=42 novalue nokey)
for state in "${all_states[@]}"; do side_by_side check_state "$state"; done
join
for state in "${all_states[@]}"; do
    if [ -s "$states/$state.result" ]; then
        cat "$states/$state.result"
        failures=$((failures + $(grep -c '^FAILED: ' "$states/$state.result")))
    else
        fail "$state: no result"
    fi
done
rm -rf "$states"

# A home holding a real prefix in each kind of place: copies of the test's prefix (set up by
# wineboot; drive_c hard-linked), each given its own speeds through Wine's registry. Listed as a
# user who cannot read one of the folders (nobody when the test runs as root).
conquerors='HKCU\Software\Microsoft\Microsoft Games\Age of Empires II: The Conquerors Expansion\1.0'
places="$build/companion-home"
lister=$companion
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # A clone in a private folder (mktemp -d's, /root) is out of nobody's reach: the home and the
    # program it runs then lie in a folder of their own that nobody can enter.
    if ! "${as_user[@]}" test -x "$build"; then
        reachable=$(mktemp -d)
        chmod 755 "$reachable"
        places="$reachable/companion-home"
        lister="$reachable/quorvel-wine"
        cp "$companion" "$lister"
    fi
fi
rm -rf "$places"
# make_prefix DIR AOK AOC: "-" leaves that game's key out. The prefixes are made side by side,
# each with its own wineserver; join waits for them all.
make_prefix() {
    mkdir -p "$1"
    side_by_side make_one_prefix "$@"
}
make_one_prefix() {
    copy_prefix "$1" || return 1
    local -x WINEPREFIX=$1
    hold_server
    wine reg delete "$key" /f >/dev/null 2>&1
    wine reg delete "$conquerors" /f >/dev/null 2>&1
    [ "$2" = - ] || wine reg add "$key" /v "Game Speed" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
    [ "$3" = - ] || wine reg add "$conquerors" /v "Game Speed" /t REG_DWORD /d "$3" /f >/dev/null 2>&1
    release_server
}
h=$places
make_prefix "$h/.wine" 42 -
make_prefix "$h/aoe2-prefix" - 77
make_prefix "$h/.local/share/wineprefixes/aoe2" 15 15
make_prefix "$h/.local/share/wineprefixes/office" - -
make_prefix "$h/.local/share/wineprefixes/private" 3 -
make_prefix "$h/Games/age-of-empires-ii" 60 90
make_prefix "$h/Games/my-own" 12 -
# A user.reg cut short in its last key's line, as a full disk or a crash leaves it.
make_prefix "$h/.wine-damaged" 50 -
join
reg="$h/.wine-damaged/user.reg"
cut_at=$(grep -n '^\[' "$reg" | tail -1 | cut -d: -f1)
{ head -n $((cut_at - 1)) "$reg"; sed -n "${cut_at}p" "$reg" | head -c 12; } >"$reg.cut"
mv "$reg.cut" "$reg"
mkdir -p "$h/.config/lutris/games"
printf 'game:\n  exe: drive_c/AoE2/empires2.exe\n  prefix: %s\nwine:\n  version: lutris-7.2-2-x86_64\n' \
    "$h/Games/age-of-empires-ii" >"$h/.config/lutris/games/age-of-empires-ii-1700000000.yml"
# That runner installed (a runner that is not falls back to GE-Proton through umu-run).
mkdir -p "$h/.local/share/lutris/runners/wine/lutris-7.2-2-x86_64/bin"
: >"$h/.local/share/lutris/runners/wine/lutris-7.2-2-x86_64/bin/wine"
make_prefix "$h/.PlayOnLinux/wineprefix/AoE2" 1 -
make_prefix "$h/.local/share/bottles/bottles/Games" 160 -
printf 'Arch: win64\nName: Games\nRunner: sys-wine-8.0\nPath: Games\n' >"$h/.local/share/bottles/bottles/Games/bottle.yml"
# Heroic's settings for a game, naming its prefix and its Wine.
make_prefix "$h/Games/Heroic/aoe2" 44 88
mkdir -p "$h/.config/heroic/GamesConfig"
printf '{"aoe2hd": {"winePrefix": "%s", "wineVersion": {"bin": "/usr/bin/wine", "name": "Wine Default", "type": "wine"}}}' \
    "$h/Games/Heroic/aoe2" >"$h/.config/heroic/GamesConfig/aoe2hd.json"
make_prefix "$h/.var/app/com.usebottles.bottles/data/bottles/bottles/AoK" 100 -
library2="$h/disk2/SteamLibrary"
mkdir -p "$h/.local/share/Steam/steamapps"
printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n' \
    "$h/.local/share/Steam" "$library2" >"$h/.local/share/Steam/steamapps/libraryfolders.vdf"
make_prefix "$h/.local/share/Steam/steamapps/compatdata/2784070513/pfx" 30 -
make_prefix "$library2/steamapps/compatdata/3000000001/pfx" - 31
join
proton="$h/.local/share/Steam/steamapps/common/Proton 7.0"
printf '7.0-6\n%s/files/share/fonts/\n' "$proton" >"$library2/steamapps/compatdata/3000000001/config_info"
# The same prefix again through a symlink; registry files without drive_c are no prefix.
ln -s "$h/.wine" "$h/.wine-link"
mkdir -p "$h/.wine-backup"
cp "$h/.wine/system.reg" "$h/.wine/user.reg" "$h/.wine-backup/"
chmod 000 "$h/.local/share/wineprefixes/private"

# One line per prefix: path | arch | origin | the Wine a start uses | the launcher's | both
# speeds (or null) | damaged files.
summary() {
    python3 -c '
import json, sys
for p in json.load(sys.stdin):
    speeds = " ".join("null" if g["speed"] is None else str(g["speed"]) for g in p["games"])
    damaged = " ".join("%s:%d" % d for d in p["damaged"].items())
    print(" | ".join([p["path"], p["arch"], p["origin"], p["wine"] or "", p["wine_named"] or "", speeds, damaged]))'
}
wine=$(command -v wine)
# Bottles runs a 64-bit bottle's system Wine as the wine64 beside it, where there is one.
bottles_wine=$wine
[ -e "${wine}64" ] && bottles_wine=${wine}64
listed=$(env -u WINEPREFIX WINEPREFIX="$h/aoe2-prefix" HOME="$h" "${as_user[@]}" "$lister" --list --all --json 2>"$h.err" | summary)
expected="$h/.wine | win64 | ~/.wine | $wine |  | 42 null | 
$h/.wine-damaged | win64 | ~/.wine-damaged | $wine |  | 50 null | user.reg:$cut_at
$h/.local/share/wineprefixes/aoe2 | win64 | winetricks | $wine |  | 15 15 | 
$h/.local/share/wineprefixes/office | win64 | winetricks | $wine |  | null null | 
$h/Games/age-of-empires-ii | win64 | Lutris game age-of-empires-ii-1700000000 | $wine | $h/.local/share/lutris/runners/wine/lutris-7.2-2-x86_64/bin/wine | 60 90 | 
$h/Games/Heroic/aoe2 | win64 | Heroic game aoe2hd | /usr/bin/wine | /usr/bin/wine | 44 88 | 
$h/.local/share/bottles/bottles/Games | win64 | Bottles bottle Games | $bottles_wine | system | 160 null | 
$h/.var/app/com.usebottles.bottles/data/bottles/bottles/AoK | win64 | Bottles (Flatpak) bottle AoK | $wine |  | 100 null | 
$h/.PlayOnLinux/wineprefix/AoE2 | win64 | PlayOnLinux AoE2 | $wine |  | 1 null | 
$h/.local/share/Steam/steamapps/compatdata/2784070513/pfx | win64 | Steam app 2784070513 | $wine |  | 30 null | 
$library2/steamapps/compatdata/3000000001/pfx | win64 | Steam app 3000000001 | $wine | $proton | null 31 | 
$h/Games/my-own | win64 | ~/Games | $wine |  | 12 null | 
$h/aoe2-prefix | win64 | WINEPREFIX | $wine |  | null 77 | "
if [ "$listed" = "$expected" ]; then
    echo "ok: a home of real prefixes: each kind of place found once, with its architecture, origin, Wine and speeds"
else
    fail "a home of real prefixes: listed"; diff <(echo "$expected") <(echo "$listed")
fi
grep -qx "quorvel-wine: warning: cannot read $h/.local/share/wineprefixes/private: Permission denied, skipped" "$h.err" &&
    echo "ok: the unreadable prefix is skipped with a warning" || fail "no warning for the unreadable prefix: $(cat "$h.err")"
without_all=$(env -u WINEPREFIX HOME="$h" "${as_user[@]}" "$lister" --list --json 2>/dev/null | summary | cut -d'|' -f1 | grep -c office)
[ "$without_all" = 0 ] && echo "ok: without --all the prefix without the games is left out" ||
    fail "without --all the prefix without the games is listed"
# One numbering: each prefix keeps its number with or without --all; a number past the list,
# however long, is a usage error.
numbers() { python3 -c 'import json, sys; [print(p["number"], p["path"]) for p in json.load(sys.stdin)]'; }
with_all=$(env -u WINEPREFIX HOME="$h" "${as_user[@]}" "$lister" --list --all --json 2>/dev/null | numbers)
games_only=$(env -u WINEPREFIX HOME="$h" "${as_user[@]}" "$lister" --list --json 2>/dev/null | numbers)
[ -n "$games_only" ] && [ -z "$(comm -13 <(sort <<<"$with_all") <(sort <<<"$games_only"))" ] &&
    [ "$(wc -l <<<"$with_all")" -gt "$(wc -l <<<"$games_only")" ] &&
    echo "ok: the same numbers with and without --all" ||
    fail "numbers differ: with --all: $with_all; without: $games_only"
for n in 0 99 99999999999999999999999; do
    env -u WINEPREFIX HOME="$h" "$companion" "$n" </dev/null >"$h.out" 2>&1
    rc=$?
    [ $rc -eq 2 ] && grep -q "no prefix number $n" "$h.out" && echo "ok: prefix $n: usage error" ||
        fail "prefix $n: exit $rc, $(cat "$h.out")"
done
# A folder name that is not UTF-8 (a Linux name may be any bytes): --json stays valid JSON, the
# byte is written as U+FFFD, and that is said.
odd="$h/odd/caf"$'\xe9'
mkdir -p "$odd/drive_c"
cp "$h/.wine/system.reg" "$h/.wine/user.reg" "$odd/"
env -u WINEPREFIX HOME="$h" "$companion" --list --json --search "$h/odd" 2>"$h.out" |
    python3 -c 'import json, sys; sys.exit(0 if any(p["path"].endswith("caf\ufffd") for p in json.load(sys.stdin)) else 1)' &&
    grep -q "not UTF-8" "$h.out" && echo "ok: a folder name that is not UTF-8: valid JSON, said on standard error" ||
    fail "a folder name that is not UTF-8: $(cat "$h.out")"
# The damaged prefix: said in the list; a start there asks first. Unanswered or answered no,
# nothing starts and nothing in the home changes; answered yes, a copy of user.reg is kept
# beside it, and only then does Wine (a stand-in noting its arguments) start.
env -u WINEPREFIX HOME="$h" "$companion" --list 2>/dev/null | grep -qx "   user.reg damaged at line $cut_at" &&
    echo "ok: the list says user.reg damaged at line $cut_at" || fail "the list says nothing of the damage"
share_exes "$build/quorvel.exe"
printf '#!/bin/sh
echo "$WINEPREFIX $*" >>"%s/ran"
' "$home" >"$home/standin-wine"
chmod 755 "$home/standin-wine"
damaged_run=(env -u WINEPREFIX HOME="$h" QUORVEL_SHARE="$share" "$companion" --allow-update --wine "$home/standin-wine" "$h/.wine-damaged")
home_files() { find "$h" -path '*/drive_c' -prune -o -type f -printf '%p %s %T@\n' | sort; }
before=$(home_files)
rm -f "$home/ran"
env -u DISPLAY -u WAYLAND_DISPLAY "${damaged_run[@]}" </dev/null >"$h.out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q "user.reg is damaged at line $cut_at" "$h.out" && [ ! -e "$home/ran" ] &&
    [ "$before" = "$(home_files)" ] && echo "ok: nobody to ask: not started, the home unchanged" ||
    fail "damaged, nobody to ask: exit $rc, $(cat "$h.out")"
echo n | timeout 120 script -qefc "$(printf '%q ' "${damaged_run[@]}")" /dev/null >"$h.out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q 'Keep a copy of user.reg beside it' "$h.out" && [ ! -e "$home/ran" ] &&
    [ "$before" = "$(home_files)" ] && echo "ok: answered no: not started, the home unchanged" ||
    fail "damaged, answered no: exit $rc, $(cat "$h.out")"
echo y | timeout 120 script -qefc "$(printf '%q ' "${damaged_run[@]}")" /dev/null >"$h.out" 2>&1
rc=$?
copy="$reg.damaged-$(date +%Y-%m-%d)"
[ $rc -eq 0 ] && cmp -s "$reg" "$copy" && [ "$(cat "$home/ran" 2>/dev/null)" = "$h/.wine-damaged $share/quorvel.exe" ] &&
    [ "$(diff <(echo "$before") <(home_files) | grep -c '^>')" = 1 ] &&
    echo "ok: answered yes: $(basename "$copy") kept, the same bytes, then Wine started" ||
    fail "damaged, answered yes: exit $rc, ran '$(cat "$home/ran" 2>/dev/null)': $(cat "$h.out")"
# Wine's own loader names the same first line (a throwaway copy: the server writes it again).
cp -a "$h/.wine-damaged" "$h/wine-damaged-copy"
wine_says=$(cd "$h/wine-damaged-copy" && WINEPREFIX="$h/wine-damaged-copy" timeout 60 wineserver -f -p0 2>&1 |
    grep -oE '^user\.reg:[0-9]+: [A-Za-z ]+' | head -1)
[ "${wine_says%%: *}" = "user.reg:$cut_at" ] && echo "ok: Wine's own loader says $wine_says" ||
    fail "Wine says '$wine_says', quorvel-wine line $cut_at"
rm -rf "$h/wine-damaged-copy"
echo "quorvel-wine --list in that home, as it reads to a player:"
env -u WINEPREFIX WINEPREFIX="$h/aoe2-prefix" HOME="$h" "${as_user[@]}" "$lister" --list 2>&1 | sed 's/^/    /'
chmod 755 "$h/.local/share/wineprefixes/private"
rm -rf "$places" "$h.err" "$h.out"
[ -z "${reachable:-}" ] || rm -rf "$reachable"

# Starting, in a home where Lutris names the prefix and its Wine runner: a wrapper that notes
# what it was asked to run, then runs the system's Wine (whose wine.inf it shares, so it is the
# Wine that set the prefix up).
set_state REG_DWORD=42
lutris_game lutris-test wine
ln -s /usr/share/wine/wine.inf "$runner/share/wine/wine.inf"
share_exes "$build/quorvel.exe"
starts_in_window 60 "$prefix $share/quorvel.exe" \
    "started $share/quorvel.exe in $prefix through the Lutris runner" -- \
    env HOME="$home" QUORVEL_SHARE="$share" "$companion"

# Another Wine's stamp: the question, and no change to the prefix when it is not answered yes.
snapshot() { (cd "$prefix" && find . -path ./drive_c -prune -o -type f -printf '%p %s %T@\n' | sort; cat .update-timestamp); }
stamp=$(cat "$prefix/.update-timestamp")
echo 1600000000 >"$prefix/.update-timestamp"
before=$(snapshot)
rm -f "$home/ran"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QUORVEL_SHARE="$share" "$companion" </dev/null >"$home/out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q 'updates the whole prefix' "$home/out" && [ ! -e "$home/ran" ] &&
    echo "ok: refused without a terminal: $(tail -1 "$home/out")" ||
    fail "without a terminal: exit $rc, $(cat "$home/out")"
echo n | HOME="$home" QUORVEL_SHARE="$share" timeout 120 script -qefc "$(printf '%q' "$companion")" /dev/null >"$home/out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q 'first updates the whole prefix' "$home/out" && grep -q 'Start Quorvel anyway? \[y/N\]' "$home/out" && [ ! -e "$home/ran" ] &&
    echo "ok: asked from a terminal, answered no" || fail "from a terminal: exit $rc, $(cat "$home/out")"
[ "$before" = "$(snapshot)" ] && echo "ok: the prefix is unchanged" || fail "the prefix changed"
echo "$stamp" >"$prefix/.update-timestamp"

# A game left running in the prefix (Notepad stands in for it) under the system's Wine, whose
# server works where that Wine puts it (Debian's: the folder the prefix's own wineserver file
# names). Quorvel joins it with that Wine: not the Lutris runner, no update question although
# the stamp is now another Wine's (written once the game runs: its own start checked it), and
# the stamp stays as it was.
wine notepad >/dev/null 2>&1 &
game=$!
if timeout 60 xdotool search --sync --onlyvisible --name 'Notepad' >/dev/null 2>&1; then
    echo 1600000000 >"$prefix/.update-timestamp"
    kind="upstream's folder"
    [ ! -f "$prefix/wineserver" ] || kind="the folder its wineserver file names ($(cat "$prefix/wineserver"))"
    beside=$(dirname "$(readlink -f "$(command -v wineserver)")")
    starts_in_window 60 "" "with a game running, the runner is not asked" -- \
        env HOME="$home" QUORVEL_SHARE="$share" "$companion"
    grep -q "^quorvel-wine: starting .* with $beside/wine" "$home/out" &&
        [ "$(cat "$prefix/.update-timestamp")" = 1600000000 ] &&
        echo "ok: a game running (server in $kind): started with its Wine, nothing asked or updated" ||
        fail "a game running (server in $kind): not started with the Wine in $beside: $(cat "$home/out")"
else
    fail "the game stand-in showed no window"
fi
timeout 60 wineserver -k 2>/dev/null
ends_within 60 $game || fail "the game stand-in did not end with its wineserver"
echo "$stamp" >"$prefix/.update-timestamp"

finish
