#!/usr/bin/env bash
# Installs what the build needs, builds the test suite and runs it; then builds the
# concurrency tests under ThreadSanitizer and runs them there.
# Usage: tools/test.sh [extra ctest arguments]
#   KESTRUNE_TSAN=0 skips the ThreadSanitizer stage (for quick local runs).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_TEST_BUILD_DIR:-$root/build/tests}"
tsan_build="${KESTRUNE_TSAN_BUILD_DIR:-$root/build/tsan}"
jobs="$(nproc)"

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON
cmake --build "$build" --target kestrune_tests -- -j "$jobs"

(cd "$build" && ctest --output-on-failure -j "$jobs" "$@")

if [ "${KESTRUNE_TSAN:-1}" != "0" ]; then
    # Test suites named *ConcurrencyTest run threads against each other; under
    # ThreadSanitizer a race fails them.
    echo "== ThreadSanitizer: concurrency tests"
    cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
        -DKESTRUNE_SANITIZER=thread
    cmake --build "$tsan_build" --target kestrune_tests -- -j "$jobs"
    (cd "$tsan_build" && ctest --output-on-failure -j "$jobs" -R "ConcurrencyTest\.")
fi
