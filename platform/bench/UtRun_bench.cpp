// What a whole flashwidgettests run costs: boot, every group with its movies and image
// comparisons, unload; on a fresh copy of the staged device each time.
#include "FlashWidgetTests.h"
#include "bench/FreshDeviceRuns.h"

namespace {

void WholeFlashWidgetRun(benchmark::State &state) {
    moss::bench::runOnFreshDevices(state, {"flashwidgettests", XRTCLSID_FLASHWIDGETTESTS, nullptr, {}});
}

BENCHMARK(WholeFlashWidgetRun)->Unit(benchmark::kMillisecond);

} // namespace
