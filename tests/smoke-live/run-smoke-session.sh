#!/bin/sh
# Runs a program on an X server of its own, inside the D-Bus session that
# dbus-run-session gave this script, with the keyring unlocked and the
# throwaway home filled first.
#   run-smoke-session.sh <home program> "<home arguments>" <program> [arguments...]
# SMOKE_SETTINGS_COPY, when set, receives a copy of the settings file as the
# home left it.
set -eu
home_program="$1"
home_arguments="$2"
shift 2
started=""
cleanup() {
    for pid in $started; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
printf %s "$PW" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# shellcheck disable=SC2086
"$home_program" $home_arguments
if [ -n "${SMOKE_SETTINGS_COPY:-}" ]; then
    cp "$XDG_CONFIG_HOME/halvex/com.halvex.desktop.conf" "$SMOKE_SETTINGS_COPY"
fi
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
display_file="$XDG_RUNTIME_DIR/display"
exec 5>"$display_file"
Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
started="$started $!"
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$display_file")"
status=0
"$@" || status=$?
exit "$status"
