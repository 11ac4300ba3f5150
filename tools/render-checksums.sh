#!/usr/bin/env bash
# Renders the demo signal through every factory preset in Full, Eco and Live at 44.1 and 96 kHz
# with the render tool (32-bit float output) and prints one SHA-256 per render. A change that only rearranges code
# must leave every line as it was: compare with tools/render-checksums.txt (--check).
# Usage: tools/render-checksums.sh [--check] [BUILD_DIR]   (default build/tests; the render tool
#        must be built there: cmake --build BUILD_DIR --target brellix-render)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
build="${1:-$root/build/tests}"
render="$build/tools/render/brellix-render"
[ -x "$render" ] || { echo "render-checksums: no render tool at $render" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Private HOMEs: no user preset or shared setting of this machine reaches the renders, and
# renders running side by side do not share a settings file.
export HOME="$work/home"
mkdir -p "$HOME"

presets=$("$render" --list | awk '/^Presets/ { on = 1; next } /^$/ { on = 0 } on && $0 !~ /USER[0-9]+$/ { print $1 }')

for rate in 44100 96000; do
    "$render" --demo "$work/demo-$rate.wav" --seconds 3 --rate "$rate" > /dev/null
done

jobs=()
for rate in 44100 96000; do
    for quality in Full Eco Live; do
        for preset in $presets; do
            jobs+=("$rate $quality $preset")
        done
    done
done

render_one() {
    local rate=$1 quality=$2 preset=$3 out
    out="$work/out-$rate-$quality-$preset.wav"
    mkdir -p "$work/home-$rate-$quality-$preset"
    HOME="$work/home-$rate-$quality-$preset" "$render" --preset "$preset" --quality "$quality" --format float \
        "$work/demo-$rate.wav" "$out" > /dev/null
    printf '%s %s %s %s\n' "$rate" "$quality" "$preset" "$(sha256sum < "$out" | cut -d' ' -f1)"
}
export -f render_one
export render work

result="$work/sums.txt"
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 bash -c 'render_one "$@"' _ | sort -k1,1n -k2,2 -k3,3n > "$result"

if [ "$check" = 1 ]; then
    if diff -u "$root/tools/render-checksums.txt" "$result"; then
        echo "render-checksums: all $(wc -l < "$result") renders equal the reference"
    else
        echo "render-checksums: renders differ from tools/render-checksums.txt" >&2
        exit 1
    fi
else
    cat "$result"
fi
