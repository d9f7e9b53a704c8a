#!/usr/bin/env bash
# Builds and runs every test. BUILD_DIR and CMAKE_ARGS pick another configuration, e.g.
#   BUILD_DIR=build-asan CMAKE_ARGS=-DMOSS_SANITIZE=ON scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2
