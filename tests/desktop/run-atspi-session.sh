#!/bin/sh
# Runs the live desktop tests in a session of their own: an X server, a
# window manager, the accessibility bus, the probe window and the widget
# factory. Called inside dbus-run-session.
#   run-atspi-session.sh <probe> <program> <gtest filter, or - to pass none>
# TAMSEL_PROBE_ARGS are the probe's arguments, TAMSEL_PROBE_TITLE the title
# of the window waited for.
set -eu
probe="$1"
tests="$2"
filter="$3"

home="$(mktemp -d /tmp/tamsel-atspi.XXXXXX)"
cleanup() {
    for pid in ${started:-}; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
started=""
mkdir -p "$home/runtime" "$home/data/applications" "$home/config"
chmod 700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_DATA_DIRS="$home/data:/usr/share"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

exec 5>"$home/display"
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
started="$started $!"
for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$home/display")"

openbox >/dev/null 2>&1 &
started="$started $!"
# The window manager is up once it announces what it supports; on a busy
# machine that comes well after it starts, and the tests activate windows.
if command -v xprop >/dev/null; then
    for _ in $(seq 150); do
        xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW && break
        sleep 0.1
    done
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
started="$started $!"
for _ in $(seq 100); do
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    sleep 0.1
done
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null

cat >"$home/data/applications/org.tamsel.DesktopProbe.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=探针
Exec=$probe
StartupWMClass=tamsel_desktop_probe
ENTRY
export TAMSEL_PROBE_LOG="$home/probe.log"
export TAMSEL_PROBE_PATH="$probe"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$probe" ${TAMSEL_PROBE_ARGS:-} >/dev/null 2>&1 &
started="$started $!"
if command -v gtk3-widget-factory >/dev/null; then
    GTK_A11Y=atspi NO_AT_BRIDGE=0 gtk3-widget-factory >/dev/null 2>&1 &
    started="$started $!"
fi
xdotool search --sync --name "${TAMSEL_PROBE_TITLE:-探针主窗口}" >/dev/null
# On a busy machine the second application maps its window well after the probe.
if command -v gtk3-widget-factory >/dev/null; then
    timeout 30 xdotool search --sync --onlyvisible --class gtk3-widget-factory >/dev/null || true
fi
sleep 1

if [ "$filter" = "-" ]; then
    TAMSEL_ATSPI_LIVE=1 QT_QPA_PLATFORM=offscreen "$tests"
else
    TAMSEL_ATSPI_LIVE=1 QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter="$filter"
fi
