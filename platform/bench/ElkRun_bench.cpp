// What an unattended ELK run costs on the simulator: a whole elkplatformtests run (boot, load,
// both cases, logs, unload) and a single selected case, each on a fresh device. The counter
// "device_ms_per_wall_ms" is the simulated device time the run covers per millisecond of wall
// time: the virtual clock jumps over every timer wait, so it is far above 1.
#include "ELKPlatformTests.h"
#include "bench/FreshDeviceRuns.h"

namespace {

void runElk(benchmark::State &state, const char *args) {
    const moss::bench::RunTotals totals =
        moss::bench::runOnFreshDevices(state, {"elkplatformtests", XRTCLSID_ELKPLATFORMTESTS_KERNELAPPLET, args, {}});
    state.counters["device_ms_per_run"] = benchmark::Counter(totals.deviceMs, benchmark::Counter::kAvgIterations);
}

void WholeUnattendedRun(benchmark::State &state) { runElk(state, "-ra"); }
void OneSelectedCase(benchmark::State &state) { runElk(state, "-rs Platform,ApplicationsOnDevice"); }

BENCHMARK(WholeUnattendedRun)->Unit(benchmark::kMillisecond);
BENCHMARK(OneSelectedCase)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
