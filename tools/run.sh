#!/usr/bin/env bash
# Installs what the build needs, builds the product and runs its main job.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_BUILD_DIR:-$root/build/release}"
jobs="$(nproc)"

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF
cmake --build "$build" -- -j "$jobs"

echo "Built the framework libraries in $build."
echo "The render tool and the plug-in bundles are not part of the product yet."
