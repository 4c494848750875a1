#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test under ctest.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build-test}"
JOBS="${JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=ON -DTAVLO_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" --parallel "$JOBS"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$JOBS" --timeout 1800 -LE realtime
# Tests that measure the spacing of real sends run one at a time, with up to
# three tries each, since a loaded machine can delay a thread's wake-up.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 1800 -L realtime --repeat until-pass:3
