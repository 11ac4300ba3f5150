#!/usr/bin/env bash
# The whole test suite: installs what the build and the tests need (tools/install-deps.sh
# --tests; nothing that changes the machine's audio set-up), builds the tests and runs them, those
# that open real windows on a virtual X display of their own; and last, side by side, the plug-in
# bundles in a host of ours (tools/test-bundles.sh, in the first stage's build folder, so the
# wrappers and the host's JUCE are all it adds) and the sanitizer stages one after the other: the
# concurrency tests under ThreadSanitizer, then the product processor's tests under
# AddressSanitizer (with LeakSanitizer). The first stage leaves the bundle tests out.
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

# Each stage's wall and CPU seconds (CPU: every process it ran, compilers included), printed
# as the stage ends and all together when the script ends, so that a slower build shows in
# every CI log.
stage_lines=()
side_pid=""
stage_name=""
times_file=$(mktemp)
read_cpu_seconds() {
    # Sets cpu_seconds to the user and system time of every child process waited for so far:
    # bash's `times`, run in this shell itself (in a pipe or $(...) it would see a subshell's
    # children only).
    times > "$times_file"
    cpu_seconds=$(tail -n 1 "$times_file" |
        awk '{ s = 0; for (i = 1; i <= NF; ++i) { split ($i, t, "m"); s += t[1] * 60 + t[2] } printf "%.1f", s }')
}
begin_stage() {
    end_stage
    stage_name="$1"
    stage_wall0=$(date +%s.%N)
    read_cpu_seconds
    stage_cpu0=$cpu_seconds
    echo "== $stage_name"
}
end_stage() {
    [ -n "$stage_name" ] || return 0
    local line
    read_cpu_seconds
    line=$(awk -v n="$stage_name" -v w0="$stage_wall0" -v w1="$(date +%s.%N)" -v c0="$stage_cpu0" -v c1="$cpu_seconds" \
        'BEGIN { printf "%-45s %7.0f s wall %8.0f s CPU", n, w1 - w0, c1 - c0 }')
    echo "== $line"
    stage_lines+=("$line")
    stage_name=""
}
kill_tree() {
    local child
    for child in $(pgrep -P "$1" || true); do
        kill_tree "$child"
    done
    kill "$1" 2>/dev/null || true
}
report_stages() {
    local status=$?
    end_stage
    # A stage left running beside a failed one ends with the script, with what it started.
    [ -z "$side_pid" ] || kill_tree "$side_pid"
    echo "== Time per stage ($(nproc) cores, $jobs jobs):"
    printf '   %s\n' "${stage_lines[@]}"
    read_cpu_seconds
    awk -v w="$SECONDS" -v c="$cpu_seconds" 'BEGIN { printf "   %-45s %7.0f s wall %8.0f s CPU\n", "whole command", w, c }'
    rm -f "$times_file"
    exit $status
}
trap report_stages EXIT

begin_stage "Set-up"
"$root/tools/install-deps.sh" --tests

begin_stage "Build of the tests"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
    -DKESTRUNE_BUILD_BUNDLE_TESTS=OFF
cmake --build "$build" --target kestrune_tests -- -j "$jobs"

begin_stage "Tests without a display"

# Every test but those that open real windows, with no display at all.
(cd "$build" && env -u DISPLAY ctest --output-on-failure -j "$jobs" -LE "^display(_openbox)?\$" "$@")

begin_stage "Engine and processor tests on SSE2"
# The engine's and the product processor's tests again on the SSE2 build of the hot loops,
# as a machine without AVX2 runs them (the run above took AVX2 where this CPU has it).
(cd "$build" && env -u DISPLAY KESTRUNE_FORCE_SSE2=1 ctest --output-on-failure -j "$jobs" \
    -L "^(engine_tests|product_processor_tests)\$")

if [ "${KESTRUNE_DISPLAY:-1}" != "0" ]; then
    # Real windows (dialogs, popup menus, hover tips, the clipboard) on a virtual X display
    # that the script starts and stops. Without extra arguments some test must run.
    begin_stage "Real windows on a virtual display"
    no_tests=()
    [ $# -eq 0 ] && no_tests=(--no-tests=error)
    (cd "$build" && "$root/tools/with-virtual-display.sh" \
        ctest --output-on-failure "${no_tests[@]}" -j "$jobs" -L "^display\$" "$@")
    # The few that depend on how the window manager stacks windows, again under openbox.
    (cd "$build" && "$root/tools/with-virtual-display.sh" --window-manager openbox \
        ctest --output-on-failure "${no_tests[@]}" -j "$jobs" -L "^display_openbox\$" "$@")
fi

# The sanitizer builds draw the art with the generator built above (it is never sanitized, so
# the images are the same bytes), instead of building JUCE's graphics once more for it.
artgen="$build/tools/artgen/kestrune_artgen"

tsan_stage() {
    # Test suites named *ConcurrencyTest run threads against each other; under
    # ThreadSanitizer a race fails them. kestrune_concurrency_tests builds exactly the
    # binaries that hold such suites, each from the sources those suites need; a pattern that
    # matches nothing is an error.
    cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
        -DKESTRUNE_SANITIZER=thread -DKESTRUNE_ARTGEN_EXECUTABLE="$artgen" -DKESTRUNE_TEST_SOURCES=concurrency
    cmake --build "$tsan_build" --target kestrune_concurrency_tests -- -j "$jobs"
    (cd "$tsan_build" && ctest --output-on-failure --no-tests=error -j "$jobs" -R "ConcurrencyTest\.")
}

asan_stage() {
    # Instances built and destroyed by the hundred: a leak or a use after free fails here.
    # Through ctest, so that each test has its time-out (and its own leak check at exit).
    cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=ON \
        -DKESTRUNE_SANITIZER=address -DKESTRUNE_ARTGEN_EXECUTABLE="$artgen"
    cmake --build "$asan_build" --target product_processor_tests -- -j "$jobs"
    (cd "$asan_build" && ctest --output-on-failure --no-tests=error -j "$jobs" -L "^product_processor_tests\$")
}

sanitizer_stages() {
    if [ "${KESTRUNE_TSAN:-1}" != "0" ]; then
        echo "== ThreadSanitizer: concurrency tests"
        tsan_stage
    fi
    if [ "${KESTRUNE_ASAN:-1}" != "0" ]; then
        echo "== AddressSanitizer: product processor"
        asan_stage
    fi
}

asan_name="Sanitizers: ThreadSanitizer, then AddressSanitizer"
sanitizers=0
{ [ "${KESTRUNE_TSAN:-1}" != "0" ] || [ "${KESTRUNE_ASAN:-1}" != "0" ]; } && sanitizers=1

if [ "$sanitizers" = 1 ] && [ "${KESTRUNE_BUNDLES:-1}" != "0" ]; then
    # The sanitizer stages are mostly compiling, the bundle stage mostly waits for its serial
    # tests (sound servers stopped and watched, a device played for minutes, editors opened by
    # the hundred): side by side they take a few cores' time less, and the bundle tests hold
    # under load. The sanitizer stages' output is printed once both sides have ended.
    asan_log=$(mktemp)
    (
        wall0=$(date +%s.%N)
        set +e
        (
            set -e
            sanitizer_stages
        )
        status=$?
        times > "$asan_log.times"
        echo "$wall0 $(date +%s.%N) $status" > "$asan_log.end"
        exit $status
    ) > "$asan_log" 2>&1 &
    side_pid=$!

    begin_stage "Plug-in bundles in a host of ours"
    echo "   (beside it, the stage \"$asan_name\", whose output follows this one's)"
    "$root/tools/test-bundles.sh"
    bundles_end=$(date +%s.%N)

    # Both stages' processes waited for, each stage's CPU seconds are its own.
    asan_status=0
    wait "$side_pid" || asan_status=$?
    side_pid=""
    read_cpu_seconds
    read -r wall0 wall1 _ < "$asan_log.end" || true
    asan_cpu=$(tail -n 1 "$asan_log.times" |
        awk '{ s = 0; for (i = 1; i <= NF; ++i) { split ($i, t, "m"); s += t[1] * 60 + t[2] } printf "%.1f", s }')
    for stage in bundles asan; do
        if [ "$stage" = bundles ]; then
            line=$(awk -v n="$stage_name" -v w0="$stage_wall0" -v w1="$bundles_end" \
                -v c="$(awk -v a="$cpu_seconds" -v b="$stage_cpu0" -v s="$asan_cpu" 'BEGIN { print a - b - s }')" \
                'BEGIN { printf "%-45s %7.0f s wall %8.0f s CPU", n, w1 - w0, c }')
        else
            echo "== $asan_name (run beside the bundles)"
            cat "$asan_log"
            line=$(awk -v n="$asan_name" -v w0="${wall0:-0}" -v w1="${wall1:-0}" -v c="$asan_cpu" \
                'BEGIN { printf "%-45s %7.0f s wall %8.0f s CPU", n, w1 - w0, c }')
        fi
        echo "== $line"
        stage_lines+=("$line")
    done
    stage_name=""
    rm -f "$asan_log" "$asan_log.times" "$asan_log.end"
    [ "$asan_status" -eq 0 ] || exit "$asan_status"
elif [ "$sanitizers" = 1 ]; then
    begin_stage "$asan_name"
    sanitizer_stages
elif [ "${KESTRUNE_BUNDLES:-1}" != "0" ]; then
    begin_stage "Plug-in bundles in a host of ours"
    "$root/tools/test-bundles.sh"
fi
