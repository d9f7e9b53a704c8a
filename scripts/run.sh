#!/usr/bin/env bash
# Installs what is missing, builds what the main job needs (mossim and the staged device with its
# deliverables, not the tests), and runs the main job on the simulator: the elkplatformtests suite,
# with its JUnit report. BUILD_DIR picks another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j2 --target mossim moss_device
"$build/bin/mossim" run elkplatformtests -ra --junit "$build/elkplatformtests-junit.xml"
echo "run.sh: result logs in $build/device/elkplatformtests/, JUnit report in $build/elkplatformtests-junit.xml"
