#!/bin/sh
# Installs what is missing, builds an optimised program and starts it.
# Arguments are passed to the program (for example a score to open).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
if [ -x "$BUILD_DIR/bin/tavloguitar" ]; then
    exec "$BUILD_DIR/bin/tavloguitar" "$@"
fi
echo "Built $BUILD_DIR/lib/libtavlo-gp.so; the program tavloguitar is not part of this build yet."
