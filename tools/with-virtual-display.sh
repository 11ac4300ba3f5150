#!/usr/bin/env bash
# Runs a command on a virtual X display of its own: starts Xvfb on a free display number and
# the twm window manager on it (bare Xvfb lacks the window-manager atoms JUCE's windows need),
# runs the command with DISPLAY pointing there, then stops both, also when the command fails
# or the script is interrupted. Exits with the command's status.
# Usage: tools/with-virtual-display.sh COMMAND [ARGUMENTS...]
#   e.g. tools/with-virtual-display.sh ctest --output-on-failure -L display
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: tools/with-virtual-display.sh COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

for tool in Xvfb twm xlsatoms xwininfo; do
    if ! command -v "$tool" >/dev/null; then
        echo "with-virtual-display: $tool is missing (tools/install-deps.sh installs it)" >&2
        exit 1
    fi
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-display.XXXXXX")"
xvfb_pid=""
twm_pid=""

stop_display() {
    # By their own process ids only: other displays on this machine are not ours.
    if [ -n "$twm_pid" ]; then
        kill "$twm_pid" 2>/dev/null || true
        wait "$twm_pid" 2>/dev/null || true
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
wm_ready() {
    has_atom WM_STATE && has_atom WM_PROTOCOLS &&
        xwininfo -root -children 2>/dev/null | grep -Eq '^ *[1-9][0-9]* child'
}

# Only the X server's built-in font: twm's default fonts need font packages, and without
# them it ends right after starting. Its own configuration, whatever the user's ~/.twmrc.
cat >"$scratch/twmrc" <<'TWMRC'
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
TWMRC
twm -f "$scratch/twmrc" >"$scratch/twm.log" 2>&1 </dev/null &
twm_pid=$!
await "$twm_pid" "twm" wm_ready

status=0
"$@" || status=$?
exit "$status"
