#!/usr/bin/env bash
# Builds a benchmark and runs it: the engine's (engine_bench, the default), the product
# processor's processBlock (processor_bench), the product editor's (editor_bench, headless) or
# what idle instances and editors at rest cost (idle_bench, on a virtual display of its own), what
# open editors take of the message thread while a host automates every parameter (share_bench,
# on a virtual display of its own) or what the XML reader costs in its densest shapes (xml_bench).
# KESTRUNE_BENCH_CORE=N runs it on core N alone (taskset; a list such as 1-7 works too); the
# build itself uses every core.
# Usage: [KESTRUNE_BENCH_CORE=N] tools/bench.sh [engine|processor|editor|idle|share|xml] [extra Google Benchmark arguments]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_BENCH_BUILD_DIR:-$root/build/bench}"

target=engine_bench
case "${1:-}" in
    engine) shift ;;
    processor) target=processor_bench; shift ;;
    editor) target=editor_bench; shift ;;
    idle) target=idle_bench; shift ;;
    share) target=share_bench; shift ;;
    xml) target=xml_bench; shift ;;
esac

"$root/tools/install-deps.sh" --tests

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCH=ON
cmake --build "$build" --target "$target" -- -j "$(nproc)"

run=("$build/bench/$target" "$@")
if [[ -n "${KESTRUNE_BENCH_CORE:-}" ]]; then
    run=(taskset -c "$KESTRUNE_BENCH_CORE" "${run[@]}")
fi
# The editors there open real windows; the display's server and window manager are not pinned.
if [[ "$target" == idle_bench || "$target" == share_bench ]]; then
    run=("$root/tools/with-virtual-display.sh" "${run[@]}")
fi
exec "${run[@]}"
