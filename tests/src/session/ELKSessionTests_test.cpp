/* The Java application-session suite on the simulator, against the real Java application manager:
 * whole runs on a fresh device and again on the same device, and MIDlets that misbehave (written
 * into the test's device as descriptors whose behaviour the manager plays). */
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

const char kDeliverable[] = "elksessiontests";
const char kLog[] = "jams_iappsession";

std::vector<std::string> DeviceModules()
{
    return {kDeliverable, "jams", "testagent", "javaalert"};
}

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

/* A descriptor for one of the test MIDlets with a behaviour of the test's own (a JAD's script wins
 * over the manifest's). Its JAR size must match the staged JAR's. */
std::string Descriptor(ElkHarness &h, const std::string &name, const std::string &behaviour)
{
    const auto jar = std::filesystem::file_size(h.moduleDir(kDeliverable) / (name + ".jar"));
    return "MIDlet-Name: " + name + "\nMIDlet-Vendor: Unknown\nMIDlet-Version: 1.0\n" + "MIDlet-1: " + name +
           ", , com.moss.elk." + name + "\nMIDlet-Jar-URL: " + name + ".jar\nMIDlet-Jar-Size: " + std::to_string(jar) +
           "\nMicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n" +
           (name.rfind("ConnectRequest", 0) == 0 ? "MIDlet-Permissions: javax.microedition.io.Connector.http\n" : "") +
           "MOSS-MIDlet-Behaviour-1: " + behaviour + "\n";
}

TEST(SessionSuite, EveryCasePassesOnAFreshDeviceAndAgainOnTheSameOne)
{
    ElkHarness h(DeviceModules());
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(h.runElk(kDeliverable, "-ra")) << "run " << run;
        const auto cases = CasesOf(h);
        EXPECT_EQ(cases.size(), 49u) << "run " << run;
        for (const auto &[name, c] : cases) {
            EXPECT_EQ(c.verdict(), Verdict::Passed) << "run " << run << ": " << name << ": " << c.summaryText();
        }
        const auto install = cases.find("Install_once");
        ASSERT_NE(install, cases.end());
        /* The first run installs the ten MIDlets; the second finds them there. */
        EXPECT_EQ(install->second.summaryText(),
                  run == 1 ? "All the installations were succesful" : "All apps  installed");
    }
    const auto leaks = h.shutDown();
    EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
}

/* Cases run alone (-rs) on a device whose MIDlets are installed, as a tester reruns one: each ends
 * with its verdict and the run goes on to its end, also when the case's delegate event had already
 * brought ELK back before the case started the test agent at its end (the agent must not keep the
 * screen with ELK suspended under it). */
struct AloneRun {
    const char *name;
    std::vector<std::string> cases;
    const char *midlet; /* a MIDlet given a behaviour of the test's own, or null */
    const char *behaviour;
    std::vector<std::pair<std::string, std::string>> verdicts; /* case, failure text ("" passes) */
};

class SessionCasesAlone : public ::testing::TestWithParam<AloneRun> {};

TEST_P(SessionCasesAlone, EndWithTheirVerdictsAndTheRunEnds)
{
    const AloneRun &r = GetParam();
    ElkHarness h(DeviceModules());
    if (r.midlet) {
        h.writeDeviceFile(std::string(kDeliverable) + "/" + r.midlet + ".jad", Descriptor(h, r.midlet, r.behaviour));
    }
    ASSERT_TRUE(h.runElk(kDeliverable, "-rs jams_IAppSession,Install_once"));
    ASSERT_EQ(CasesOf(h).at("Install_once").verdict(), Verdict::Passed);
    std::string args = "-rs jams_IAppSession";
    for (const std::string &c : r.cases)
        args += "," + c;
    ASSERT_TRUE(h.runElk(kDeliverable, args));
    EXPECT_FALSE(h.platform().applets().isRunning(h.elkApplet(kDeliverable))) << "ELK did not finish its run";
    const auto cases = CasesOf(h);
    EXPECT_EQ(cases.size(), r.verdicts.size()) << h.logText(kDeliverable, kLog);
    for (const auto &[name, failure] : r.verdicts) {
        ASSERT_EQ(cases.count(name), 1u) << name << " did not run\n" << h.logText(kDeliverable, kLog);
        const LoggedCase &c = cases.at(name);
        EXPECT_EQ(c.verdict(), failure.empty() ? Verdict::Passed : Verdict::Failed) << name << ": " << c.summaryText();
        if (!failure.empty()) {
            EXPECT_EQ(c.summaryText(), failure) << name;
        }
    }
    const auto leaks = h.shutDown();
    EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
}

const AloneRun kAloneRuns[] = {
    {"PermissionCaseThenAnother",
     {"SetPermissionQuery.1", "GetApp.1"},
     nullptr,
     "",
     {{"SetPermissionQuery.1", ""}, {"GetApp.1", ""}}},
    {"PropertyCase16", {"jams_IID_IProperty.16"}, nullptr, "", {{"jams_IID_IProperty.16", ""}}},
    {"PropertyCase13", {"jams_IID_IProperty.13"}, nullptr, "", {{"jams_IID_IProperty.13", ""}}},
    {"TimeOutAfterTheFirstEvent",
     {"jams_IID_IProperty.13", "GetApp.1"},
     "MultipleUri",
     "started; wait 100; uri elk:1",
     {{"jams_IID_IProperty.13", "Timer expired.The event \" uri_request \" is not sent within the specified time"},
      {"GetApp.1", ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SessionCasesAlone, ::testing::ValuesIn(kAloneRuns),
                         [](const ::testing::TestParamInfo<AloneRun> &info) { return std::string(info.param.name); });

TEST(SessionSuite, WithoutTheJavaManagerTheModuleReportsItselfUnsupported)
{
    ElkHarness h(DeviceModules());
    h.components().remove(jams_XRTCLSID_AppControl);
    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    const auto records = h.caseRecords(kDeliverable, kLog, "ReportUnsupported");
    EXPECT_NE(std::find(records.begin(), records.end(), "START 1 Report ELKjams_IAppSession unsupported"),
              records.end())
        << h.logText(kDeliverable, kLog);
    EXPECT_NE(std::find(records.begin(), records.end(), "RESULT UNSUPPORTED 3 "), records.end());
}

/* MIDlets that misbehave: each case fails with its own text, ends once, and the run goes on. */
struct Misbehaviour {
    const char *midlet;
    const char *behaviour;
    const char *caseName;
    const char *text;
};

class SessionMisbehaviour : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(SessionMisbehaviour, FailsTheCaseWithItsText)
{
    const Misbehaviour &m = GetParam();
    ElkHarness h(DeviceModules());
    h.writeDeviceFile(std::string(kDeliverable) + "/" + m.midlet + ".jad", Descriptor(h, m.midlet, m.behaviour));
    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    const auto cases = CasesOf(h);
    ASSERT_EQ(cases.count(m.caseName), 1u) << h.logText(kDeliverable, kLog);
    const LoggedCase &c = cases.at(m.caseName);
    EXPECT_EQ(c.verdict(), Verdict::Failed);
    EXPECT_EQ(c.summaryText(), m.text);
    /* The case ended once and the run went on to its end. */
    EXPECT_EQ(cases.size(), 49u);
    ASSERT_EQ(cases.count("Install_once"), 1u);
    EXPECT_EQ(cases.at("Install_once").verdict(), Verdict::Passed);
    const auto leaks = h.shutDown();
    EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
}

const Misbehaviour kMisbehaviours[] = {
    {"LaunchAppForSession", "wait 100", "AddRef.1",
     "Timer expired.The event \" app_started \" is not sent within the specified time"},
    {"ConnectRequest3", "started; uri elk:passed; ask javax.microedition.io.Connector.http group=7",
     "SetPermissionQuery.1",
     "The permission_query delegate hasnt received an event but the uri_request delegate received an event"},
    {"ConnectRequest3", "started; wait 100; ask javax.microedition.io.Connector.http; uri elk:failed",
     "SetPermissionQuery.1", "\"uri_request\" delegate received \" elk:failed \" "},
    {"Alert2", "started; wait 500; uri elk:early; alert ams://useralert", "HandleAlert.2",
     "Alert not received before URI request"},
    {"Alert2", "started", "HandleAlert.2", "Timeout"},
};
const char *const kMisbehaviourNames[] = {"NoStartEvent", "UriBeforeQuery", "WrongUri", "UriBeforeAlert", "NoAlert"};

INSTANTIATE_TEST_SUITE_P(Cases, SessionMisbehaviour, ::testing::ValuesIn(kMisbehaviours),
                         [](const ::testing::TestParamInfo<Misbehaviour> &info) {
                             return std::string(kMisbehaviourNames[info.index]);
                         });

} // namespace
