#!/usr/bin/env bash
# Builds the plug-in bundles (VST3, LV2) and tests them as hosts see them: a VST3 and LV2
# host of ours (JUCE's hosting code, a second JUCE build) loads both, and lilv's lv2ls and
# lv2info check the LV2 bundle; the Standalone is started as a user starts it. The last
# stage of tools/test.sh; on its own for working on the bundles.
# Usage: tools/test-bundles.sh [extra ctest arguments]
#   KESTRUNE_JOBS sets the parallel jobs (default: every core).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The test suite's build folder: JUCE and our libraries are built there already with the
# same flags, so only the wrappers and the host's JUCE are new.
build="${KESTRUNE_BUNDLE_TEST_BUILD_DIR:-${KESTRUNE_TEST_BUILD_DIR:-$root/build/tests}}"
jobs="${KESTRUNE_JOBS:-$(nproc)}"

"$root/tools/install-deps.sh" --tests

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
    -DKESTRUNE_BUILD_BUNDLE_TESTS=ON
cmake --build "$build" --target bundle_host_tests bundle_window_tests standalone_tests \
    standalone_openbox_tests bundle_x_error_tests -- -j "$jobs"

# On a virtual display: the host opens the plug-in's editor in a real window.
(cd "$build" && "$root/tools/with-virtual-display.sh" ctest --output-on-failure -j "$jobs" -L "^bundles\$" "$@")
# The Standalone's message boxes under openbox, which frames shaped windows as desktops do; and
# the bundles in a host that any X error of theirs would end, openbox framing its windows.
(cd "$build" && "$root/tools/with-virtual-display.sh" --window-manager openbox \
    ctest --output-on-failure -j "$jobs" -L "^bundles_openbox\$" "$@")
