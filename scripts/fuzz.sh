#!/usr/bin/env bash
# Fuzzes every fuzz target of the tree for a short, fixed time with clang's libFuzzer, starting from
# its committed corpus (cmake/MossFuzz.cmake): a clang build in FUZZ_BUILD_DIR (default build-fuzz)
# holding only the fuzz targets, then `ctest -L fuzz`. MOSS_FUZZ_SECONDS (default 30) is the time
# per target; MOSS_FUZZ_SEED and MOSS_FUZZ_RUNS make the session repeat exactly (the same inputs
# whatever the machine's speed; it then starts from the committed corpus alone), as CI runs it.
# A crash or a broken check fails the run and leaves its input in <build>/fuzz/<target>/crash-*:
# mend the fault, then add the input to the target's corpus folder, where every build replays it
# (ctest -R fuzz_replay).
# Where clang is not installed it says so and exits 0: the corpus replays still run in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "fuzz: clang is not installed; the timed fuzz runs are skipped (the corpus replays run in ctest)"
  exit 0
fi
build=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMOSS_FUZZ=ON -DMOSS_BENCHMARKS=OFF -DMOSS_FUZZ_SECONDS="${MOSS_FUZZ_SECONDS:-30}" \
  -DMOSS_FUZZ_SEED="${MOSS_FUZZ_SEED:-0}" -DMOSS_FUZZ_RUNS="${MOSS_FUZZ_RUNS:-0}" >/dev/null
if [ "${MOSS_FUZZ_SEED:-0}" != 0 ]; then
  rm -rf "$build"/fuzz/*/found/* # what earlier sessions found would change the inputs tried
fi
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): .*/\1/p' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz target found" >&2
  exit 1
fi
cmake --build "$build" -j2 --target "${targets[@]}"
ctest --test-dir "$build" -L '^fuzz$' --output-on-failure
