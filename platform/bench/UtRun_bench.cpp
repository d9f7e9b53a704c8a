// What a whole flashwidgettests run costs: boot, every group with its movies and image
// comparisons, unload; on a fresh copy of the staged device each time.
#include "FlashWidgetTests.h"
#include "core/Platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void WholeFlashWidgetRun(benchmark::State &state) {
    const fs::path device = fs::temp_directory_path() / ("mossim-utbench-" + std::to_string(getpid()));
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
        if (!platform.boot(errors) || !platform.startApplet(XRTCLSID_FLASHWIDGETTESTS, nullptr, error)) {
            state.SkipWithError("the device could not run flashwidgettests");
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
}

BENCHMARK(WholeFlashWidgetRun)->Unit(benchmark::kMillisecond);

} // namespace
