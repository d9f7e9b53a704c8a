// What the serial suite's port detection costs without a partner: DetectPort over 38 ports on
// pseudo-terminals with nobody on the other end, five passes (2850 s of device timers). With no
// partner to wait for, the virtual clock jumps over every timer: "device_ms_per_wall_ms" shows by
// how much.
#include "ELKSIO.h"
#include "core/Platform.h"
#include "serial/SerialLines.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

void DetectionOverAllPortsWithoutAPartner(benchmark::State &state) {
    const fs::path device = fs::temp_directory_path() / ("mossim-serial-bench-" + std::to_string(getpid()));
    moss::serial::LineConfig config;
    for (int i = 1; i <= 32; ++i)
        config.lines.push_back({"PORT" + std::to_string(i), moss::serial::LineEntry::Kind::Pty, {}});
    for (const char *name : {"USB1", "USB2", "USB3", "USB4", "IR1", "IR2"})
        config.lines.push_back({name, moss::serial::LineEntry::Kind::Pty, {}});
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
        auto lines = platform.boot(errors) ? moss::serial::SerialLines::open(platform, config, error) : nullptr;
        if (!lines || !platform.startApplet(XRTCLSID_ELKSERIOTESTS_KERNELAPPLET, "-rs SIO,DetectPort", error)) {
            state.SkipWithError("the device could not run elkseriotests");
            break;
        }
        platform.runUntilIdle();
        deviceMs += static_cast<double>(platform.loop().now());
        platform.shutdown();
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    fs::remove_all(device);
    if (wallMs > 0) state.counters["device_ms_per_wall_ms"] = deviceMs / wallMs;
}

BENCHMARK(DetectionOverAllPortsWithoutAPartner)->Unit(benchmark::kMillisecond);

} // namespace
