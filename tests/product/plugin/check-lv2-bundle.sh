#!/usr/bin/env bash
# Checks the LV2 bundle with lilv's tools, as LV2 hosts see it: lv2ls lists its URI and
# lv2info describes it (name, maker without empty addresses, audio and latency ports, the
# factory presets).
# Usage: check-lv2-bundle.sh BUNDLE_DIR URI
set -euo pipefail

bundle="$1"
uri="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Only this bundle on the search path; the plug-in's settings go to a private HOME.
mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
export LV2_PATH="$work/lv2" HOME="$work/home"

fail() { echo "check-lv2-bundle: $*" >&2; exit 1; }

listed="$(lv2ls)"
[ "$listed" = "$uri" ] || fail "lv2ls lists '$listed', expected '$uri'"

info="$(lv2info "$uri")"
expect() { grep -qE "$1" <<<"$info" || fail "lv2info does not show: $1"; }

expect "Name: +KSN PLX Brellix$"
expect "Author: +Kestrune$"
expect "Has latency: +yes"
expect "Symbol: +audio_in_1$"
expect "Symbol: +audio_in_2$"
expect "Symbol: +audio_out_1$"
expect "Symbol: +audio_out_2$"
expect "^[[:space:]]+E Channel$"
expect "^[[:space:]]+LF Tilt$"
# No MIDI: JUCE gives the plug-in one atom port, for its parameters.
if grep -q "midi#MidiEvent" <<<"$info"; then fail "lv2info shows a MIDI port"; fi

# Every product parameter is a patch parameter named by its id under the plug-in's URI.
ttl="$bundle/dsp.ttl"
count="$(grep -c "a lv2:Parameter" "$ttl")"
[ "$count" = 21 ] || fail "dsp.ttl declares $count parameters, expected 21"
grep -q "^plug:hpFreqParam$" "$ttl" || fail "dsp.ttl has no parameter hpFreqParam"
grep -q "^@prefix plug: *<$uri:>" "$ttl" || fail "dsp.ttl's parameters are not under $uri"

# The maker has no homepage or e-mail: none declared, since an empty <> reads as dsp.ttl's own path.
if grep -q "<>" "$ttl"; then fail "dsp.ttl declares an empty URI: $(grep -m1 "<>" "$ttl")"; fi
if grep -qE "Author (Email|Homepage): +file:" <<<"$info"; then fail "lv2info shows a file as the author's address"; fi

# An input control port kept from the user (not on a GUI, or the host's free-wheeling flag) is
# not automatic either: Ardour hides its lane yet lets a script automate it, and its editor then
# aborts opening the session.
hidden="$(awk '
    function judge() { if (input && control && (notOnGui || freeWheeling) && !notAutomatic) print symbol }
    /^\tPort [0-9]+:/ { judge(); input = control = notOnGui = freeWheeling = notAutomatic = 0; symbol = "" }
    /lv2core#InputPort$/ { input = 1 }
    /lv2core#ControlPort$/ { control = 1 }
    /port-props#notOnGUI$/ { notOnGui = 1 }
    /port-props#notAutomatic$/ { notAutomatic = 1 }
    /Designation: +http:\/\/lv2plug.in\/ns\/lv2core#freeWheeling$/ { freeWheeling = 1 }
    /Symbol: / { symbol = $2 }
    END { judge() }' <<<"$info")"
[ -z "$hidden" ] || fail "hidden input ports that a host may automate: $(echo $hidden)"

echo "LV2 bundle $uri: listed, described, 21 parameters, hidden ports not automatic"
