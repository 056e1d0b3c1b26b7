#!/usr/bin/env bash
# Runs a command inside a private X server: Xvfb (-noreset, so the root background survives its
# clients), openbox as window manager and tint2 as panel, which give a real work area
# (_NET_WORKAREA) and a real system tray (_NET_SYSTEM_TRAY_S0).
# Usage: with-x11.sh [--no-panel] [--size WxH] command [args...]
set -euo pipefail

panel=1
size=1920x1080
while [[ $# -gt 0 ]]; do
    case "$1" in
        --no-panel) panel=0; shift ;;
        --size) size=$2; shift 2 ;;
        *) break ;;
    esac
done

workdir=$(mktemp -d /tmp/bdx-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

Xvfb -noreset -nolisten tcp -displayfd 3 -screen 0 "${size}x24" 3>"$workdir/display" 2>"$workdir/xvfb.log" &
pids+=($!)
for _ in $(seq 1 200); do
    [[ -s "$workdir/display" ]] && break
    sleep 0.05
done
if [[ ! -s "$workdir/display" ]]; then
    echo "with-x11: Xvfb did not start" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$workdir/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$workdir/config/openbox"
HOME_CONFIG="$workdir/config"
XDG_CONFIG_HOME="$HOME_CONFIG" openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
# Wait for the window manager to own the screen before anything maps windows.
for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
if [[ $panel == 1 ]]; then
    tint2 >"$workdir/tint2.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 200); do
        area=$(xprop -root _NET_WORKAREA 2>/dev/null || true)
        [[ $area == *=* && $area != *"0, 0, ${size/x/, }"* ]] && break
        sleep 0.05
    done
fi

"$@"
