// What an unattended run of the Lua script module costs: elkwindowtests "-ra" on a fresh device
// (boot, the Lua engine, the script, five cases, logs, unload).
#include "ELKWindowTests.h"
#include "bench/FreshDeviceRuns.h"

namespace {

void WindowUnattendedRun(benchmark::State &state) {
    moss::bench::runOnFreshDevices(state, {"elkwindowtests", XRTCLSID_ELKWINDOWTESTS_KERNELAPPLET, "-ra", {}});
}

BENCHMARK(WindowUnattendedRun)->Unit(benchmark::kMillisecond);

} // namespace
