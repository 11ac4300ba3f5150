#!/usr/bin/env bash
# The Standalone keeps what the user set when it is ended by SIGTERM, SIGHUP or SIGINT (a
# log-out, a `kill`, Ctrl+C in its terminal) as it does on its close button: a band switched
# off with a click is off again after a restart. For each signal: a first run saves the
# starting state, a second run clicks the LOW band's on/off button and is ended by the signal,
# a third run comes up with the saved state and saves the same again.
# Usage: check-standalone-state.sh STANDALONE   (needs an X display with a window manager,
# xdotool, xwd and perl: tools/with-virtual-display.sh, tools/install-deps.sh --tests; exits 77 without
# a display)
set -euo pipefail

app="$1"
[ -n "${DISPLAY:-}" ] || { echo "needs an X display: tools/with-virtual-display.sh"; exit 77; }
for tool in xdotool xwd perl; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (tools/install-deps.sh --tests installs it)"; exit 1; }
done

home="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
settings="$home/.config/KSN PLX Brellix.settings"
window=""
picture=""
size=""
brightest=""

# Starts the Standalone and waits (bounded) for its own window, mapped: found by its process id
# (JUCE sets _NET_WM_PID), never by its name alone, which a window of the Standalone before it
# (still listed for a moment after it ended) or of another one on the display also has.
start() {
    # Both streams: an assertion printed on either fails the run.
    HOME="$home" "$app" > "$home/output" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 200); do
        window="$(xdotool search --all --onlyvisible --pid "$pid" --name '^KSN PLX Brellix$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && return 0
        running
        sleep 0.05
    done
    echo "no window"; exit 1
}

running() {
    kill -0 "$pid" 2>/dev/null || { echo "the Standalone ended by itself"; cat "$home/output"; exit 1; }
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

# Looks at the window: $picture (a checksum of its pixels), $size and $brightest (the brightest
# colour channel, 0 to 255, in the editor's area: the editor's curtain, black over its first
# frames and half black at the third, keeps every channel at 127 or below, and clicks off the
# editor). False while the window cannot be read (not viewable, or gone).
look() {
    xwd -silent -id "$window" > "$home/picture.xwd" 2>/dev/null || return 1
    picture="$(md5sum < "$home/picture.xwd")"
    # xwd's dump: a big-endian header, a colour map of 12 bytes per entry, then the rows.
    read -r size brightest < <(perl -e '
        local $/; my $d = <STDIN>; exit 1 if length ($d) < 100;
        my @h = unpack "N25", $d;
        my ($w, $ht, $order, $bits, $line) = @h[4, 5, 7, 11, 12];
        exit 1 unless $bits == 32;
        my ($x0, $y0, $x1, $y1) = @ARGV;
        my @shifts = map { my ($m, $s) = ($_, 0); while ($m && !($m & 1)) { $m >>= 1; ++$s } [$_, $s] } @h[14 .. 16];
        my ($top, $max) = ($h[0] + 12 * $h[19], 0);
        for my $y ($y0 .. ($y1 < $ht ? $y1 : $ht) - 1) {
            my @row = unpack (($order ? "N" : "V") . "*", substr ($d, $top + $y * $line, 4 * $w));
            for my $p (@row[$x0 .. ($x1 < $w ? $x1 : $w) - 1]) {
                for (@shifts) { my $c = ($p & $_->[0]) >> $_->[1]; $max = $c if $c > $max }
            }
        }
        print "${w}x$ht $max\n";' "$editor_left" "$editor_top" $((editor_left + editor_width)) $((editor_top + editor_height)) \
        < "$home/picture.xwd") || return 1
}

# Waits (bounded) until the window shows something else than picture $1.
await_change() {
    for _ in $(seq 1 200); do
        look && [ "$picture" != "$1" ] && return 0
        running
        sleep 0.05
    done
    echo "the click changed nothing on screen"; exit 1
}

# Waits (bounded) until the window has the editor's size, the editor is past its curtain, and
# the picture stays the same between two looks; leaves it in $picture.
await_editor() {
    local before=""
    for _ in $(seq 1 200); do
        if look && [ "$size" = "$((editor_width + 2))x$((editor_top + editor_height + 1))" ] && [ "$brightest" -gt 127 ]; then
            [ "$picture" = "$before" ] && return 0
            before="$picture"
        else
            before=""
        fi
        running
        sleep 0.05
    done
    echo "the editor did not show: window $size, brightest channel in the editor ${brightest:-none}"; exit 1
}

# The window holds the editor (715x223 at 100 %) below JUCE's title and options bar (57 px)
# inside a 1 px border; the LOW band's on/off button is at (173, 107) 23x15 below the 28 px
# toolbar.
editor_left=1
editor_top=57
editor_width=715
editor_height=223
button_x=$((editor_left + 173 + 11))
button_y=$((editor_top + 28 + 107 + 7))

for signal in TERM HUP INT; do
    rm -rf "$home/.config"

    start
    stop_by "$signal"
    first="$(saved_state)"
    [ -n "$first" ] || { echo "SIG$signal: no state saved"; exit 1; }

    start
    await_editor
    xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
    await_change "$picture"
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
