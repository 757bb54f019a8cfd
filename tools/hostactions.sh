#!/usr/bin/env bash
# Runs, as X input, the actions that the end-to-end tests ask for under a real window manager
# (see HostAction in tests/e2e/Driver.h): a request file "ACTION XID" in DIR, answered by a file
# "done" there. Runs until killed. Usage: tools/hostactions.sh DIR
set -uo pipefail
dir=$1
while :; do
    if [ -f "$dir/request" ]; then
        read -r action xid <"$dir/request"
        rm -f "$dir/request"
        case "$action" in
        close-box)
            # The manager's close button: the right-most one on its title bar, as tall as the bar.
            x=$(xwininfo -id "$xid" | awk '/Absolute upper-left X/ {print $4}')
            y=$(xwininfo -id "$xid" | awk '/Absolute upper-left Y/ {print $4}')
            w=$(xwininfo -id "$xid" | awk '/Width:/ {print $2}')
            read -r left right top bottom < <(xprop -id "$xid" _NET_FRAME_EXTENTS |
                sed 's/.*= //; s/,//g')
            xdotool mousemove $((x + w + right - top / 2)) $((y - top / 2)) click 1
            ;;
        minimize) xdotool windowminimize --sync "$xid" ;;
        # As a task bar or pager asks for it (_NET_ACTIVE_WINDOW), which also un-minimises.
        activate) wmctrl -i -a "$xid" ;;
        alt+F4) xdotool windowfocus --sync "$xid" key alt+F4 ;;
        *) echo "hostactions: unknown action $action" >&2 ;;
        esac
        touch "$dir/done"
    fi
    sleep 0.05
done
