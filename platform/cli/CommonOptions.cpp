// The common options of mossim and booting a platform from them (see CommonOptions.h).
#include "cli/CommonOptions.h"

#include "cli/DeviceLock.h"

#include "core/NumberText.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace moss::cli {

namespace {

// Keeps the device's lock for as long as the platform runs on it.
struct HeldDeviceLock : DeviceState {
    // The platform reference is not kept; the lock is moved in only after a successful boot.
    explicit HeldDeviceLock(Platform &) {}
    std::unique_ptr<DeviceLock> lock;
};

} // namespace

fs::path defaultDevicePath() {
    std::error_code ec;
    // On Linux this link names the running executable, so /x/build/bin/mossim gives
    // /x/build/device; if it cannot be read, the fallback is "device" relative to the working
    // directory.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::path("device");
    return exe.parent_path().parent_path() / "device";
}

std::unique_ptr<Platform> bootPlatform(const CommonOptions &options, std::string &error, DeviceUse use) {
    PlatformOptions p;
    p.deviceDir = options.device ? *options.device : defaultDevicePath();
    std::error_code ec;
    if (!fs::is_directory(p.deviceDir, ec)) {
        error = "no device at " + p.deviceDir.string();
        return nullptr;
    }
    std::unique_ptr<DeviceLock> lock;
    // The lock is taken before boot, so a second mossim on the same device is refused before it
    // reads or writes anything; DeviceUse::Look skips it.
    if (use == DeviceUse::Run && !(lock = DeviceLock::acquire(p.deviceDir, DeviceLock::Mode::Use, error)))
        return nullptr;
    p.realtime = options.realtime;
    // When both are given, --fail-alloc wins and --fail-alloc-from is ignored.
    if (options.failAlloc) {
        p.failAllocation = options.failAlloc;
        p.failMode = TrackedHeap::FailMode::Once;
    } else if (options.failAllocFrom) {
        p.failAllocation = options.failAllocFrom;
        p.failMode = TrackedHeap::FailMode::FromThenOn;
    }
    if (options.fsFull) p.freeSpace = 0;
    p.traceToStderr = options.trace;
    p.randomSeed = options.randomSeed;
    auto platform = std::make_unique<Platform>(std::move(p));
    std::vector<std::string> errors;
    if (!platform->boot(errors)) {
        // Only the first boot error is reported, keeping the message to one line.
        error = errors.empty() ? "the device could not be read" : errors.front();
        return nullptr;
    }
    // On every earlier return the local unique_ptr closes the descriptor and releases the lock;
    // from here on it lives as long as the platform.
    if (lock) platform->deviceState<HeldDeviceLock>().lock = std::move(lock);
    return platform;
}

bool writeScreenshot(Platform &platform, const CommonOptions &options, std::string &error) {
    if (!options.screenshot) return true;
    return platform.screen().writePng(*options.screenshot, error);
}

std::optional<uint32_t> parseClassId(const std::string &text) {
    // The upper bound UINT32_MAX makes a larger value come back as nullopt, so the cast cannot
    // truncate.
    auto value = parseUnsigned(text, UINT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

} // namespace moss::cli
