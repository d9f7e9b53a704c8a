/* mossim run on the staged device: the summary, the exit status, the JUnit report and the case
 * selection of the ELK argument string. */
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Runs mossim on a private copy of the staged device, so tests don't share result logs.
Outcome mossim(const std::string &args, const char *deviceDir = DEVICE_DIR) {
    static int counter = 0;
    const fs::path device = fs::temp_directory_path() / ("mossim-run-test-" + std::to_string(getpid()) + "-" +
                                                         std::to_string(counter++));
    fs::remove_all(device);
    fs::copy(deviceDir, device, fs::copy_options::recursive);
    const std::string cmd = std::string(MOSSIM_PATH) + " --device " + device.string() + " " + args + " 2>&1";
    const e2e::CommandOutcome ran = e2e::runShellCommand(cmd);
    fs::remove_all(device);
    return {ran.exitCode, ran.out};
}

TEST(RunCommand, WholeSuiteWritesSummaryAndJUnit) {
    const fs::path junit = fs::temp_directory_path() / ("mossim-run-junit-" + std::to_string(getpid()) + ".xml");
    const Outcome o = mossim("run --junit " + junit.string() + " elkplatformtests -ra");
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(o.out.find("2 passed, 0 failed"), std::string::npos) << o.out;
    std::ifstream in(junit);
    std::stringstream xml;
    xml << in.rdbuf();
    EXPECT_NE(xml.str().find("name=\"ApplicationsOnDevice\""), std::string::npos) << xml.str();
    EXPECT_NE(xml.str().find("name=\"ExtensionsOnDevice\""), std::string::npos) << xml.str();
    fs::remove(junit);
}

TEST(RunCommand, SelectedCaseRunsAlone) {
    const Outcome o = mossim("run elkplatformtests -rs Platform,ApplicationsOnDevice");
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(o.out.find("ApplicationsOnDevice"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("ExtensionsOnDevice"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 passed, 0 failed"), std::string::npos) << o.out;
}

TEST(RunCommand, UsageErrorsExitTwoWithAReason) {
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"run", "run needs a deliverable name"},
        {"run nosuchsuite -ra", "no deliverable named 'nosuchsuite'"},
    };
    for (const auto &c : cases) {
        const Outcome o = mossim(c.args);
        EXPECT_EQ(o.exitCode, 2) << c.args;
        EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out;
    }
}

TEST(RunCommand, RestartMidCaseResumesWithoutLosingOrDoublingAResult) {
    // Case 5 of the fixture writes a resume record and ends from a timer; the device restarts
    // while it waits, ELK starts again and resumes it.
    const Outcome o = mossim("run --restart-at 5 elkfixture -ru", FIXTURE_DEVICE_DIR);
    EXPECT_EQ(o.exitCode, 1) << o.out; // case 6 fails on purpose
    EXPECT_NE(o.out.find("Saved    PASS         finished later"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Saved", o.out.find("Saved") + 1), std::string::npos) << o.out; // once only
    EXPECT_NE(o.out.find("4 passed, 1 failed"), std::string::npos) << o.out;
}

} // namespace
