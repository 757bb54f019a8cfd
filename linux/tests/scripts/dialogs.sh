#!/usr/bin/env bash
# quorvel-wine started without a terminal, as the application menu starts it, in a home with two
# real game prefixes: the choice between them is a zenity window; Escape there ends it with
# status 3 and nothing changed; choosing a row by keyboard starts Quorvel in that prefix. Then
# kdialog (a stand-in noting its arguments) when zenity is missing, with what could not be read
# in its text, notify-send when both are, and the number typed at a terminal, asked again.
# Runs inside the test bed (a display); the prefixes are this test's own. Usage: dialogs.sh BUILD
set -uo pipefail
cd "$(dirname "$0")/../../.."
build=$(realpath "$1")
base="$build/dialog-prefix"
companion="$build/linux/quorvel-wine"
. linux/tests/scripts/common.sh

tools/winebed.sh --own "$base" true >/dev/null
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
home=$(mktemp -d)
first="$home/.wine"
# A wrong answer may have started Wine in either prefix.
trap 'wineserver -k 2>/dev/null; WINEPREFIX=$first wineserver -k 2>/dev/null; rm -rf "$home"' EXIT

# make_prefix DIR AOK AOC: a copy of the booted prefix (drive_c hard-linked) holding the games'
# speeds, set through Wine's own registry; "-" leaves that game out.
make_prefix() {
    mkdir -p "$1"
    cp -a "$base"/{system.reg,user.reg,userdef.reg,.update-timestamp,dosdevices} "$1"/
    cp -al "$base/drive_c" "$1"/
    local key='HKCU\Software\Microsoft\Microsoft Games\Age of Empires\2.0'
    local conquerors='HKCU\Software\Microsoft\Microsoft Games\Age of Empires II: The Conquerors Expansion\1.0'
    [ "$2" = - ] || WINEPREFIX="$1" wine reg add "$key" /v "Game Speed" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
    [ "$3" = - ] || WINEPREFIX="$1" wine reg add "$conquerors" /v "Game Speed" /t REG_DWORD /d "$3" /f >/dev/null 2>&1
    WINEPREFIX="$1" wineserver -w
}
# The first prefix is ~/.wine; the second one, a Lutris game's, has quotes and a dollar sign in
# its name, which every dialog must show as they are.
prefix="$home/Games/Age of \"Empires\" \$HOME's"
make_prefix "$first" 42 -
make_prefix "$prefix" - 77
# Wine's own commands here (wineserver -k) are for the prefix that Quorvel starts in;
# quorvel-wine itself runs without WINEPREFIX, so that it searches the home.
export WINEPREFIX=$prefix
lutris_game lutris-dialog wine
ln -s /usr/share/wine/wine.inf "$runner/share/wine/wine.inf"
share_exes "$build/quorvel.exe"
run=(/usr/bin/env -u WINEPREFIX HOME="$home" QUORVEL_SHARE="$share" "$companion")
snapshot() { find "$first" "$prefix" -path '*/drive_c' -prune -o -type f -printf '%p %s %T@\n' | sort; }

# answer_dialog KEY...: waits for the choice's window, gives it the keyboard, and types KEYs.
answer_dialog() {
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvel: choose a Wine prefix$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || return 1
    xdotool windowfocus --sync "$window"
    # The screenshot in the README, when ImageMagick is here.
    [ "${1:-}" != Escape ] || ! command -v import >/dev/null || import -window "$window" "$build/quorvel-wine-choose.png"
    xdotool key --clearmodifiers "$@"
}

# Escape: nothing chosen, status 3, nothing started and no prefix changed.
before=$(snapshot)
rm -f "$home/ran"
"${run[@]}" </dev/null >"$home/out" 2>&1 &
pid=$!
answer_dialog Escape && echo "ok: the choice is a window" || fail "no dialog window: $(cat "$home/out")"
# It must end by itself; whatever it started instead is ended after 20 s.
for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { WINEPREFIX=$first wineserver -k; kill $pid; }
wait $pid
rc=$?
[ $rc -eq 3 ] && [ ! -e "$home/ran" ] && echo "ok: Escape ends it with status 3, nothing started" ||
    fail "after Escape: exit $rc, runner asked for '$(cat "$home/ran" 2>/dev/null)': $(cat "$home/out")"
[ "$before" = "$(snapshot)" ] && echo "ok: no prefix changed" || fail "a prefix changed"

# The second row, chosen by keyboard: Quorvel starts in that prefix through its Lutris runner.
answer_dialog Home Down Return &
starts_in_window 60 "$prefix $share/quorvel.exe" \
    "the second row chosen in the dialog started Quorvel in $prefix" -- "${run[@]}"
wait

# Without zenity: kdialog, given the list as an argument vector. Stand-ins on a PATH of their
# own note their arguments, one a line, and answer as told.
tools="$home/tools"
mkdir -p "$tools"
for program in wine wineserver winepath; do ln -sf "$(command -v $program)" "$tools/$program"; done
standin() { # standin NAME STATUS [OUTPUT]
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/%s.args"\nprintf "%%s" "%s"\nexit %s\n' \
        "$home" "$1" "${3:-}" "$2" >"$tools/$1"
    chmod 755 "$tools/$1"
}
standin kdialog 1
# A folder that cannot be used: its warning must reach the player in the dialog.
mkdir -p "$home/.wine-broken"
cp "$first/system.reg" "$first/user.reg" "$home/.wine-broken/"
ln -s "$home/gone" "$home/.wine-broken/drive_c"
PATH="$tools" /usr/bin/timeout 20 "${run[@]}" </dev/null >"$home/out" 2>&1
rc=$?
menu=$(sed -n '/^--menu$/,$p' "$home/kdialog.args" 2>/dev/null | tail -n +3)
text=$(sed -n '/^--menu$/{n;p}' "$home/kdialog.args" 2>/dev/null)
missing="not installed here"
expected="1
$first  (~/.wine, win64; Age of Kings: 42, The Conquerors: $missing)
2
$prefix  (Lutris game aoe2-1, win64; Age of Kings: $missing, The Conquerors: 77)"
[ $rc -eq 3 ] && [ "$menu" = "$expected" ] &&
    echo "ok: without zenity, kdialog's menu holds both prefixes as they are; its Cancel is status 3" ||
    { fail "kdialog: exit $rc, $(cat "$home/out")"; diff <(echo "$expected") <(echo "$menu"); }
[[ "$text" == *"Not read:<br/>  $home/.wine-broken: its drive_c links to $home/gone, which is not there; skipped"* ]] &&
    echo "ok: the warning is in the dialog's text" || fail "no warning in kdialog's text: $text"

# Neither: a message goes to notify-send, and standard error has it too.
rm "$tools/kdialog"
standin notify-send 0
mv "$first" "$home/wine-away"
mv "$prefix" "$home/lutris-away"
PATH="$tools" /usr/bin/timeout 20 "${run[@]}" </dev/null >"$home/out" 2>&1
rc=$?
# Nothing waits for notify-send: it has noted its arguments (the body last) within a minute.
for _ in $(seq 600); do
    grep -q 'its drive_c links to' "$home/notify-send.args" 2>/dev/null && break
    sleep 0.1
done
grep -qx 'No Wine prefix holds either game.*' "$home/notify-send.args" 2>/dev/null &&
    grep -q 'its drive_c links to' "$home/notify-send.args" &&
    grep -q 'No Wine prefix holds either game' "$home/out" && [ $rc -eq 1 ] &&
    echo "ok: with neither dialog, \"nothing found\" and the warning are a notification and on standard error" ||
    fail "notify-send: exit $rc, args '$(cat "$home/notify-send.args" 2>/dev/null)': $(cat "$home/out")"
mv "$home/wine-away" "$first"
mv "$home/lutris-away" "$prefix"

# At a terminal: only the numbers listed are taken; another is said and asked again, three
# times at most (then status 2); an empty answer starts nothing (status 3), in one line.
at_terminal() { timeout 20 script -qefc "env -u WINEPREFIX HOME='$home' QUORVEL_SHARE='$share' '$companion'" /dev/null >"$home/out" 2>&1; }
printf '7\n\n' | at_terminal
rc=$?
[ "$(grep -o 'Start Quorvel in which one? \[1-2\]' "$home/out" | wc -l)" = 2 ] && [ $rc -eq 3 ] &&
    [ "$(grep -c 'quorvel-wine: 7 is not one of the numbers listed' "$home/out")" = 1 ] &&
    grep -q 'quorvel-wine: nothing started' "$home/out" &&
    echo "ok: at a terminal, 7 is not taken and asked again; an empty answer starts nothing" ||
    fail "at a terminal, 7 then nothing: exit $rc, $(cat "$home/out")"
rm -f "$home/ran"
printf '7\n0\nx\n1\n' | at_terminal
rc=$?
[ $rc -eq 2 ] && [ "$(grep -c 'is not one of the numbers listed' "$home/out")" = 3 ] && [ ! -e "$home/ran" ] &&
    echo "ok: at a terminal, three wrong answers end it with status 2" ||
    fail "at a terminal, three wrong answers: exit $rc, $(cat "$home/out")"

finish
