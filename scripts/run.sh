#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the simulator: for now the demo
# applet, whose screen ends up in build/hello.png. BUILD_DIR picks another build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j2 --target mossim
"$build/bin/mossim" list
"$build/bin/mossim" start 0x0F000001 "started by scripts/run.sh" --screenshot "$build/hello.png"
echo "run.sh: the demo applet ran; its last screen is $build/hello.png"
