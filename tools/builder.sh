#!/usr/bin/env bash
# Runs a command as an unprivileged user, as makepkg demands and as a player installs: run by
# root, as the system user quorvel-build (made on first use: no home, no login shell, no
# groups); run by anyone else, as that user. The environment passes through unchanged.
# --own hands files and folders to that user first.
# Usage: tools/builder.sh [--own PATH...] -- CMD [ARG...]
set -euo pipefail
user=quorvel-build
own=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    [ "$1" = --own ] || { echo "builder: unknown argument '$1'" >&2; exit 64; }
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ] && [ "$1" != --own ]; do own+=("$1"); shift; done
done
shift
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
id -u "$user" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$user"
[ ${#own[@]} -eq 0 ] || chown -R "$user:$user" "${own[@]}"
exec setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"
