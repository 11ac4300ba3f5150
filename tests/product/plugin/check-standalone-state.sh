#!/usr/bin/env bash
# The Standalone keeps what the user set when it is ended by SIGTERM, SIGHUP or SIGINT (a
# log-out, a `kill`, Ctrl+C in its terminal) as it does on its close button: a band switched
# off with a click is off again after a restart. For each signal: a first run saves the
# starting state, a second run clicks the LOW band's on/off button and is ended by the signal,
# a third run comes up with the saved state and saves the same again.
# Usage: check-standalone-state.sh STANDALONE   (needs an X display with a window manager and
# xdotool and xwd: tools/with-virtual-display.sh, tools/install-deps.sh; exits 77 without a display)
set -euo pipefail

app="$1"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display: tools/with-virtual-display.sh"; exit 77; }
for tool in xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (tools/install-deps.sh installs it)"; exit 1; }
done

home="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
settings="$home/.config/KSN PLX Brellix.settings"
window=""

# Starts the Standalone and waits (bounded) for its window.
start() {
    # Both streams: an assertion printed on either fails the run.
    HOME="$home" "$app" > "$home/output" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 200); do
        window="$(xdotool search --onlyvisible --name '^KSN PLX Brellix$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && return 0
        sleep 0.05
    done
    echo "no window"; exit 1
}

# Ends it by signal $1 and checks that it ended by itself, without a JUCE assertion.
stop_by() {
    kill -"$1" "$pid"
    status=0
    wait "$pid" || status=$?
    pid=""
    if [ "$status" -ne 0 ]; then
        echo "SIG$1: exit status $status"; cat "$home/output"; exit 1
    fi
    if grep -q -i "assert" "$home/output"; then
        echo "SIG$1: JUCE assertion"; cat "$home/output"; exit 1
    fi
}

# The plug-in state JUCE's Standalone keeps in its settings file ("" when none).
saved_state() {
    [ -f "$settings" ] || return 0
    sed -n 's/.*name="filterState" val="\([^"]*\)".*/\1/p' "$settings"
}

window_picture() { xwd -silent -id "$window" | md5sum; }

# Waits (bounded) until the window shows something else than picture $1.
await_change() {
    for _ in $(seq 1 200); do
        [ "$(window_picture)" != "$1" ] && return 0
        sleep 0.05
    done
    echo "the click changed nothing on screen"; exit 1
}

# The window holds the editor below JUCE's title and options bar (57 px) inside a 1 px border;
# the LOW band's on/off button is at (173, 107) 23x15 below the 28 px toolbar at 100 %.
button_x=$((1 + 173 + 11))
button_y=$((57 + 28 + 107 + 7))

for signal in TERM HUP INT; do
    rm -rf "$home/.config"

    start
    stop_by "$signal"
    first="$(saved_state)"
    [ -n "$first" ] || { echo "SIG$signal: no state saved"; exit 1; }

    start
    # The first frames are covered; the picture settles before the click.
    before=""
    for _ in $(seq 1 200); do
        now="$(window_picture)"
        [ "$now" = "$before" ] && break
        before="$now"
        sleep 0.05
    done
    xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
    await_change "$before"
    stop_by "$signal"
    changed="$(saved_state)"
    if [ "$changed" = "$first" ]; then
        echo "SIG$signal: the click's change was not saved"; exit 1
    fi

    start
    stop_by "$signal"
    if [ "$(saved_state)" != "$changed" ]; then
        echo "SIG$signal: the restarted Standalone did not come back with the saved state"; exit 1
    fi
    echo "SIG$signal: state saved and restored"
done
