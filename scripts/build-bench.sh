#!/bin/sh
# Builds the benchmarks in Release (without the tests) into build-bench/bench/;
# they are run by hand, for example build-bench/bench/layout_bench.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-bench}"
JOBS="${JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" --parallel "$JOBS"
