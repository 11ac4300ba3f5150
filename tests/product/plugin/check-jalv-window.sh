#!/usr/bin/env bash
# The LV2 bundle's editor in jalv.gtk3 (Debian's LV2 host: a GTK window that embeds the editor
# through suil): the UI scale is chosen from the editor's context menu with the real pointer
# and keys, 100 -> 150 -> 100 -> 125 %, and each time the host's window must take the editor's
# size (715x223, 1073x335, 715x223, 894x279), without GTK complaining about the sizes the
# editor's window reports. Skipped (77) without an X display.
# Usage: check-jalv-window.sh BUNDLE_DIR URI
set -euo pipefail

bundle="$1"
uri="$2"

if [ -z "${DISPLAY:-}" ]; then
    echo "check-jalv-window: no X display, skipped"
    exit 77
fi

fail() {
    echo "check-jalv-window: $*" >&2
    if [ -s "$work/jalv.log" ]; then
        echo "--- jalv.gtk3's output:" >&2
        cat "$work/jalv.log" >&2
    fi
    exit 1
}

for tool in jalv.gtk3 jackd jack_wait xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "check-jalv-window: $tool is missing (tools/install-deps.sh --tests installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
jackd_pid=""
jalv_pid=""

stop() {
    # By their own process ids only.
    for pid in $jalv_pid $jackd_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT

# The bundle alone on the search path, the plug-in's settings (UI scale 100 %) in a private HOME.
export HOME="$work/home" LV2_PATH="$work/home/.lv2"
mkdir -p "$LV2_PATH" "$HOME/.config/Kestrune"
ln -s "$bundle" "$LV2_PATH/$(basename "$bundle")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Kestrune><ui_scale scale="1.00"/></Kestrune>\n' \
    >"$HOME/.config/Kestrune/KSN PLX Brellix.conf"

# jalv plays through JACK: a server of our own on its dummy driver, named so that parallel runs
# never meet.
export JACK_DEFAULT_SERVER="kestrune-jalv-$$" JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 </dev/null &
jackd_pid=$!
jack_wait --server "$JACK_DEFAULT_SERVER" --wait --timeout 30 >/dev/null 2>&1 ||
    { cat "$work/jackd.log" >&2; fail "the JACK server did not start"; }

jalv.gtk3 --no-menu "$uri" >"$work/jalv.log" 2>&1 </dev/null &
jalv_pid=$!

# Polls a check every 50 ms while jalv runs, for up to 30 s (await) or the given number of
# polls (poll, which returns 1 when they ran out).
poll() {
    local polls="$1" what="$2"
    shift 2
    for _ in $(seq "$polls"); do
        if "$@"; then
            return 0
        fi
        kill -0 "$jalv_pid" 2>/dev/null || fail "jalv.gtk3 ended while waiting for $what"
        sleep 0.05
    done
    return 1
}
await() {
    poll 600 "$@" || fail "no $1 after 30 s"
}

window_size() { xwininfo -id "$1" 2>/dev/null | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }'; }

host=""
find_host() {
    host="$(xdotool search --all --onlyvisible --pid "$jalv_pid" --name '^KSN PLX Brellix$' 2>/dev/null | head -n 1)"
    [ -n "$host" ]
}
await "host window" find_host

# The editor's window is the innermost one in the host's (socket, plug, then the editor's own).
editor=""
find_editor() {
    editor="$(xwininfo -tree -id "$host" 2>/dev/null |
        awk '/^ +0x[0-9a-f]+ / { match ($0, /^ +/); if (RLENGTH > depth) { depth = RLENGTH; id = $1 } } END { print id }')"
    [ -n "$editor" ] && [ "$(window_size "$editor")" = "715x223" ]
}
await "editor window of 715x223" find_editor

menu=""
find_menu() {
    menu="$(xdotool search --all --onlyvisible --pid "$jalv_pid" --name '^menu$' 2>/dev/null | head -n 1)"
    [ -n "$menu" ]
}
both_are() { [ "$(window_size "$editor")" = "$1" ] && [ "$(window_size "$host")" = "$1" ]; }

# The right button pressed on the editor's background (the panel left of the controls at any
# scale) opens the menu; the scale items are the first three, chosen with the arrow keys while
# the button is held (a release soon after the press can close the menu again), then the button
# is released. As a user would, it tries again when no menu came (the editor's first frames keep
# clicks off), the menu closed before its keys arrived, or the size did not come.
press_keys() {
    local downs="$1"
    for _ in $(seq "$downs"); do
        xdotool key --window "$menu" Down 2>/dev/null || return 1
    done
    # The menu closes on it, sometimes before xdotool is done with the window: what counts is
    # the size that follows.
    xdotool key --window "$menu" Return 2>/dev/null || true
}
choose() {
    local name="$1" downs="$2" size="$3" attempt width
    for attempt in 1 2 3 4 5; do
        eval "$(xdotool getwindowgeometry --shell "$editor")"
        width="$(window_size "$editor")"
        width="${width%x*}"
        xdotool mousemove --sync 0 0
        xdotool mousemove --sync $((X + 40 * width / 715)) $((Y + 70 * width / 715)) mousedown 3
        if poll 60 "context menu for $name" find_menu && press_keys "$downs"; then
            xdotool mouseup 3
            poll 200 "size $size at $name" both_are "$size" && break
        else
            xdotool mouseup 3
        fi
        [ "$attempt" -lt 5 ] ||
            fail "at $name the editor's window is $(window_size "$editor") and the host's $(window_size "$host"), expected $size (five tries)"
    done
    echo "$name: editor and host window $size"
}
choose 150% 3 1073x335
choose 100% 1 715x223
choose 125% 2 894x279

if grep -q "natural size must be >= min size" "$work/jalv.log"; then
    fail "GTK found the editor window's preferred size below its smallest"
fi
