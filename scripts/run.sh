#!/usr/bin/env bash
# Installs what is missing, builds what the main job needs (mossim and the staged device with its
# deliverables, not the tests), and runs the main job on the simulator: every test deliverable of the
# device (mossim test), with one JUnit report and an HTML report. BUILD_DIR picks another build
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j2 --target mossim moss_device
"$build/bin/mossim" test --jobs 2 --junit "$build/device-junit.xml" --html "$build/report"
echo "run.sh: JUnit report in $build/device-junit.xml, HTML report in $build/report/index.html"
