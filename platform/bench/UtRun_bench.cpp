// What a whole flashwidgettests run costs: boot, every group with its movies and image
// comparisons, unload; on a fresh copy of the staged device each time.
#include "FreshDeviceRuns.h"

namespace {

void WholeFlashWidgetRun(benchmark::State &state) {
    moss::bench::runOnFreshDevices(state, {"flashwidgettests", 0x01086CB7, nullptr, {}});
}

BENCHMARK(WholeFlashWidgetRun)->Unit(benchmark::kMillisecond);

} // namespace
