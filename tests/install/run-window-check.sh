#!/bin/sh
# Starts a program on the session's X server, waits for its window of class
# Tamsel, prints the window's id and class, and saves a picture of the
# screen once the window has drawn; the program is ended on the way out.
#   run-window-check.sh <picture.png> <program> [arguments...]
set -eu
picture="$1"
shift
"$@" &
app=$!
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true' EXIT
window=$(timeout 150 xdotool search --sync --onlyvisible --class '^Tamsel$' | head -n 1 || true)
if [ -z "$window" ]; then
    echo "no window"
    exit 1
fi
echo "window $window"
xprop -id "$window" WM_CLASS
# Drawn: more than a handful of colours on the screen (bounded at a minute).
for _ in $(seq 60); do
    import -window root "$picture"
    colours=$(convert "$picture" -format %k info: 2>/dev/null || echo 0)
    [ "$colours" -ge 16 ] && break
    sleep 1
done
