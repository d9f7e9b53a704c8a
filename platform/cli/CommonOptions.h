// Options every mossim subcommand accepts, and turning them into a booted platform.
#pragma once

#include "core/Platform.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace moss::cli {

struct CommonOptions {
    std::optional<std::filesystem::path> device; // default: build/device beside bin/
    bool realtime = false;
    std::optional<std::filesystem::path> screenshot;
    std::optional<uint64_t> failAlloc;     // --fail-alloc N
    std::optional<uint64_t> failAllocFrom; // --fail-alloc-from N
    bool fsFull = false;
    bool trace = false;
    uint64_t timeoutMs = 24ull * 3600 * 1000; // device time a run may take
    uint32_t randomSeed = 1;                  // --random-seed N
    bool help = false;
};

// The staged device next to the running executable: <dir of bin>/../device.
std::filesystem::path defaultDevicePath();

// How a command uses the device: running deliverables on it takes the device's lock (DeviceLock.h)
// for as long as the platform lives; only looking (mossim list), or serving a process that already
// holds it (mossim remote-host), does not.
enum class DeviceUse { Run, Look };

// Builds and boots a platform for these options. Null with a one-line reason on failure.
std::unique_ptr<Platform> bootPlatform(const CommonOptions &options, std::string &error,
                                       DeviceUse use = DeviceUse::Run);

// Writes the screenshot if one was asked for. false with a reason on failure.
bool writeScreenshot(Platform &platform, const CommonOptions &options, std::string &error);

// "0x0101abcd" or decimal; nullopt when it is neither or does not fit 32 bits.
std::optional<uint32_t> parseClassId(const std::string &text);

} // namespace moss::cli
