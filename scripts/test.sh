#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test under ctest; then builds
# the same tests in Release and runs them once more, so that faults that
# show only with optimisation or other timing are caught too.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build-test}"
JOBS="${JOBS:-$(nproc)}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=ON -DTAVLO_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" --parallel "$JOBS"
RELEASE_DIR="${RELEASE_DIR:-build-release}"

run_suite() {
    # Tests that measure the spacing of real sends run one at a time, with up
    # to three tries each, since a loaded machine can delay a thread's wake-up.
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure --parallel "$JOBS" --timeout 1800 -LE realtime
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure --timeout 1800 -L realtime --repeat until-pass:3
}

run_suite "$BUILD_DIR"
cmake -S . -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVLO_BUILD_BENCH=OFF
cmake --build "$RELEASE_DIR" --parallel "$JOBS"
run_suite "$RELEASE_DIR"
