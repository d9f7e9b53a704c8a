/* mossim run on the staged device: the summary, the exit status, the JUnit report and the case
 * selection of the ELK argument string. */
#include "ELKPlatformTests.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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
Outcome mossim(const std::string &args, const char *deviceDir = MOSS_DEVICE_DIR)
{
    static int counter = 0;
    const fs::path device =
        fs::temp_directory_path() / ("mossim-run-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(device);
    fs::copy(deviceDir, device, fs::copy_options::recursive);
    const std::string cmd = std::string(MOSSIM_PATH) + " --device " + device.string() + " " + args + " 2>&1";
    const e2e::CommandOutcome ran = e2e::runShellCommand(cmd);
    fs::remove_all(device);
    return {ran.exitCode, ran.out};
}

TEST(RunCommand, WholeSuiteWritesSummaryAndJUnit)
{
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

TEST(RunCommand, SelectedCaseRunsAlone)
{
    const Outcome o = mossim("run elkplatformtests -rs Platform,ApplicationsOnDevice");
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(o.out.find("ApplicationsOnDevice"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("ExtensionsOnDevice"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 passed, 0 failed"), std::string::npos) << o.out;
}

TEST(RunCommand, UsageErrorsExitTwoWithAReason)
{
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

TEST(RunCommand, RestartMidCaseResumesWithoutLosingOrDoublingAResult)
{
    // Case 5 of the fixture writes a resume record and ends from a timer; the device restarts
    // while it waits, ELK starts again and resumes it.
    const Outcome o = mossim("run --restart-at 5 elkfixture -ru", MOSS_ELK_FIXTURE_DEVICE_DIR);
    EXPECT_EQ(o.exitCode, 1) << o.out; // case 6 fails on purpose
    EXPECT_NE(o.out.find("Saved    PASS         finished later"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Saved", o.out.find("Saved") + 1), std::string::npos) << o.out; // once only
    EXPECT_NE(o.out.find("4 passed, 1 failed"), std::string::npos) << o.out;
}

} // namespace

namespace {

// The verdict of whole runs: green only when every selected case ran and passed. Each row runs
// mossim on its own copy of a device, optionally with a resume record planted beforehand, and
// checks the exit status, what the run printed, and whether a resume record is left after it.
struct VerdictRun {
    const char *name;
    const char *device;
    const char *args;
    bool plantStaleRecord; // a record naming case 2 of the platform suite, which never writes one
    int exitCode;
    const char *printed; // a piece of stdout + stderr
};

void PrintTo(const VerdictRun &r, std::ostream *os)
{
    *os << r.name;
}

class RunVerdict : public ::testing::TestWithParam<VerdictRun> {};

TEST_P(RunVerdict, ExitStatusSaysWhetherEverySelectedCasePassed)
{
    const VerdictRun &r = GetParam();
    const fs::path device = fs::temp_directory_path() / ("mossim-verdict-" + std::to_string(getpid()) + "-" + r.name);
    fs::remove_all(device);
    fs::copy(r.device, device, fs::copy_options::recursive);
    const fs::path pref = device / "elkplatformtests" / "elk.pref";
    if (r.plantStaleRecord) {
        std::string head(40, '\0');
        const uint32_t module = XRTCLSID_ELKPLATFORMTESTS_TESTMODULE, index = 1,
                       applet = XRTCLSID_ELKPLATFORMTESTS_KERNELAPPLET;
        std::memcpy(&head[0], &module, 4);
        std::memcpy(&head[4], &index, 4);
        head[30] = 3;
        std::memcpy(&head[32], &applet, 4);
        std::ofstream(pref, std::ios::binary) << head;
    }
    const fs::path junit = device / "junit.xml";
    const e2e::CommandOutcome ran = e2e::runShellCommand(std::string(MOSSIM_PATH) + " --device " + device.string() +
                                                         " run --junit " + junit.string() + " " + r.args + " 2>&1");
    EXPECT_EQ(ran.exitCode, r.exitCode) << ran.out;
    EXPECT_NE(ran.out.find(r.printed), std::string::npos) << ran.out;
    std::ifstream in(junit);
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    const std::string totals =
        xml.substr(xml.find("<testsuites"), xml.find('\n', xml.find("<testsuites")) - xml.find("<testsuites"));
    EXPECT_EQ(totals.find("failures=\"0\"") != std::string::npos, r.exitCode == 0) << xml;
    EXPECT_FALSE(fs::exists(pref)) << "a resume record is left behind";
    fs::remove_all(device);
}

INSTANTIATE_TEST_SUITE_P(
    Run, RunVerdict,
    ::testing::Values(
        VerdictRun{"FailuresOnlyAllPass", MOSS_DEVICE_DIR, "elkplatformtests -ra -lf", false, 0, "2 passed, 0 failed"},
        VerdictRun{"StaleRecordIsCleared", MOSS_DEVICE_DIR, "elkplatformtests -ra", true, 0,
                   "ELK: Resume record discarded"},
        VerdictRun{"OptionTypo", MOSS_DEVICE_DIR, "elkplatformtests -ra -lx", false, 1, "ELK: Invalid Param -lx"},
        VerdictRun{"NoCaseSelected", MOSS_DEVICE_DIR, "elkplatformtests -rs Platform,NoSuchCase", false, 1,
                   "the run logged no case"},
        VerdictRun{"PromptWithoutInput", MOSS_ELK_FIXTURE_DEVICE_DIR, "elkpromptfixture -ra", false, 1,
                   "ELK did not finish: it is waiting for input"},
        VerdictRun{"RunCutShort", MOSS_DEVICE_DIR, "--fail-alloc-from 30 elkplatformtests -ra", false, 1,
                   "allocation(s) were failed on purpose"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
