// Test helpers for the simulator's own tests: throwaway device trees and platforms booted on them.
#pragma once

#include "core/Platform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace moss::testing {

// A fresh directory under the host's temporary directory (TMPDIR), removed with everything in it.
using TempDir = support::TempFolder;

inline void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private copy of the fixture device (build/testdevice), so tests may write into it freely.
class FixtureDevice {
public:
    FixtureDevice() {
        std::filesystem::copy(MOSS_TEST_DEVICE_DIR, dir_.path() / "device", std::filesystem::copy_options::recursive);
    }
    std::filesystem::path root() const { return dir_.path() / "device"; }
    // Somewhere outside the device root, to check that nothing there is ever touched.
    std::filesystem::path outside() const { return dir_.path() / "outside"; }

private:
    TempDir dir_;
};

// Options for a platform on `root` with the test defaults: virtual time, a fixed date, and
// diagnostics kept in `diagnostics` instead of printed.
inline PlatformOptions testOptions(const std::filesystem::path &root) {
    PlatformOptions o;
    o.deviceDir = root;
    o.startTime = 1767225600; // 2026-01-01 00:00:00 UTC
    return o;
}

struct BootedPlatform {
    std::vector<std::string> diagnostics; // first: the platform reports into it while shutting down
    std::unique_ptr<Platform> platform;
};

inline std::unique_ptr<BootedPlatform> boot(PlatformOptions options) {
    auto booted = std::make_unique<BootedPlatform>();
    booted->platform = std::make_unique<Platform>(std::move(options));
    auto *sink = &booted->diagnostics;
    booted->platform->setDiagnosticSink([sink](const std::string &m) { sink->push_back(m); });
    std::vector<std::string> errors;
    EXPECT_TRUE(booted->platform->boot(errors)) << (errors.empty() ? "" : errors.front());
    return booted;
}

} // namespace moss::testing
