#!/usr/bin/env bash
# Installs what the build needs, builds the test suite and runs it.
# Usage: tools/test.sh [extra ctest arguments]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_TEST_BUILD_DIR:-$root/build/tests}"
jobs="$(nproc)"

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON
cmake --build "$build" --target kestrune_tests -- -j "$jobs"

cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
