#!/usr/bin/env bash
# Builds a benchmark and runs it: the engine's (engine_bench, the default), the product
# processor's processBlock (processor_bench) or the product editor's (editor_bench, headless).
# KESTRUNE_BENCH_CORE=N runs it on core N alone (taskset); the build itself uses every core.
# Usage: [KESTRUNE_BENCH_CORE=N] tools/bench.sh [engine|processor|editor] [extra Google Benchmark arguments]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_BENCH_BUILD_DIR:-$root/build/bench}"

target=engine_bench
case "${1:-}" in
    engine) shift ;;
    processor) target=processor_bench; shift ;;
    editor) target=editor_bench; shift ;;
esac

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCH=ON
cmake --build "$build" --target "$target" -- -j "$(nproc)"

if [[ -n "${KESTRUNE_BENCH_CORE:-}" ]]; then
    exec taskset -c "$KESTRUNE_BENCH_CORE" "$build/bench/$target" "$@"
fi
exec "$build/bench/$target" "$@"
