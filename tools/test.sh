#!/usr/bin/env bash
# The whole test suite: installs what the build needs, builds the tests and runs them, those
# that open real windows on a virtual X display of their own; then runs the concurrency tests
# under ThreadSanitizer, the product processor's tests under AddressSanitizer (with
# LeakSanitizer), and last the plug-in bundles in a host of ours (tools/test-bundles.sh, in
# the first stage's build folder, so the wrappers and the host's JUCE are all it adds). The
# first stage leaves the bundle tests out.
# Usage: tools/test.sh [extra ctest arguments]
#   KESTRUNE_DISPLAY=0, KESTRUNE_TSAN=0, KESTRUNE_ASAN=0 and KESTRUNE_BUNDLES=0 skip those
#   stages (for quick local runs); extra ctest arguments apply to the first stage and the
#   virtual display's. KESTRUNE_JOBS sets the parallel jobs (default: every core).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_TEST_BUILD_DIR:-$root/build/tests}"
tsan_build="${KESTRUNE_TSAN_BUILD_DIR:-$root/build/tsan}"
asan_build="${KESTRUNE_ASAN_BUILD_DIR:-$root/build/asan}"
jobs="${KESTRUNE_JOBS:-$(nproc)}"

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
    -DKESTRUNE_BUILD_BUNDLE_TESTS=OFF
cmake --build "$build" --target kestrune_tests -- -j "$jobs"

# Every test but those that open real windows, with no display at all.
(cd "$build" && env -u DISPLAY ctest --output-on-failure -j "$jobs" -LE "^display\$" "$@")

# The engine's and the product processor's tests again on the SSE2 build of the hot loops,
# as a machine without AVX2 runs them (the run above took AVX2 where this CPU has it).
(cd "$build" && env -u DISPLAY KESTRUNE_FORCE_SSE2=1 ctest --output-on-failure -j "$jobs" \
    -L "^(engine_tests|product_processor_tests)\$")

if [ "${KESTRUNE_DISPLAY:-1}" != "0" ]; then
    # Real windows (dialogs, popup menus, hover tips, the clipboard) on a virtual X display
    # that the script starts and stops. Without extra arguments some test must run.
    echo "== Real windows on a virtual display"
    no_tests=()
    [ $# -eq 0 ] && no_tests=(--no-tests=error)
    (cd "$build" && "$root/tools/with-virtual-display.sh" \
        ctest --output-on-failure "${no_tests[@]}" -j "$jobs" -L "^display\$" "$@")
fi

if [ "${KESTRUNE_TSAN:-1}" != "0" ]; then
    # Test suites named *ConcurrencyTest run threads against each other; under
    # ThreadSanitizer a race fails them. kestrune_concurrency_tests builds exactly the
    # binaries that hold such suites; a pattern that matches nothing is an error.
    echo "== ThreadSanitizer: concurrency tests"
    cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
        -DKESTRUNE_SANITIZER=thread
    cmake --build "$tsan_build" --target kestrune_concurrency_tests -- -j "$jobs"
    (cd "$tsan_build" && ctest --output-on-failure --no-tests=error -j "$jobs" -R "ConcurrencyTest\.")
fi

if [ "${KESTRUNE_ASAN:-1}" != "0" ]; then
    # Instances built and destroyed by the hundred: a leak or a use after free fails here.
    # Through ctest, so that each test has its time-out (and its own leak check at exit).
    echo "== AddressSanitizer: product processor"
    cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
        -DKESTRUNE_SANITIZER=address
    cmake --build "$asan_build" --target product_processor_tests -- -j "$jobs"
    (cd "$asan_build" && ctest --output-on-failure --no-tests=error -j "$jobs" -L "^product_processor_tests\$")
fi

if [ "${KESTRUNE_BUNDLES:-1}" != "0" ]; then
    echo "== Plug-in bundles in a host of ours"
    "$root/tools/test-bundles.sh"
fi
