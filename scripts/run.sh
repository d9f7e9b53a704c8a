#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the simulator: for now the demo
# applet, whose screen ends up in build/hello.png. BUILD_DIR picks another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j2
"$build/bin/mossim" run elkplatformtests -ra --junit "$build/elkplatformtests-junit.xml"
echo "run.sh: result logs in $build/device/elkplatformtests/, JUnit report in $build/elkplatformtests-junit.xml"
