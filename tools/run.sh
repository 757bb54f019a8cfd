#!/usr/bin/env bash
# Starts Quorvel under Wine. Usage: tools/run.sh BUILD_DIR [WINEPREFIX]
# Without a prefix it uses a demo prefix in the build tree, seeded on first use as if both games
# were installed; with FONTS=none in the environment, a demo prefix of its own without Windows'
# fonts, as Debian's and Ubuntu's Wine make one. Without a display it shows the program on a
# virtual one, saves a screenshot of its window to the build tree, and closes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
headless=no
[ -n "${DISPLAY:-}" ] || headless=yes
if [ -n "${2:-}" ]; then
    echo "run: using the Wine prefix $2 as it is"
    exec tools/winebed.sh "$2" tools/show.sh "$build" no "$headless" quorvel-window
fi
case "${FONTS:-wine}" in
none) exec tools/winebed.sh --own --stock-fonts "$build/demo-prefix-stock-fonts" \
          tools/show.sh "$build" yes "$headless" quorvel-window-stock-fonts ;;
wine) exec tools/winebed.sh --own "$build/demo-prefix" tools/show.sh "$build" yes "$headless" quorvel-window ;;
*) echo "run: FONTS is 'none' (no Windows fonts in the prefix) or unset" >&2; exit 2 ;;
esac
