// contacttests' set-up on the real platform: a contact file it cannot read fails it by name, never
// taken for a missing one. (Its allocation failures are swept with every deliverable's, e2e/sweep.)
#include "runners/rdx/RdxRunner.h"
#include "testing/TestDevice.h"

#include <rdx/IRdxTest.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct Seen {
    int exit = -1;    // how the run ended: 0 every case passed, 1 a case failed, 2 the set-up failed (no case ran)
    std::string said; // the set-up's lines, each case with its verdict and lines, the run's error
    size_t leaks = 0;
};

// contacttests' run on the device, as mossim rdx makes it.
Seen runContactTests(const fs::path &device)
{
    moss::Platform platform(moss::testing::testOptions(device));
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
    platform.shutdown();
    seen.leaks = platform.leakReports().size();
    return seen;
}

// A contact file that cannot be opened is never taken for a missing one: the set-up fails and
// names it.
TEST(ContactTestsSetUp, AContactFileThatCannotBeOpenedFailsItByName)
{
    moss::testing::TempDir dir;
    const fs::path device = dir.path() / "device";
    fs::create_directories(device);
    fs::copy(fs::path(MOSS_DEVICE_DIR) / "contacttests", device / "contacttests", fs::copy_options::recursive);
    fs::create_directories(device / "contacttests" / "contact9.vcf"); // a folder where a file should be
    const Seen seen = runContactTests(device);
    EXPECT_EQ(seen.exit, 2) << seen.said;
    EXPECT_NE(seen.said.find("Cannot open contact file fs:/~0x0108d5ce/contact9.vcf"), std::string::npos) << seen.said;
    EXPECT_EQ(seen.leaks, 0u);
}

} // namespace
