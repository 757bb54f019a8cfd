#!/usr/bin/env bash
# quorvel-wine --set against a real Wine prefix: after it, Wine itself reads the new speed and
# saves the registry again without a complaint; a value that is absent is added, a game that is
# not installed is refused, a running wineserver is refused and one that is ending is waited for;
# `-- COMMAND` runs the command with its arguments and the environment as it was, after a set
# and after a failed one. Usage: set.sh BUILD
set -uo pipefail
cd "$(dirname "$0")/../../.."
build=$(realpath "$1")
companion="$build/linux/quorvel-wine"
. linux/tests/scripts/common.sh
bed_prefix "$build/set-prefix"
export HOME=$home

# Wine's own reading of the base game's speed ("0x1e"), its complaints about the registry files
# (the server writes them to standard error) going to $home/wine.err.
speed_in_wine() {
    wine reg query "$key" /v "Game Speed" 2>>"$home/wine.err" | tr -d '\r' |
        awk '$1 == "Game" && $2 == "Speed" { print $3 ":" $4 }'
    wineserver -w
}
complaints() { grep -iE 'user\.reg|malformed|registry' "$home/wine.err"; }

hold_server
wine reg delete 'HKCU\Software\Microsoft\Microsoft Games' /f >/dev/null 2>&1
wine reg add "$key" /v "Game Speed" /t REG_DWORD /d 42 /f >/dev/null 2>&1
wine reg add "$key" /v "Player Name" /d Ana /f >/dev/null 2>&1
release_server

# The set, then Wine's reading; then Wine changes another value and saves the file again.
"$companion" --set 30 >"$home/out" 2>&1
rc=$?
[ $rc -eq 0 ] && grep -q 'Age of Kings: 42 -> 30' "$home/out" && grep -q 'The Conquerors Expansion: not installed here' "$home/out" &&
    echo "ok: set: $(grep -- '->' "$home/out" | sed 's/^ *//')" || fail "set: exit $rc, $(cat "$home/out")"
got=$(speed_in_wine)
[ "$got" = "REG_DWORD:0x1e" ] && echo "ok: Wine reads the new speed (0x1e)" || fail "Wine reads '$got'"
wine reg add 'HKCU\Software\Quorvel Test' /v Touched /d yes /f >/dev/null 2>>"$home/wine.err"
wineserver -w
grep -q '^"Game Speed"=dword:0000001e$' "$prefix/user.reg" && grep -q 'Quorvel Test' "$prefix/user.reg" &&
    echo "ok: Wine saved the registry again with the new speed" || fail "Wine's save lost the speed"
[ -z "$(complaints)" ] && echo "ok: no complaint from Wine" || fail "Wine complained: $(complaints)"

# The value absent in the key: added, and Wine reads it. Run at once after Wine's last program,
# while its server lingers: it is waited for.
wine reg delete "$key" /v "Game Speed" /f >/dev/null 2>&1
"$companion" --set 77 --game aok >"$home/out" 2>&1
rc=$?
got=$(speed_in_wine)
[ $rc -eq 0 ] && [ "$got" = "REG_DWORD:0x4d" ] && echo "ok: an absent value added (the lingering server waited for)" ||
    fail "absent value: exit $rc, Wine reads '$got': $(cat "$home/out")"

# Refusals leave user.reg as it was: the other game is not installed; a server runs.
cp "$prefix/user.reg" "$home/before.reg"
"$companion" --set 30 --game aoc >"$home/out" 2>&1
rc=$?
[ $rc -eq 1 ] && grep -q 'not installed' "$home/out" && cmp -s "$prefix/user.reg" "$home/before.reg" &&
    echo "ok: a game not installed: exit 1, nothing written" || fail "not installed: exit $rc, $(cat "$home/out")"
# A server that stays (a game would keep it), up once a program has talked to it.
wineserver -p
wine reg query 'HKCU\Environment' >/dev/null 2>&1
"$companion" --set 30 >"$home/out" 2>&1
rc=$?
cmp -s "$prefix/user.reg" "$home/before.reg"
same=$?
wineserver -k
wineserver -w
[ $rc -eq 3 ] && grep -q 'is running' "$home/out" && [ $same -eq 0 ] &&
    echo "ok: a running wineserver: exit 3, nothing written" || fail "running server: exit $rc, $(cat "$home/out")"

# -- COMMAND: the command gets its arguments and the environment unchanged, and its exit status
# is the program's; a failed set says why and runs it all the same. Steam names the prefix by
# its compatdata folder.
record="$home/record.sh"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/args"\nenv | grep -v "^_=" | sort >"%s/env"\nexit 7\n' "$home" "$home" >"$record"
chmod 755 "$record"
env | grep -v '^_=' | sort >"$home/env.expected"
"$companion" --set 55 -- "$record" one 'two words' '' >"$home/out" 2>&1
rc=$?
got=$(speed_in_wine)
[ $rc -eq 7 ] && cmp -s "$home/args" <(printf '%s\n' one 'two words' '') && [ "$got" = "REG_DWORD:0x37" ] &&
    echo "ok: -- COMMAND ran after the set, with its arguments; its exit status" ||
    fail "-- COMMAND: exit $rc, args $(cat "$home/args" 2>/dev/null), Wine reads '$got': $(cat "$home/out")"
diff "$home/env.expected" "$home/env" >/dev/null && echo "ok: the command's environment is unchanged" ||
    fail "the environment changed: $(diff "$home/env.expected" "$home/env")"
rm -f "$home/args"
"$companion" --set 999 -- "$record" anyway >"$home/out" 2>&1
rc=$?
[ $rc -eq 7 ] && [ "$(cat "$home/args")" = anyway ] && grep -q 'not set' "$home/out" &&
    echo "ok: a failed set says why and runs the command all the same" || fail "failed set: exit $rc, $(cat "$home/out")"
mkdir -p "$home/compatdata/2784070513"
ln -s "$prefix" "$home/compatdata/2784070513/pfx"
env -u WINEPREFIX STEAM_COMPAT_DATA_PATH="$home/compatdata/2784070513" "$companion" --set 12 -- "$record" >"$home/out" 2>&1
rc=$?
got=$(speed_in_wine)
[ $rc -eq 7 ] && [ "$got" = "REG_DWORD:0xc" ] && echo "ok: Steam's STEAM_COMPAT_DATA_PATH names the prefix" ||
    fail "STEAM_COMPAT_DATA_PATH: exit $rc, Wine reads '$got': $(cat "$home/out")"
# A WINEPREFIX left over from the desktop session: Proton ignores it, and so does --set (said).
WINEPREFIX="$home/desktop-prefix" STEAM_COMPAT_DATA_PATH="$home/compatdata/2784070513" "$companion" --set 14 -- "$record" >"$home/out" 2>&1
rc=$?
got=$(speed_in_wine)
[ $rc -eq 7 ] && [ "$got" = "REG_DWORD:0xe" ] && grep -q 'not $WINEPREFIX' "$home/out" &&
    echo "ok: STEAM_COMPAT_DATA_PATH's prefix over another WINEPREFIX, said" ||
    fail "STEAM_COMPAT_DATA_PATH and WINEPREFIX: exit $rc, Wine reads '$got': $(cat "$home/out")"
# A Proton game's folder named (as Heroic names a Proton game's prefix): its pfx.
env -u WINEPREFIX "$companion" --set=13 "$home/compatdata/2784070513" >"$home/out" 2>&1
rc=$?
got=$(speed_in_wine)
[ $rc -eq 0 ] && [ "$got" = "REG_DWORD:0xd" ] && echo "ok: a Proton game's folder stands for its pfx" ||
    fail "compatdata folder: exit $rc, Wine reads '$got': $(cat "$home/out")"
[ -z "$(complaints)" ] && echo "ok: still no complaint from Wine" || fail "Wine complained: $(complaints)"
[ -z "$(find "$prefix" -maxdepth 1 -name 'user.reg?*')" ] && echo "ok: no new file left beside user.reg" ||
    fail "left in the prefix: $(find "$prefix" -maxdepth 1 -name 'user.reg?*')"

finish
