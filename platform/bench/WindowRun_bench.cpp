// What an unattended run of the Lua script module costs: elkwindowtests "-ra" on a fresh device
// (boot, the Lua engine, the script, five cases, logs, unload).
#include "FreshDeviceRuns.h"

namespace {

void WindowUnattendedRun(benchmark::State &state) {
    moss::bench::runOnFreshDevices(state, {"elkwindowtests", 0x01077E10, "-ra", {}});
}

BENCHMARK(WindowUnattendedRun)->Unit(benchmark::kMillisecond);

} // namespace
