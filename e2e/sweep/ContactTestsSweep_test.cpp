// contacttests under the component-test harness with each of its allocations failed in turn (and
// every allocation from the k-th on): a disturbed run either gives exactly the undisturbed run's
// results or does not pass, and it says what went wrong (a set-up that could not read a contact
// file names the file). Never a green run on fewer contacts, never a leak.
//
// Runs are made in this process on the real platform, one fresh Platform per run, each on a device
// whose stores are removed first so that every run starts alike.
#include "runners/rdx/RdxRunner.h"
#include "testing/TestDevice.h"

#include <rdx/IRdxTest.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using moss::TrackedHeap;

struct Seen {
    int exit = -1;    // as mossim rdx: 0 every case passed, 1 a case failed, 2 no run (set-up failed)
    std::string said; // the set-up's lines, each case with its verdict and lines, the run's error
    size_t leaks = 0;
    uint64_t allocations = 0;
};

Seen runOnce(const fs::path &device, std::optional<uint64_t> failAt, TrackedHeap::FailMode mode)
{
    fs::remove_all(device / "shared");
    moss::PlatformOptions options = moss::testing::testOptions(device);
    options.failAllocation = failAt;
    options.failMode = mode;
    std::vector<std::string> diagnostics;
    moss::Platform platform(options);
    platform.setDiagnosticSink([&](const std::string &m) { diagnostics.push_back(m); });
    std::vector<std::string> errors;
    Seen seen;
    if (!platform.boot(errors)) {
        ADD_FAILURE() << "the device did not boot: " << (errors.empty() ? "" : errors.front());
        return seen;
    }
    std::string error;
    IRdxTestModule *module = moss::runners::createTestModule(platform, "contacttests", error);
    if (!module) {
        seen.exit = 2;
        seen.said = error;
    } else {
        const moss::runners::ModuleRun run = moss::runners::runModule(platform, module, {});
        IRdxTestModule_Release(module);
        for (const std::string &line : run.setupLines)
            seen.said += "setup | " + line + "\n";
        bool allPassed = true;
        for (const moss::runners::CaseRun &c : run.cases) {
            allPassed = allPassed && c.passed;
            seen.said += std::string(c.passed ? "PASS " : "FAIL ") + c.name + " " + c.reason + "\n";
            for (const std::string &line : c.lines)
                seen.said += "  | " + line + "\n";
        }
        seen.said += run.error;
        seen.exit = !run.error.empty() ? 2 : allPassed ? 0 : 1;
    }
    seen.allocations = platform.heap().allocationCount();
    platform.shutdown();
    seen.leaks = platform.leakReports().size();
    return seen;
}

TEST(ContactTestsSweep, EveryFailedAllocationFailsTheRunOrChangesNothing)
{
    moss::testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    fs::create_directories(device);
    fs::copy(fs::path(DEVICE_DIR) / "contacttests", device / "contacttests", fs::copy_options::recursive);

    const Seen base = runOnce(device, std::nullopt, TrackedHeap::FailMode::Once);
    ASSERT_EQ(base.exit, 0) << base.said;
    ASSERT_EQ(base.leaks, 0u);
    ASSERT_GT(base.allocations, 0u);

    bool namedAFile = false;
    for (const TrackedHeap::FailMode mode : {TrackedHeap::FailMode::Once, TrackedHeap::FailMode::FromThenOn}) {
        const char *how = mode == TrackedHeap::FailMode::Once ? "only allocation " : "every allocation from ";
        for (uint64_t k = 1; k <= base.allocations; ++k) {
            const Seen seen = runOnce(device, k, mode);
            const std::string context =
                std::string("contacttests with ") + how + std::to_string(k) + " failed:\n" + seen.said;
            EXPECT_EQ(seen.leaks, 0u) << context;
            if (seen.exit != base.exit || seen.said != base.said) EXPECT_NE(seen.exit, 0) << context;
            namedAFile = namedAFile || seen.said.find("contact file fs:/~0x0108d5ce/contact") != std::string::npos;
            if (::testing::Test::HasFailure()) return; // the first disturbed run that goes wrong says enough
        }
    }
    // Some allocation belongs to reading the contact files: its failure fails the set-up by the file's name.
    EXPECT_TRUE(namedAFile);
}

// A contact file that cannot be opened is never taken for a missing one: the set-up fails and
// names it.
TEST(ContactTestsSetUp, AContactFileThatCannotBeOpenedFailsItByName)
{
    moss::testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    fs::create_directories(device);
    fs::copy(fs::path(DEVICE_DIR) / "contacttests", device / "contacttests", fs::copy_options::recursive);
    fs::create_directories(device / "contacttests" / "contact9.vcf"); // a folder where a file should be
    const Seen seen = runOnce(device, std::nullopt, TrackedHeap::FailMode::Once);
    EXPECT_EQ(seen.exit, 2) << seen.said;
    EXPECT_NE(seen.said.find("Cannot open contact file fs:/~0x0108d5ce/contact9.vcf"), std::string::npos) << seen.said;
    EXPECT_EQ(seen.leaks, 0u);
}

} // namespace
