#!/usr/bin/env bash
# Checks a plug-in in Ardour 7.3's GUI on a virtual display of its own (Xvfb and openbox, the
# "None (Dummy)" backend, xdotool for input), our bundles beside the Debian peers. Run by hand,
# never in CI. Each run makes a private HOME and a fresh session (ACE Noise into the plug-in).
# Usage: tools/ardour-check/gui/gui-check.sh CHECK KIND [BUILD_DIR]
#   CHECK: save   - Ctrl+S, then the window title each half second ("*" first: the session is
#                   dirty); then Ardour is started again on the saved session and watched alike
#          remove - opens the plug-in's editor, rolls, removes the plug-in from the mixer strip
#                   while a probe pings Ardour's main window (_NET_WM_PING) every 10 ms; prints
#                   the longest time a ping went unanswered
#          touch  - one control's lane in Touch (TOUCH_ID), opens the editor, rolls, drags the
#                   knob at KNOB_X, KNOB_Y (relative to the editor window, moved to 700, 450),
#                   stops, saves; prints the points of every lane that has more than two
#          roll     - TOUCH_ID's lanes in Touch, nothing touched: rolls 4 s, stops, saves; prints each
#                   lane's points and the plug-in's values before and after (LV2: its saved state;
#                   VST3: Ardour's controls, which follow the plug-in)
#   KIND:  vst3, lv2 (ours, from BUILD_DIR, default build/tests), zam (ZamEQ2's VST3, Debian
#          zam-plugins), x42 (x42-eq's LV2, Debian x42-plugins)
#   SAVE_LANE=1 with save: the TOUCH_ID control's lane in Touch, as the touch check leaves it.
#   ARDOUR_GDB=1: Ardour runs under gdb, whose stack of every thread at a crash ends its log.
# Keeps its files (logs, screenshots) in the temporary folder it prints.
set -euo pipefail

check="${1:?check: save, remove or touch}"
kind="${2:?kind: vst3, lv2, zam or x42}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${3:-$root/build/tests}"
here="$root/tools/ardour-check/gui"

for tool in ardour ardour7-lua Xvfb openbox xdotool xwd gcc python3; do
    command -v "$tool" >/dev/null || { echo "gui-check: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/brellix-ardour-gui.XXXXXX")"
echo "gui-check: files in $work"
export HOME="$work/home"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$HOME/.config/ardour7"
touch "$HOME/.config/ardour7/.a7"
# The dummy backend listed and chosen, so the engine dialog only needs its Start button.
cp "$here/ardour-config.xml" "$HOME/.config/ardour7/config"

artefacts="$build/product/plugin/kestrune_plugin_artefacts/Release"
case "$kind" in
    # Every control in Touch (an empty name matches all); LOW Gain's knob.
    vst3) type=VST3 id="KSN PLX Brellix" bundle="$artefacts/VST3/KSN PLX Brellix.vst3"
          : "${TOUCH_ID=}" "${KNOB_X:=226}" "${KNOB_Y:=148}" ;;
    # Every control in Touch, the freeWheeling and enabled ports' among them (Ardour names both
    # "hidden" and, as they are not automatic, keeps them Off); LOW Gain's knob.
    lv2)  type=LV2 id="urn:kestrune:ksn-plx-brellix" bundle="$artefacts/LV2/KSN PLX Brellix.lv2"
          : "${TOUCH_ID=}" "${KNOB_X:=226}" "${KNOB_Y:=148}" ;;
    zam)  type=VST3 id="ZamEQ2" bundle=/usr/lib/vst3/ZamEQ2.vst3
          : "${TOUCH_ID=}" "${KNOB_X:=0}" "${KNOB_Y:=0}" ;;
    x42)  type=LV2 id="http://gareus.org/oss/lv2/fil4#stereo" bundle=""
          # Every control in Touch (an empty name matches all); the first band's gain knob.
          : "${TOUCH_ID=}" "${KNOB_X:=222}" "${KNOB_Y:=342}" ;;
    *) echo "gui-check: unknown kind $kind" >&2; exit 2 ;;
esac
case "$kind" in
    vst3) cp -a "$bundle" "$HOME/.vst3/" ;;
    lv2) cp -a "$bundle" "$HOME/.lv2/" ;;
esac
# Headless Ardour finds a VST3 only through its scan cache.
if [ "$type" = VST3 ]; then
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/$(basename "$bundle")" 2>/dev/null ||
        LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$bundle"
fi

gcc -O2 -o "$work/probe-ping" "$here/probe-ping.c" -lX11

xvfb_pid="" wm_pid="" ardour_pid=""
stop_all() {
    # By their own process ids only.
    for p in $ardour_pid $wm_pid $xvfb_pid; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
}
trap stop_all EXIT
exec 9>"$work/display"
Xvfb -noreset -nolisten tcp -screen 0 1600x1000x24 -displayfd 9 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 1

touch_env=()
if [ "$check" = touch ] || [ "$check" = roll ] || [ "${SAVE_LANE:-0}" = 1 ]; then
    touch_env=(TOUCH_ID="$TOUCH_ID")
fi
env SESSION_DIR="$work/session" SESSION_NAME=check PLUG_TYPE="$type" PLUG_ID="$id" "${touch_env[@]}" \
    ardour7-lua "$here/make-session.lua" >"$work/make-session.log" 2>&1
session="$work/session/check.ardour"

main=""
open_session() {
    if [ "${ARDOUR_GDB:-0}" = 1 ]; then
        # The wrapper's own debugger option leaves no way to give gdb its commands.
        env GTK_PATH=/etc/ardour7:/usr/lib/ardour7 LD_LIBRARY_PATH=/usr/lib/ardour7 \
            ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7 \
            gdb -batch -ex "handle SIGPIPE SIG32 SIG33 SIGUSR1 SIGUSR2 nostop noprint pass" -ex run \
            -ex "thread apply all bt" --args "/usr/lib/ardour7/ardour-7.3.0~ds0" "$session" >"$work/ardour-$1.log" 2>&1 &
    else
        ardour "$session" >"$work/ardour-$1.log" 2>&1 &
    fi
    ardour_pid=$!
    main=""
    for _ in $(seq 1 240); do
        sleep 0.5
        local w
        w=$(xdotool search --onlyvisible --name "^Audio/MIDI Setup$" 2>/dev/null | head -n 1 || true)
        if [ -n "$w" ]; then
            eval "$(xdotool getwindowgeometry --shell "$w")"
            xdotool mousemove $((X + WIDTH - 60)) $((Y + HEIGHT - 50)) click 1
            sleep 2
        fi
        main=$(xdotool search --onlyvisible --name " - Ardour$" 2>/dev/null | head -n 1 || true)
        [ -n "$main" ] && return 0
    done
    echo "gui-check: no main window (see $work/ardour-$1.log)" >&2
    exit 1
}
close_session() {
    kill "$ardour_pid" 2>/dev/null || true
    wait "$ardour_pid" 2>/dev/null || true
    ardour_pid=""
}
titles() {
    for i in 1 2 3 4 5 6; do
        sleep 0.5
        echo "$1 +$((i * 5))00 ms: $(xdotool getwindowname "$main")"
    done
}
# The mixer (its tab button), the plug-in's editor by a double-click on the strip's second
# processor, moved to 700, 450.
open_editor() {
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool mousemove 1452 222 click 1
    sleep 2
    xdotool mousemove 456 378 click --repeat 2 --delay 80 1
    sleep 4
    editor=$(xdotool search --onlyvisible --name "^fx: " 2>/dev/null | head -n 1 || true)
    [ -n "$editor" ] || { echo "gui-check: no editor window" >&2; exit 1; }
    xdotool windowmove --sync "$editor" 700 450 2>/dev/null || true
    sleep 1
    xwd -root -silent >"$work/editor.xwd"
}
roll() {
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key space
}

case "$check" in
    save)
        open_session first
        titles opened
        xdotool windowactivate --sync "$main" 2>/dev/null || true
        xdotool key ctrl+s
        titles saved
        close_session
        open_session again
        titles reopened
        ;;
    remove)
        open_session first
        open_editor
        roll
        sleep 2
        "$work/probe-ping" "$main" 6 >"$work/probe.txt" &
        probe=$!
        sleep 1.5
        xdotool windowmove "$editor" 900 550 2>/dev/null || true
        xdotool mousemove 456 378 click 1
        sleep 0.3
        xdotool key Delete
        wait "$probe"
        echo "removal: $(cat "$work/probe.txt")"
        xdotool search --onlyvisible --name "^fx: " >/dev/null 2>&1 && echo "removal: the editor is still open (not removed)"
        ;;
    touch)
        open_session first
        open_editor
        roll
        sleep 2
        xdotool windowactivate --sync "$editor" 2>/dev/null || true
        xdotool mousemove $((700 + KNOB_X)) $((450 + KNOB_Y)) mousedown 1
        for _ in $(seq 1 30); do xdotool mousemove_relative -- 0 -3; sleep 0.03; done
        for _ in $(seq 1 30); do xdotool mousemove_relative -- 0 3; sleep 0.03; done
        xdotool mouseup 1
        sleep 1
        roll
        sleep 1
        xdotool key ctrl+s
        sleep 2
        python3 - "$session" <<'PY'
import sys, xml.etree.ElementTree as ET
for al in ET.parse(sys.argv[1]).getroot().iter("AutomationList"):
    events = al.find("events")
    points = [l for l in (events.text or "").split("\n") if l.strip()] if events is not None else []
    if al.get("state") == "Touch" or len(points) > 2:
        print("lane", al.get("automation-id"), al.get("state"), "points", len(points))
PY
        ;;
    roll)
        cp -a "$work/session" "$work/before-roll"
        open_session first
        roll
        sleep 4
        roll
        sleep 1
        xdotool key ctrl+s
        sleep 3
        for s in before-roll session; do
            echo "== $s"
            python3 "$here/session-values.py" "$work/$s" || true
        done
        ;;
    *) echo "gui-check: unknown check $check" >&2; exit 2 ;;
esac
