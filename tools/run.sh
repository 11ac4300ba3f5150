#!/usr/bin/env bash
# The product's main command: installs what building and running need (nothing the tests need,
# nothing that changes the machine's audio set-up), builds the product (the render tool and the
# VST3, LV2 and Standalone bundles), renders a demo signal of our own through three factory
# presets and says where everything is.
# Usage: tools/run.sh [--install]
#   --install also copies the bundles into ~/.vst3 and ~/.lv2.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_BUILD_DIR:-$root/build/release}"
demo="${KESTRUNE_DEMO_DIR:-$build/demo}"
jobs="$(nproc)"
install=0

for arg in "$@"; do
    case "$arg" in
        --install) install=1 ;;
        *) echo "usage: tools/run.sh [--install]" >&2; exit 2 ;;
    esac
done

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF
cmake --build "$build" -- -j "$jobs"

render="$build/tools/render/brellix-render"
artefacts="$build/product/plugin/kestrune_plugin_artefacts/Release"
vst3="$artefacts/VST3/KSN PLX Brellix.vst3"
lv2="$artefacts/LV2/KSN PLX Brellix.lv2"
standalone="$artefacts/Standalone/KSN PLX Brellix"

# The demo: a chord, a noise burst and a sweep, through three presets in the three qualities.
mkdir -p "$demo"
"$render" --demo "$demo/demo-input.wav" --seconds 6
echo
"$render" --preset "E Channel" "$demo/demo-input.wav" "$demo/demo-e-channel-full.wav"
echo
"$render" --preset "German Mastering" --quality Eco "$demo/demo-input.wav" "$demo/demo-german-mastering-eco.wav"
echo
"$render" --preset "2buss Presence" --quality Live --set hpFreqParam=40 \
    "$demo/demo-input.wav" "$demo/demo-2buss-presence-live.wav"

if [ "$install" = 1 ]; then
    mkdir -p "$HOME/.vst3" "$HOME/.lv2"
    rm -rf "$HOME/.vst3/KSN PLX Brellix.vst3" "$HOME/.lv2/KSN PLX Brellix.lv2"
    cp -R "$vst3" "$HOME/.vst3/"
    cp -R "$lv2" "$HOME/.lv2/"
fi

cat <<INFO

== Done
Demo renders (24-bit WAV, aligned with the input):
  $demo/demo-input.wav                     the demo signal
  $demo/demo-e-channel-full.wav            preset "E Channel", quality Full
  $demo/demo-german-mastering-eco.wav      preset "German Mastering", quality Eco
  $demo/demo-2buss-presence-live.wav       preset "2buss Presence", quality Live, high pass at 40 Hz
Render your own files:  $render --help

Plug-in bundles:
  VST3:        $vst3
  LV2:         $lv2   (URI urn:kestrune:ksn-plx-brellix)
  Standalone:  $standalone
INFO

if [ "$install" = 1 ]; then
    echo "Installed into $HOME/.vst3 and $HOME/.lv2."
else
    cat <<INFO
Install them for your user (or run tools/run.sh --install):
  mkdir -p ~/.vst3 ~/.lv2
  cp -R "$vst3" ~/.vst3/
  cp -R "$lv2" ~/.lv2/
INFO
fi
