#!/usr/bin/env bash
# Inside the Wine test bed: seeds the demo prefix if asked, then shows Quorvel.
# Usage: tools/show.sh BUILD_DIR SEED(yes|no) HEADLESS(yes|no) SCREENSHOT_NAME
set -euo pipefail
build=$1 seed=$2 headless=$3 name=$4
games='HKCU\Software\Microsoft\Microsoft Games'

if [ "$seed" = yes ] && [ ! -f "$WINEPREFIX/.quorvel-seeded" ]; then
    wine reg add "$games\\Age of Empires\\2.0" /v "Game Speed" /t REG_DWORD /d 42 /f >/dev/null 2>&1
    wine reg add "$games\\Age of Empires II: The Conquerors Expansion\\1.0" /v "Game Speed" \
        /t REG_DWORD /d 60 /f >/dev/null 2>&1
    touch "$WINEPREFIX/.quorvel-seeded"
    echo "run: seeded the demo prefix $WINEPREFIX: Age of Kings at 42, The Conquerors at 60"
fi

if [ "$headless" = no ]; then
    wine "$build/quorvel.exe"
    exit 0
fi

wine "$build/quorvel.exe" &
shot="$build/$name.png"
for _ in $(seq 100); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Quorvel"/ {print $1; exit}')
    [ -n "$id" ] && break
    sleep 0.1
done
if [ -z "${id:-}" ]; then
    echo "run: the window did not appear" >&2
    exit 1
fi
sleep 1 # let it paint
import -window "$id" "$shot"
echo "run: screenshot of the window: $shot"
wineserver -k
