#!/usr/bin/env bash
# quorvel-wine against a real Wine prefix and the real exe: for each state of a game's speed
# value, set through Wine's own registry, what `quorvel-wine --list --json` reports must agree
# with what quorvel.exe itself shows in that prefix. Then starting: the right exe in the right
# prefix through the prefix's own Wine; the update question for a prefix that another Wine set
# up, and nothing changed in the prefix when the answer is no.
# Runs inside the test bed (a display); the prefix is this test's own. Usage: end-to-end.sh BUILD
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
prefix="$build/companion-prefix"
companion="$build/linux/quorvel-wine"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

tools/winebed.sh --own "$prefix" true >/dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
key='HKCU\Software\Microsoft\Microsoft Games\Age of Empires\2.0'
home=$(mktemp -d)
trap 'wineserver -k 2>/dev/null; rm -rf "$home"' EXIT

# Sets the base game's value to a state, then lets the wineserver save the registry and exit.
set_state() {
    wine reg delete "$key" /f >/dev/null 2>&1
    case "$1" in
    nokey) ;;
    novalue) wine reg add "$key" /f >/dev/null 2>&1 ;;
    dword2)
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0]\n"Game Speed"=hex(4):2a,00\n' \
            >"$home/state.reg"
        wine regedit /S "$(winepath -w "$home/state.reg")" >/dev/null 2>&1 ;;
    *) wine reg add "$key" /v "Game Speed" /t "${1%%=*}" /d "${1#*=}" /f >/dev/null 2>&1 ;;
    esac
    wineserver -w
}

# What quorvel-wine reports for the base game: "speed N" (as the window shows it) or "error TEXT".
reported() {
    local line speed error
    line=$(env -u WINEPREFIX HOME="$home" "$companion" --list --all --json --search "$prefix" | grep '"path"')
    speed=$(sed -n 's/.*"games": \[{"name": "[^"]*", "speed": \([^,]*\),.*/\1/p' <<<"$line")
    error=$(sed -n 's/.*"games": \[{"name": "[^"]*", "speed": [^,]*, "error": "\([^"]*\)".*/\1/p' <<<"$line")
    if [ "$speed" != null ]; then
        [ "$speed" -lt 1 ] && speed=1
        [ "$speed" -gt 160 ] && speed=160
        echo "speed $speed"
    else
        echo "error $error"
    fi
}

for state in REG_DWORD=42 REG_DWORD=4294967295 REG_DWORD=1000 REG_DWORD=0 dword2 REG_SZ=15 \
    REG_SZ=15000 REG_BINARY=01020304 REG_BINARY=0102030405060708 REG_QWORD=42 novalue nokey; do
    set_state "$state"
    got=$(reported)
    shown=$(wine "$build/tests/shown_state.exe" | tr -d '\r')
    wineserver -w
    # The box ends its message with a full stop.
    if [ "${shown%.}" = "$got" ] || [ "$shown" = "$got" ]; then
        echo "ok: $state: quorvel-wine and quorvel.exe both say $shown"
    else
        fail "$state: quorvel-wine says '$got', quorvel.exe shows '$shown'"
    fi
done

# Starting, in a home where Lutris names the prefix and its Wine runner: a wrapper that notes
# what it was asked to run, then runs the system's Wine (whose wine.inf it shares, so it is the
# Wine that set the prefix up).
set_state REG_DWORD=42
runner="$home/.local/share/lutris/runners/wine/lutris-test/"
mkdir -p "$runner/bin" "$runner/share/wine" "$home/.config/lutris/games"
ln -s /usr/share/wine/wine.inf "$runner/share/wine/wine.inf"
printf '#!/bin/sh\necho "$WINEPREFIX $*" >>"%s"\nexec wine "$@"\n' "$home/ran" >"$runner/bin/wine"
chmod 755 "$runner/bin/wine"
printf 'game:\n  exe: drive_c/empires2.exe\n  prefix: %s\nwine:\n  version: lutris-test\n' "$prefix" \
    >"$home/.config/lutris/games/aoe2-1.yml"
share="$home/share"
mkdir -p "$share/x86"
cp "$build/quorvel.exe" "$share/quorvel.exe"
HOME="$home" QUORVEL_SHARE="$share" "$companion" </dev/null >"$home/out" 2>&1 &
pid=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Quorvel$' >/dev/null 2>&1 &&
    echo "ok: Quorvel's window is shown" || fail "no Quorvel window within 30 s: $(cat "$home/out")"
wineserver -k
wait $pid
[ "$(cat "$home/ran" 2>/dev/null)" = "$prefix $share/quorvel.exe" ] &&
    echo "ok: started $share/quorvel.exe in $prefix through the Lutris runner" ||
    fail "the runner was asked for '$(cat "$home/ran" 2>/dev/null)': $(cat "$home/out")"

# Another Wine's stamp: the question, and no change to the prefix when it is not answered yes.
snapshot() { (cd "$prefix" && find . -path ./drive_c -prune -o -type f -printf '%p %s %T@\n' | sort; cat .update-timestamp); }
stamp=$(cat "$prefix/.update-timestamp")
echo 1600000000 >"$prefix/.update-timestamp"
before=$(snapshot)
rm -f "$home/ran"
HOME="$home" QUORVEL_SHARE="$share" "$companion" </dev/null >"$home/out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q 'updates the whole prefix' "$home/out" && [ ! -e "$home/ran" ] &&
    echo "ok: refused without a terminal: $(tail -1 "$home/out")" ||
    fail "without a terminal: exit $rc, $(cat "$home/out")"
echo n | HOME="$home" QUORVEL_SHARE="$share" script -qefc "$companion" /dev/null >"$home/out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q 'Update the prefix and start Quorvel?' "$home/out" && [ ! -e "$home/ran" ] &&
    echo "ok: asked from a terminal, answered no" || fail "from a terminal: exit $rc, $(cat "$home/out")"
[ "$before" = "$(snapshot)" ] && echo "ok: the prefix is unchanged" || fail "the prefix changed"
echo "$stamp" >"$prefix/.update-timestamp"

[ $failures -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
