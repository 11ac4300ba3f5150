#!/usr/bin/env bash
# Checks the VST3 and LV2 bundles in Ardour 7.3 headless (ardour7-lua, its dummy backend): the
# plug-in on a track, the factory preset "E Channel", then Quality Live from the host. Checks
# that Ardour's latency is 0 after Live, that the export equals brellix-render's Live render of
# "E Channel" of the same input, and that the host reads the plug-in's values after load (its
# defaults), after the preset (both formats alike, the preset's values) and after Live (the
# host's write stands). Run by hand, never in CI; it installs Ardour with apt-get if missing.
# Usage: tools/ardour-check/check-in-ardour.sh [BUILD_DIR]   (default: build/tests)
#   Builds the bundles and the render tool there first (targets kestrune_plugin_VST3,
#   kestrune_plugin_LV2, kestrune_render; KESTRUNE_JOBS sets the parallel jobs).
#   Keeps its files in a temporary folder (printed) when a check fails or Ardour crashed; removes
#   it otherwise. A crash of Ardour's after the session ended is reported (a line "ARDOUR ...")
#   without failing: Ardour's own, in its export teardown (seen with its own ACE EQ too).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build/tests}" && pwd)"
jobs="${KESTRUNE_JOBS:-$(nproc)}"

if ! command -v ardour7-lua >/dev/null; then
    apt-get update && apt-get install -y ardour
fi
for tool in ardour7-lua python3; do
    command -v "$tool" >/dev/null || { echo "check-in-ardour: $tool is missing" >&2; exit 1; }
done

cmake --build "$build" --target kestrune_plugin_VST3 kestrune_plugin_LV2 kestrune_render -- -j "$jobs"
artefacts="$build/product/plugin/kestrune_plugin_artefacts/Release"
render="$build/tools/render/brellix-render"

work="$(mktemp -d "${TMPDIR:-/tmp}/brellix-ardour.XXXXXX")"
# A private HOME: the bundles where Ardour looks for them, Ardour's settings and caches, the
# plug-in's settings; nothing of the user's is read or changed.
export HOME="$work/home"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$HOME/.config/ardour7/export"
# With their build times: Ardour takes a VST3 cache entry as stale when it is not newer than the
# module, and its scanner stamps the entry in whole seconds.
cp -a "$artefacts/LV2/KSN PLX Brellix.lv2" "$HOME/.lv2/"
cp -a "$artefacts/VST3/KSN PLX Brellix.vst3" "$HOME/.vst3/"

# Ardour lists its dummy backend only when told to.
cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
# Exports as 32-bit float WAV at the session's rate (Ardour's own "BWAV 32float Export" format),
# no normalising, no dither.
preset_uuid="6b7e3c1a-2f4d-4e8a-9c51-0d2b7f3e8a64"
cat >"$HOME/.config/ardour7/export/brellix-float.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_uuid" name="Brellix float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

# Headless Ardour reads VST3 plug-ins from its scan cache only, and without a cache entry a VST3
# insert fails; its own scanner writes that entry, as the GUI's plug-in scan would.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/KSN PLX Brellix.vst3"

"$render" --list >"$work/list.txt"
for format in LV2 VST3; do
    mkdir -p "$work/$format"
    echo "== $format in Ardour 7.3 headless"
    # Its exit status goes to compare.py, which reports a crash (a signal, glibc's heap checks).
    lua_status=0
    BRELLIX_FORMAT="$format" BRELLIX_WORK="$work/$format" BRELLIX_EXPORT_PRESET="$preset_uuid" \
        ardour7-lua "$root/tools/ardour-check/check.lua" >"$work/$format/ardour.log" 2>&1 || lua_status=$?
    echo "$lua_status" >"$work/$format/exit-status"
    if [ -f "$work/$format/dry.wav" ]; then
        python3 "$root/tools/ardour-check/compare.py" --pad "$work/$format/dry.wav" "$work/$format/padded.wav"
        "$render" --preset "E Channel" --quality Live --format float \
            "$work/$format/padded.wav" "$work/$format/reference.wav" >/dev/null
    fi
done

status=0
python3 "$root/tools/ardour-check/compare.py" "$work" "$HOME/.lv2/KSN PLX Brellix.lv2/dsp.ttl" || status=$?
# Kept after a crash of Ardour's, too (its output holds glibc's message).
if [ "$status" -eq 0 ] && [ "$(cat "$work"/*/exit-status)" = "$(printf '0\n0')" ]; then
    rm -rf "$work"
else
    echo "check-in-ardour: files kept in $work" >&2
fi
exit "$status"
