// The loop every whole-run benchmark shares: each iteration copies the staged device afresh (not
// timed), boots a platform on it, starts one applet, runs until nothing is left to do and shuts
// down. It answers the simulated device time the runs covered and the wall time they took, and
// sets the counter "device_ms_per_wall_ms": the virtual clock jumps over every timer wait, so it is
// far above 1.
#pragma once

#include "core/Platform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace moss::bench {

struct RunTotals {
    double deviceMs = 0;
    double wallMs = 0;
};

struct FreshDeviceRun {
    std::string deliverable; // for the device folder's name and the error message
    XRTClsId applet = 0;
    const char *args = nullptr;
    // Called after boot, before the applet starts; what it answers lives until the run is over
    // (a null answer stops the benchmark with an error).
    std::function<std::shared_ptr<void>(Platform &, std::string &error)> prepare;
};

inline RunTotals runOnFreshDevices(benchmark::State &state, const FreshDeviceRun &run) {
    namespace fs = std::filesystem;
    const fs::path device =
        fs::temp_directory_path() / ("mossim-bench-" + run.deliverable + "-" + std::to_string(getpid()));
    RunTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(device);
        fs::copy(MOSS_DEVICE_DIR, device, fs::copy_options::recursive);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        PlatformOptions options;
        options.deviceDir = device;
        Platform platform(std::move(options));
        std::vector<std::string> errors;
        std::string error;
        bool ready = platform.boot(errors);
        std::shared_ptr<void> keptForTheRun;
        if (ready && run.prepare) ready = (keptForTheRun = run.prepare(platform, error)) != nullptr;
        if (!ready || !platform.startApplet(run.applet, run.args, error)) {
            state.SkipWithError(("the device could not run " + run.deliverable).c_str());
            break;
        }
        const uint64_t deviceStart = platform.loop().now();
        platform.runUntilIdle();
        totals.deviceMs += static_cast<double>(platform.loop().now() - deviceStart);
        platform.shutdown();
        totals.wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    fs::remove_all(device);
    if (totals.wallMs > 0) state.counters["device_ms_per_wall_ms"] = totals.deviceMs / totals.wallMs;
    return totals;
}

} // namespace moss::bench
