#!/bin/sh
# Runs tests on an X server of their own with a window manager, or with none
# when a third argument says "bare" (the focus goes only where a client sets it).
#   run-x11-session.sh <program> <gtest filter> [bare]
set -eu
home="$(mktemp -d /tmp/tamsel-x11.XXXXXX)"
started=""
cleanup() {
    for pid in $started; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/runtime" "$home/data" "$home/config"
chmod 700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
exec 5>"$home/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
started="$started $!"
for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$home/display")"
if [ "${3:-}" != bare ]; then
    openbox >/dev/null 2>&1 &
    started="$started $!"
    sleep 1
fi
"$1" --gtest_filter="$2"
