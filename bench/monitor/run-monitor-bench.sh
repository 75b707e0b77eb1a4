#!/bin/sh
# Runs the monitor benchmark against the probe's 1280 × 800 window in a
# session of its own (X server, window manager, accessibility bus).
#   bench/monitor/run-monitor-bench.sh [bench build folder]
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build-bench}"
TAMSEL_PROBE_ARGS=--wall TAMSEL_PROBE_TITLE=按钮墙 exec dbus-run-session -- sh "$here/../../tests/desktop/run-atspi-session.sh" \
    "$build/bench-probe/tamsel_bench_desktop_probe" "$build/bench/tamsel_bench_monitor" -
