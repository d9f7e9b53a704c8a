// What an unattended run of the Lua script module costs: elkwindowtests "-ra" on a fresh device
// (boot, the Lua engine, the script, five cases, logs, unload).
#include "ELKWindowTests.h"
#include "core/Platform.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

void WindowUnattendedRun(benchmark::State &state) {
    const fs::path device = fs::temp_directory_path() / ("mossim-bench-window-" + std::to_string(getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(device);
        fs::copy(MOSS_DEVICE_DIR, device, fs::copy_options::recursive);
        state.ResumeTiming();

        moss::PlatformOptions options;
        options.deviceDir = device;
        moss::Platform platform(std::move(options));
        std::vector<std::string> errors;
        std::string error;
        if (!platform.boot(errors) || !platform.startApplet(XRTCLSID_ELKWINDOWTESTS_KERNELAPPLET, "-ra", error)) {
            state.SkipWithError("the device could not run elkwindowtests");
            break;
        }
        platform.runUntilIdle();
        platform.shutdown();
    }
    fs::remove_all(device);
}

BENCHMARK(WindowUnattendedRun)->Unit(benchmark::kMillisecond);

} // namespace
