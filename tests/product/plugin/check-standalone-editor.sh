#!/usr/bin/env bash
# The Standalone opens the editor in a real window at each UI scale (the window holds the
# editor's 715x223, 894x279 or 1073x335 under JUCE's own title and options bar) and closes on
# SIGTERM without a JUCE assertion, RUNS times in a row at each scale.
# Usage: check-standalone-editor.sh STANDALONE [RUNS]   (needs an X display with a window
# manager, xdotool and xwininfo: tools/with-virtual-display.sh, tools/install-deps.sh --tests; exits 77,
# a skip, without a display)
set -euo pipefail

app="$1"
runs="${2:-50}"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display: tools/with-virtual-display.sh"; exit 77; }
for tool in xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (tools/install-deps.sh --tests installs it)"; exit 1; }
done

home="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
conf="$home/.config/Kestrune/KSN PLX Brellix.conf"
mkdir -p "$(dirname "$conf")"

# The size of the Standalone's window (process $pid) once it is mapped at the width wanted
# ($1); JUCE maps it small first and then sizes it to the editor (bounded wait). Found by its
# process id (JUCE sets _NET_WM_PID), not by its name alone, which the window of the run before
# (listed for a moment after it ended) or of another Standalone on the display also has.
window_size() {
    size=""
    for _ in $(seq 1 200); do
        window="$(xdotool search --all --onlyvisible --pid "$pid" --name '^KSN PLX Brellix$' 2>/dev/null | head -n 1 || true)"
        if [ -n "$window" ]; then
            size="$(xwininfo -id "$window" 2>/dev/null |
                awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { if (w) print w "x" h }' || true)"
            [ "${size%x*}" = "$1" ] && break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "$size"
    [ -n "$size" ]
}

for scale in 1.0 1.25 1.5; do
    case "$scale" in
        1.25) width=894; height=279 ;;
        1.5) width=1073; height=335 ;;
        *) width=715; height=223 ;;
    esac
    for run in $(seq 1 "$runs"); do
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<Kestrune><ui_scale scale="%s"/></Kestrune>\n' "$scale" > "$conf"
        # Both streams: an assertion printed on either fails the run.
        HOME="$home" "$app" > "$home/output" 2>&1 &
        pid=$!
        if ! size="$(window_size $((width + 2)))"; then
            echo "scale $scale, run $run: no window"; exit 1
        fi
        kill -TERM "$pid"
        status=0
        wait "$pid" || status=$?
        pid=""
        if [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
            echo "scale $scale, run $run: exit status $status"; cat "$home/output"; exit 1
        fi
        if grep -q -i "assert" "$home/output"; then
            echo "scale $scale, run $run: JUCE assertion"; cat "$home/output"; exit 1
        fi
        # JUCE's window adds a 1 px border each side and 58 px of title and options bar.
        w="${size%x*}"; h="${size#*x}"
        if [ "$w" -ne $((width + 2)) ] || [ "$h" -ne $((height + 58)) ]; then
            echo "scale $scale, run $run: window $size for an editor of ${width}x$height"; exit 1
        fi
    done
    echo "scale $scale: $runs runs, window $size"
done
