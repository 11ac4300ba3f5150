#!/usr/bin/env bash
# Builds the engine and processor benchmarks and runs the engine one on one thread.
# Usage: tools/bench.sh [extra Google Benchmark arguments]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRUNE_BENCH_BUILD_DIR:-$root/build/bench}"

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCH=ON
cmake --build "$build" --target engine_bench processor_bench -- -j "$(nproc)"

"$build/bench/engine_bench" "$@"
