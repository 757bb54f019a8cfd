#!/usr/bin/env bash
# Starts Quorvel under Wine. Usage: tools/run.sh BUILD_DIR [WINEPREFIX]
# Without a prefix it uses a demo prefix in the build tree, seeded on first use as if both games
# were installed. Without a display it shows the program on a virtual one, saves a screenshot of
# its window to the build tree, and closes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
headless=no
[ -n "${DISPLAY:-}" ] || headless=yes
if [ -n "${2:-}" ]; then
    echo "run: using the Wine prefix $2 as it is"
    exec tools/winebed.sh "$2" tools/show.sh "$build" no "$headless"
fi
exec tools/winebed.sh --own "$build/demo-prefix" tools/show.sh "$build" yes "$headless"
