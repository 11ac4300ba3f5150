#!/usr/bin/env bash
# Runs a command on a virtual X display of its own: starts Xvfb on a free display number and
# a window manager on it (bare Xvfb lacks the window-manager atoms JUCE's windows need), runs
# the command with DISPLAY pointing there, then stops both, also when the command fails or the
# script is interrupted. Exits with the command's status.
# The window manager is twm, or openbox with --window-manager openbox: openbox keeps the
# desktop's conventions (frame extents, placement, its own way of framing shaped windows).
# Usage: tools/with-virtual-display.sh [--window-manager twm|openbox] COMMAND [ARGUMENTS...]
#   e.g. tools/with-virtual-display.sh ctest --output-on-failure -L display
set -euo pipefail

usage() {
    echo "usage: tools/with-virtual-display.sh [--window-manager twm|openbox] COMMAND [ARGUMENTS...]" >&2
    exit 2
}

window_manager=twm
if [ "${1:-}" = "--window-manager" ]; then
    [ $# -ge 2 ] || usage
    window_manager="$2"
    shift 2
fi
case "$window_manager" in
    twm | openbox) ;;
    *) usage ;;
esac
[ $# -gt 0 ] || usage

for tool in Xvfb "$window_manager" xlsatoms xwininfo xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "with-virtual-display: $tool is missing (tools/install-deps.sh --tests installs it)" >&2
        exit 1
    fi
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-display.XXXXXX")"
xvfb_pid=""
wm_pid=""

stop_display() {
    # By their own process ids only: other displays on this machine are not ours.
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap stop_display EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Polls a check every 50 ms for up to 30 s while the process it waits on is alive.
await() {
    local pid="$1" what="$2"
    shift 2
    for _ in $(seq 600); do
        if "$@"; then
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "with-virtual-display: $what ended before it was ready:" >&2
            cat "$scratch"/*.log >&2 || true
            exit 1
        fi
        sleep 0.05
    done
    echo "with-virtual-display: $what not ready after 30 s" >&2
    exit 1
}

# Xvfb picks a free display number itself and writes it once it accepts connections.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
await "$xvfb_pid" "Xvfb" test -s "$scratch/display"
export DISPLAY=":$(tr -d '[:space:]' <"$scratch/display")"

has_atom() {
    xlsatoms -name "$1" 2>/dev/null | grep -q "$1"
}
# twm interns the atoms first, then loads its fonts and makes its own windows under the root:
# with those windows there, it is up (a twm that failed has none).
twm_ready() {
    has_atom WM_STATE && has_atom WM_PROTOCOLS &&
        xwininfo -root -children 2>/dev/null | grep -Eq '^ *[1-9][0-9]* child'
}
# openbox names its own check window on the root once it manages the screen.
openbox_ready() {
    has_atom WM_STATE && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

if [ "$window_manager" = twm ]; then
    # Only the X server's built-in font: twm's default fonts need font packages, and without
    # them it ends right after starting. Its own configuration, whatever the user's ~/.twmrc.
    # RandomPlacement: a window mapped before its position hint reaches twm would otherwise be
    # placed by hand, twm holding the whole server until a click that never comes.
    cat >"$scratch/twmrc" <<'TWMRC'
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RandomPlacement
TWMRC
    twm -f "$scratch/twmrc" >"$scratch/wm.log" 2>&1 </dev/null &
    wm_pid=$!
    await "$wm_pid" "twm" twm_ready
else
    # Debian's own configuration (/etc/xdg/openbox), whatever the user's: an empty folder
    # stands for the user's configuration folder.
    mkdir "$scratch/config"
    XDG_CONFIG_HOME="$scratch/config" openbox >"$scratch/wm.log" 2>&1 </dev/null &
    wm_pid=$!
    await "$wm_pid" "openbox" openbox_ready
fi

status=0
"$@" || status=$?
exit "$status"
