#!/usr/bin/env bash
# quorvel-wine beside sandboxed launchers and other users, with the real program and a real
# wineserver: the game's server in a mount namespace of its own with its own /tmp (as a Flatpak's
# or Snap's launcher runs it) is seen, so --set refuses with user.reg as it was and the start says
# why it does not join it; another program holding the prefix's lock makes --set refuse after its
# wait, and the launcher's command still runs; in a prefix of another user's neither the start
# nor --set runs or writes anything. Runs as root (unshare, mount, chown). Usage: other-users.sh BUILD
set -uo pipefail
cd "$(dirname "$0")/../../.."
build=$(realpath "$1")
companion="$build/linux/quorvel-wine"
. linux/tests/scripts/common.sh
# 77: CTest's "skipped" (SKIP_RETURN_CODE), which passes.
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root (unshare, mount, chown)"; exit 77; }

home=$(mktemp -d)
# Below the build, not /tmp: the namespace's /tmp is another folder.
prefix=$(mktemp -d -p "$build" other-users-XXXXXX)
server= holder=
# stop PID: ends a process this test started (TERM, then KILL after 30 s) and reaps it.
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    until_within 30 ended "$1" || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
ended() { [ ! -e "/proc/$1" ] || [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = Z ]; }
trap 'stop "$server"; stop "$holder"; rm -rf "$home" "$prefix" "$prefix-theirs"' EXIT
# No dialog: every message goes to standard error.
unset DISPLAY WAYLAND_DISPLAY
export HOME=$home QUORVEL_SHARE=$home/share WINEDEBUG=-all
mkdir -p "$home/share/x86" "$prefix/drive_c"
echo MZ >"$home/share/quorvel.exe"
printf 'WINE REGISTRY Version 2\n\n#arch=win64\n' >"$prefix/system.reg"
printf '%s\n' 'WINE REGISTRY Version 2' ';; All keys relative to \\User\\S-1-5-21-0-0-0-1000' '' \
    '#arch=win64' '' '[Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0] 1765000000' \
    '#time=1dc6d7e1e2a3b40' '"Game Speed"=dword:0000002a' >"$prefix/user.reg"
cp -a "$prefix" "$prefix-theirs"
cp "$prefix/user.reg" "$home/before.reg"
# A wine that notes that it ran, and the launcher's command, which notes its arguments.
printf '#!/bin/sh\necho "$*" >>"%s/ran"\n' "$home" >"$home/wine"
printf '#!/bin/sh\necho "$*" >"%s/command"\nexit 7\n' "$home" >"$home/command.sh"
chmod 755 "$home/wine" "$home/command.sh"

# until SECONDS CONDITION...: waits for the condition, for at most SECONDS.
until_within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# The game's wineserver in a mount namespace with a /tmp of its own, and without TMPDIR: its
# folder is there, not in this /tmp. The prefix stays where it is in that namespace too, even
# when the build lies under /tmp: opened before the new /tmp covers it, then mounted on the same
# path in the new one from that descriptor (--no-canonicalize: mount would look its name up in
# the new /tmp).
unshare -m sh -c 'exec 3<"$0" && mount -t tmpfs tmpfs /tmp && mkdir -p "$0" &&
    mount --no-canonicalize --bind /proc/self/fd/3 "$0" && exec 3<&- && exec env -u TMPDIR WINEPREFIX="$0" wineserver -f -p' \
    "$prefix" &
server=$!
# Up: its socket is there; a server that ended will never be, and is not waited for.
up_or_ended() { test -S "/proc/$server/cwd/socket" || ended "$server"; }
if until_within 120 up_or_ended && ! ended "$server"; then
    where=$(readlink "/proc/$server/cwd")
    [ ! -e "$where" ] && echo "ok: the game's server works in $where, which is not in this /tmp" ||
        fail "the server's folder $where is seen here too: the test shows nothing"
    "$companion" --set 30 "$prefix" >"$home/out" 2>&1
    rc=$?
    [ $rc -eq 3 ] && grep -q 'is running' "$home/out" && cmp -s "$prefix/user.reg" "$home/before.reg" &&
        echo "ok: --set beside a server in another namespace: exit 3, user.reg unchanged" ||
        fail "--set beside a server in another namespace: exit $rc, $(cat "$home/out")"
    "$companion" "$prefix" </dev/null >"$home/out" 2>&1
    rc=$?
    [ $rc -eq 3 ] && grep -q 'cannot join it' "$home/out" &&
        echo "ok: the start says why it does not join that server" ||
        fail "start beside a server in another namespace: exit $rc, $(cat "$home/out")"
else
    ended "$server" && fail "the wineserver in the namespace ended before it took connections" ||
        fail "no wineserver came up in the namespace within 120 s"
fi
stop "$server"
server=
cp "$home/before.reg" "$prefix/user.reg"

# Another program holds the prefix's lock, as anybody who can read the folder can.
( exec 9<"$prefix" && flock -x 9 && exec sleep 600 ) &
holder=$!
until_within 60 sh -c '! flock -n -x "$0" true' "$prefix" || fail "the lock was not taken within 60 s"
"$companion" --set 30 "$prefix" -- "$home/command.sh" one two >"$home/out" 2>&1
rc=$?
[ $rc -eq 7 ] && [ "$(cat "$home/command" 2>/dev/null)" = "one two" ] &&
    grep -q "another program holds the lock of $prefix" "$home/out" &&
    cmp -s "$prefix/user.reg" "$home/before.reg" &&
    echo "ok: a lock held by another program: refused after the wait, nothing written, the command ran" ||
    fail "a lock held: exit $rc, $(cat "$home/out")"
stop "$holder"
holder=

# A prefix of another user's, whose launcher's wine would be theirs.
chown -R nobody: "$prefix-theirs"
"$companion" --wine "$home/wine" "$prefix-theirs" </dev/null >"$home/out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q "is not owned by you" "$home/out" && [ ! -e "$home/ran" ] &&
    echo "ok: the start in another user's prefix: exit 3, nothing run" ||
    fail "start in another user's prefix: exit $rc, ran: $(cat "$home/ran" 2>/dev/null), $(cat "$home/out")"
"$companion" --set 30 "$prefix-theirs" >"$home/out" 2>&1
rc=$?
[ $rc -eq 3 ] && grep -q "is not owned by you" "$home/out" && cmp -s "$prefix-theirs/user.reg" "$home/before.reg" &&
    echo "ok: --set in another user's prefix: exit 3, nothing written" ||
    fail "--set in another user's prefix: exit $rc, $(cat "$home/out")"

finish
