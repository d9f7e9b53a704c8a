/* The Java install suite on the simulator, against the real Java application manager and the real
 * installer service: whole runs on a fresh device and again on the same device, and the suite's
 * own logic where the manager cannot show it (a platform without the manager, a status the cases
 * do not list). */
#include "testing/ElkHarness.h"

#include "components/elklog/LogDocument.h"

#include <jams/IAppControl.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using moss::elklog::LoggedCase;
using moss::elklog::Verdict;
using moss::testing::ElkHarness;

const char kDeliverable[] = "elkinstalltests";
const char kLog[] = "jams_iinstall";

std::vector<std::string> DeviceModules()
{
    return {kDeliverable, "javasetup", "jams"};
}

/* The cases of the latest run, by name. */
std::map<std::string, LoggedCase> CasesOf(const ElkHarness &h)
{
    std::map<std::string, LoggedCase> cases;
    auto doc = h.log(kDeliverable, kLog);
    const auto *session = doc.latest();
    if (!session || session->runs.empty()) return cases;
    for (const LoggedCase &c : session->runs.back().cases)
        cases[c.name] = c;
    return cases;
}

std::string FirstResultText(const LoggedCase &c)
{
    return c.results.empty() ? std::string() : c.results.front().text;
}

TEST(InstallSuite, EveryCasePassesOnAFreshDeviceAndAgainOnTheSameOneButTheLeakingOne)
{
    ElkHarness h(DeviceModules());
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(h.runElk(kDeliverable, "-ra")) << "run " << run;
        const auto cases = CasesOf(h);
        EXPECT_EQ(cases.size(), 82u) << "run " << run;
        for (const auto &[name, c] : cases) {
            if (name == "verifyjad.6") {
                EXPECT_EQ(c.verdict(), Verdict::Failed);
                EXPECT_EQ(FirstResultText(c), "original JAMS leaking memory");
            } else {
                EXPECT_EQ(c.verdict(), Verdict::Passed) << "run " << run << ": " << name << ": " << c.summaryText();
            }
        }
        /* A successful install takes the JAR: the cases that restore it leave no duplicate. */
        EXPECT_TRUE(h.deviceFileExists("elkinstalltests/CreateApp1.jar")) << "run " << run;
        EXPECT_FALSE(h.deviceFileExists("elkinstalltests/CreateApp1.jardup")) << "run " << run;
        EXPECT_FALSE(h.deviceFileExists("elkinstalltests/IInstallQuery3_44.jardup")) << "run " << run;
    }
    const auto leaks = h.shutDown();
    EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
}

TEST(InstallSuite, WithoutTheJavaManagerTheModuleReportsItselfUnsupported)
{
    ElkHarness h(DeviceModules());
    h.components().remove(jams_XRTCLSID_AppControl);
    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    const auto records = h.caseRecords(kDeliverable, kLog, "ReportUnsupported");
    ASSERT_FALSE(records.empty()) << h.logText(kDeliverable, kLog);
    EXPECT_NE(std::find(records.begin(), records.end(), "START 1 Report ELKjams_IInstall unsupported"), records.end());
    EXPECT_NE(std::find(records.begin(), records.end(), "RESULT UNSUPPORTED 3 "), records.end())
        << ::testing::PrintToString(records);
    EXPECT_EQ(CasesOf(h).size(), 1u);
}

/* A JAD verification may end with any of the statuses the case lists; any other fails it. */
TEST(InstallSuite, AVerificationStatusTheCaseDoesNotListFailsItWithTheStatus)
{
    ElkHarness h(DeviceModules());
    /* A signed descriptor whose certificate leads nowhere: the manager refuses it with 909. */
    h.writeDeviceFile("elkinstalltests/MyIInstallMidlet.jad",
                      "MIDlet-Name: MyIInstallMidlet\nMIDlet-Vendor: Unknown\nMIDlet-Version: 1.0\n"
                      "MIDlet-1: MyIInstallMidlet, , com.moss.elk.MyIInstallMidlet\n"
                      "MIDlet-Jar-URL: MyIInstallMidlet.jar\nMIDlet-Jar-Size: 10\n"
                      "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n"
                      "MIDlet-Certificate-1-1: bm90IGEgY2VydGlmaWNhdGU=\nMIDlet-Jar-RSA-SHA1: c2lnbmF0dXJl\n");
    ASSERT_TRUE(h.runElk(kDeliverable, "-rs jams_IInstall,verifyjad.1"));
    const auto cases = CasesOf(h);
    ASSERT_EQ(cases.count("verifyjad.1"), 1u);
    const LoggedCase &c = cases.at("verifyjad.1");
    EXPECT_EQ(c.verdict(), Verdict::Failed);
    EXPECT_EQ(FirstResultText(c), "Verify jad returned  an extended error code of 909");
}

/* Missing test data: each case ends with one verdict and the run reaches its end. */
TEST(InstallSuite, AMissingMidletFailsItsCasesAndTheRunGoesOn)
{
    ElkHarness h(DeviceModules());
    std::filesystem::remove(h.moduleDir(kDeliverable) / "CreateApp1.jar");
    std::filesystem::remove(h.moduleDir(kDeliverable) / "MyIInstallMidlet.jad");
    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    const auto cases = CasesOf(h);
    EXPECT_EQ(cases.size(), 82u);
    EXPECT_EQ(cases.at("CreateApp.1").verdict(), Verdict::Failed);
    /* A JAD that cannot be read is an invalid descriptor, a status the JAD check accepts... */
    EXPECT_EQ(FirstResultText(cases.at("verifyjad.1")), "Verify jad returned Invalid syntax failure");
    /* ...but the chained check needs it verified. */
    EXPECT_EQ(FirstResultText(cases.at("verifyjar.1")),
              "Verify jad failed.The install is not in VERIFIED_JAD state.The error code is 906");
    for (const auto &[name, c] : cases) {
        EXPECT_EQ(c.results.size(), 1u) << name << " logged " << c.results.size() << " verdicts";
    }
    EXPECT_EQ(cases.at("GetAppProperty.1").verdict(), Verdict::Passed);
    EXPECT_FALSE(h.deviceFileExists("elkinstalltests/CreateApp1.jardup"));
}

} // namespace
