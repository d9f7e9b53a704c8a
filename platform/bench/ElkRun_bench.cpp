// What an unattended ELK run costs on the simulator: a whole elkplatformtests run (boot, load,
// both cases, logs, unload) and a single selected case, each on a fresh device. The counter
// "device_ms_per_wall_ms" is the simulated device time the run covers per millisecond of wall
// time: the virtual clock jumps over every timer wait, so it is far above 1.
#include "ELKPlatformTests.h"
#include "core/Platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

void runElk(benchmark::State &state, const char *args) {
    const fs::path device = fs::temp_directory_path() / ("mossim-bench-" + std::to_string(getpid()));
    double deviceMs = 0, wallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(device);
        fs::copy(MOSS_DEVICE_DIR, device, fs::copy_options::recursive);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        moss::PlatformOptions options;
        options.deviceDir = device;
        moss::Platform platform(std::move(options));
        std::vector<std::string> errors;
        std::string error;
        if (!platform.boot(errors) || !platform.startApplet(XRTCLSID_ELKPLATFORMTESTS_KERNELAPPLET, args, error)) {
            state.SkipWithError("the device could not run elkplatformtests");
            break;
        }
        const uint64_t deviceStart = platform.loop().now();
        platform.runUntilIdle();
        deviceMs += static_cast<double>(platform.loop().now() - deviceStart);
        platform.shutdown();
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    fs::remove_all(device);
    if (wallMs > 0) state.counters["device_ms_per_wall_ms"] = deviceMs / wallMs;
    state.counters["device_ms_per_run"] = benchmark::Counter(deviceMs, benchmark::Counter::kAvgIterations);
}

void WholeUnattendedRun(benchmark::State &state) { runElk(state, "-ra"); }
void OneSelectedCase(benchmark::State &state) { runElk(state, "-rs Platform,ApplicationsOnDevice"); }

BENCHMARK(WholeUnattendedRun)->Unit(benchmark::kMillisecond);
BENCHMARK(OneSelectedCase)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
