/* The platform inventory suite on the simulator: elkplatformtests runs on a throwaway device that
 * holds the modules each test describes, and the test reads back what the cases logged. Failing
 * platform calls come from a module information double that wraps the real component. */
#include "ELKPlatformTests.h"
#include "testing/ElkHarness.h"

#include <xrt/IModInfo.h>
#include <elk/IELKExt.h>

#include "core/ObjectBase.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using moss::testing::ElkHarness;
using Records = std::vector<std::string>;

// Folder and module name of the deliverable under test.
const char kDeliverable[] = "elkplatformtests";
// Name of the log whose records the tests read back.
const char kLog[] = "platform";

/* What the module information double gets wrong, by module name. */
struct ModInfoFaults {
    // A nonzero value makes every GetModIds call return it without reaching the real component.
    XRTResult idsError = 0;
    // Keyed by module name; calls for a listed module return that code instead of reaching the
    // real component.
    std::map<std::string, XRTResult> rscErrors;
    std::map<std::string, XRTResult> nameErrors;
    // Runs only on the sizing call, the one with a null ID buffer, so it fires before the suite
    // allocates its ID array.
    std::function<void()> onListingModules; /* runs when the suite asks for the module IDs */
};

/* The real module information component underneath, with chosen calls failing. */
struct FaultyModInfo : moss::Counted<FaultyModInfo, IModInfo> {
    // The interface pointer the suite receives; each table function gets it back as p.
    IModInfo face;
    uint32_t references = 1;
    // Reference to the real component, released by the destructor.
    IModInfo *real = nullptr;
    // Points at the test's fault set, which has to outlive this component.
    const ModInfoFaults *faults = nullptr;
    ~FaultyModInfo()
    {
        IMODINFO_Release(real);
    }

    static FaultyModInfo *of(IModInfo *p)
    {
        return self(p);
    }
    // Reads the name from the real component, bypassing the faults, to key the fault lookup; the
    // buffer is zero-filled first and holds up to 63 characters.
    std::string nameOf(XRTModId mod)
    {
        char name[64] = {0};
        uint32_t size = 0;
        IMODINFO_GetModName(real, mod, name, sizeof name, &size);
        return name;
    }
    // Returns XRT_SUCCESS for modules not listed, so the callers treat any nonzero result as the
    // fault.
    static XRTResult fault(const std::map<std::string, XRTResult> &errors, const std::string &name)
    {
        auto it = errors.find(name);
        return it == errors.end() ? XRT_SUCCESS : it->second;
    }
};

XRTResult FaultyGetModIds(IModInfo *p, XRTModId *ids, uint32_t count, uint32_t *outCount)
{
    FaultyModInfo *m = FaultyModInfo::of(p);
    if (m->faults->idsError) return m->faults->idsError;
    if (m->faults->onListingModules && !ids) m->faults->onListingModules();
    return IMODINFO_GetModIds(m->real, ids, count, outCount);
}
XRTResult FaultyGetModRsc(IModInfo *p, XRTModId mod, uint32_t type, uint32_t id, uint32_t asText, void *buf,
                          uint32_t size, uint32_t *outSize)
{
    FaultyModInfo *m = FaultyModInfo::of(p);
    // The fault applies to both the sizing call and the reading call for that module.
    if (XRTResult r = FaultyModInfo::fault(m->faults->rscErrors, m->nameOf(mod))) return r;
    return IMODINFO_GetModRsc(m->real, mod, type, id, asText, buf, size, outSize);
}
XRTResult FaultyGetModName(IModInfo *p, XRTModId mod, char *buf, uint32_t size, uint32_t *outSize)
{
    FaultyModInfo *m = FaultyModInfo::of(p);
    if (XRTResult r = FaultyModInfo::fault(m->faults->nameErrors, m->nameOf(mod))) return r;
    return IMODINFO_GetModName(m->real, mod, buf, size, outSize);
}
// The remaining calls pass straight through to the real component.
XRTResult FaultyGetModFromClass(IModInfo *p, XRTClsId cls, XRTModId *out)
{
    return IMODINFO_GetModFromClass(FaultyModInfo::of(p)->real, cls, out);
}
XRTResult FaultyGetModFromName(IModInfo *p, const char *name, XRTModId *out)
{
    return IMODINFO_GetModFromName(FaultyModInfo::of(p)->real, name, out);
}
XRTResult FaultyGetClassRecord(IModInfo *p, uint32_t kind, XRTClsId cls, void *buf, uint32_t size, uint32_t *out)
{
    return IMODINFO_GetClassRecord(FaultyModInfo::of(p)->real, kind, cls, buf, size, out);
}

// Entries follow the order of IModInfoVtbl: the reference and query functions, then the module
// information calls.
const IModInfoVtbl kFaultyTable = {FaultyModInfo::addRef, FaultyModInfo::release, FaultyModInfo::queryInterface,
                                   FaultyGetModIds,       FaultyGetModRsc,        FaultyGetModName,
                                   FaultyGetModFromClass, FaultyGetModFromName,   FaultyGetClassRecord};

/* Replaces the device's module information component with the double for this test. */
void InstallFaults(ElkHarness &h, const ModInfoFaults &faults)
{
    // Taken before the replacement is added, so the double wraps the real component rather than
    // itself.
    moss::ComponentFactory real = ElkHarness::realFactory(XRTCLSID_ModInfo);
    // The factory captures faults by reference, so the ModInfoFaults object must live as long as
    // the harness can create the component.
    h.components().add(XRTCLSID_ModInfo, "module information with faults",
                       [real, &faults](const moss::ComponentContext &ctx, void **out) -> XRTResult {
                           void *inner = nullptr;
                           // A failure of the real factory is passed on and no double is created.
                           if (XRTResult r = real(ctx, &inner)) return r;
                           auto *m = new FaultyModInfo;
                           m->face.pvt = &kFaultyTable;
                           m->real = static_cast<IModInfo *>(inner);
                           m->faults = &faults;
                           *out = &m->face;
                           return XRT_SUCCESS;
                       });
}

/* A device with the suite and the given modules (name, module information body) and nothing else. */
class PlatformSuiteTest : public ::testing::Test {
  protected:
    // A device holding only the suite's deliverable.
    ElkHarness h{{kDeliverable}};
    ModInfoFaults faults;

    void SetUp() override
    {
        // Removing the built-in applets leaves the suite and each test's added modules as the only
        // modules walked.
        h.removeBuiltInApplets();
    }
    void TearDown() override
    {
        // Shutting down returns the device's leak report, which must be empty after every test.
        auto leaks = h.shutDown();
        EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
    }
    // Runs one case by name and returns only that case's records.
    Records runCase(const std::string &name)
    {
        EXPECT_TRUE(h.runElk(kDeliverable, "-rs Platform," + name));
        return h.caseRecords(kDeliverable, kLog, name);
    }
};

/* What the suite itself declares: its two applets, and the test module class before them. */
const char kOwnApplets[] = "INFO Device App Info: elkplatformtests 0x1075561\", \"0x1087919";
// The suite's own lines in each walk: two applet IDs, but a single class ID in the extension walk,
// each line without the outer quotes of its first and last ID.
const char kOwnExtensions[] = "INFO Device Ext Info: elkplatformtests 0x105e8fe";

// "-ra" runs every case; the version comes from string 8 of the suite's module information file,
// and POSTPROGRESS results still count as passed.
TEST_F(PlatformSuiteTest, AnUnattendedRunLogsTheVersionAndBothAutomatedCases)
{
    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    auto doc = h.log(kDeliverable, kLog);
    ASSERT_NE(doc.latest(), nullptr);
    ASSERT_FALSE(doc.latest()->runs.empty());
    const auto &run = doc.latest()->runs.front();
    EXPECT_EQ(run.module, "Platform");
    EXPECT_EQ(run.version, "1.0.0");
    ASSERT_EQ(run.cases.size(), 2u);
    EXPECT_EQ(run.cases[0].name, "ApplicationsOnDevice");
    EXPECT_EQ(run.cases[1].name, "ExtensionsOnDevice");
    for (const auto &c : run.cases)
        EXPECT_EQ(c.verdict(), moss::elklog::Verdict::Passed) << c.name;
}

// Deleting the line for string 8 makes the version unreadable, so GetTestList fails and the
// session holds no case record.
TEST_F(PlatformSuiteTest, MissingVersionStringOffersNoList)
{
    std::string mif = h.readDeviceFile("elkplatformtests/elkplatformtests.mif");
    const size_t at = mif.find("string 8 ");
    ASSERT_NE(at, std::string::npos);
    mif.erase(at, mif.find('\n', at) + 1 - at);
    h.writeDeviceFile("elkplatformtests/elkplatformtests.mif", mif);

    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    Records session = h.sessionRecords(kDeliverable, kLog);
    EXPECT_NE(std::find(session.begin(), session.end(), "RESULT FAILED 0 Failed to load mif file"), session.end())
        << ::testing::PrintToString(session);
    for (const auto &line : session)
        EXPECT_NE(line.rfind("CASE 1 ", 0), 0u) << line;
}

// A null name buffer makes GetTestList return null before it reads anything.
TEST_F(PlatformSuiteTest, ListingNeedsANameBuffer)
{
    moss::Platform &platform = h.platform();
    moss::Module *module = platform.module(kDeliverable);
    ASSERT_NE(module, nullptr);
    moss::CallScope scope(platform, module);
    void *obj = nullptr;
    ASSERT_EQ(platform.createInstance(XRTCLSID_ELKPLATFORMTESTS_TESTMODULE, module, &obj), XRT_SUCCESS);
    IELKExt *suite = static_cast<IELKExt *>(obj);
    EXPECT_EQ(IELKEXT_GetTestList(suite, nullptr), nullptr);
    IELKEXT_Release(suite);
}

// One walk scenario: the modules to install, the faults by module name, the case to run and its
// exact records.
struct WalkCase {
    const char *what;
    std::vector<std::pair<std::string, std::string>> modules; /* name, module information body */
    std::map<std::string, XRTResult> rscErrors, nameErrors;
    const char *caseName;
    Records logged;
};

// Prints only the description, so a failing parameter is named readably.
void PrintTo(const WalkCase &c, std::ostream *os)
{
    *os << c.what;
}

class WalkTest : public PlatformSuiteTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, LogsOneLinePerContributingModuleAndTheSummary)
{
    for (const auto &[name, body] : GetParam().modules)
        h.addModule(name, body);
    // Faults are copied into the fixture's member, which the double reads by reference during the
    // run.
    faults.rscErrors = GetParam().rscErrors;
    faults.nameErrors = GetParam().nameErrors;
    InstallFaults(h, faults);
    EXPECT_EQ(runCase(GetParam().caseName), GetParam().logged);
}

/* Module folders sort after "elkplatformtests", so the suite's own line comes first. */
INSTANTIATE_TEST_SUITE_P(
    Platform, WalkTest,
    ::testing::Values(
        WalkCase{"two applets",
                 {{"p1-apps", "binary 0x5000 2 words 0x100 0 0 0 0 0x200 0 0 0 0\n"}},
                 {},
                 {},
                 "ApplicationsOnDevice",
                 {"START 1 Applications On Device", kOwnApplets, "INFO Device App Info: p1-apps 0x100\", \"0x200",
                  "VALUE DEVICE_APP_CLASSID = 0x1075561\", \"0x1087919\", \"0x100\", \"0x200",
                  "RESULT POSTPROGRESS 1 "}},
        WalkCase{"no resource, stop ID first, one applet after a stop",
                 {{"p1-none", ""},
                  {"p2-stopped", "binary 0x5000 2 words 0x01075558 0 0 0 0 0x600 0 0 0 0\n"},
                  {"p3-late", "binary 0x5000 2 words 0x700 0 0 0 0 0x01042E62 0 0 0 0 0x800 0 0 0 0\n"}},
                 {},
                 {},
                 "ApplicationsOnDevice",
                 {"START 1 Applications On Device", kOwnApplets, "INFO Device App Info: p3-late 0x700",
                  "VALUE DEVICE_APP_CLASSID = 0x1075561\", \"0x1087919\", \"0x700", "RESULT POSTPROGRESS 1 "}},
        WalkCase{"extension classes end at zero or at an applet",
                 {{"p1-ext", "class 0x400 applet\nbinary 0x5000 1 words 0x300 0x301 0x400 0x302\n"},
                  {"p2-zero", "binary 0x5000 1 words 0 0x900\n"},
                  {"p3-more", "binary 0x5000 1 words 0xabc\n"}},
                 {},
                 {},
                 "ExtensionsOnDevice",
                 {"START 1 Extensions On Device", kOwnExtensions, "INFO Device Ext Info: p1-ext 0x300\", \"0x301",
                  "INFO Device Ext Info: p3-more 0xabc",
                  "VALUE DEVICE_EXT_CLASSID = 0x105e8fe\", \"0x300\", \"0x301\", \"0xabc", "RESULT POSTPROGRESS 0 "}},
        WalkCase{"a failing module is logged and the walk goes on",
                 {{"p1-bad", "binary 0x5000 2 words 0x100 0 0 0 0\n"},
                  {"p2-nameless", "binary 0x5000 2 words 0x200 0 0 0 0\n"},
                  {"p3-good", "binary 0x5000 2 words 0x300 0 0 0 0\n"}},
                 {{"p1-bad", 5}},
                 {{"p2-nameless", 7}},
                 "ApplicationsOnDevice",
                 {"START 1 Applications On Device", kOwnApplets, "RESULT FAILED 1 Err = 5", "RESULT FAILED 1 Err = 7",
                  "INFO Device App Info:  0x200", "INFO Device App Info: p3-good 0x300",
                  "VALUE DEVICE_APP_CLASSID = 0x1075561\", \"0x1087919\", \"0x200\", \"0x300",
                  "RESULT POSTPROGRESS 1 "}}));

// A failing module list ends the walk with only its failure, logging no value and no POSTPROGRESS
// result.
TEST_F(PlatformSuiteTest, WalkEndsEarlyWhenTheModuleListCannotBeRead)
{
    faults.idsError = 9;
    InstallFaults(h, faults);
    EXPECT_EQ(runCase("ApplicationsOnDevice"), (Records{"START 1 Applications On Device", "RESULT FAILED 1 Err = 9"}));
}

// Without the component, CreateInstance fails and its code is logged with the extension flag 0.
TEST_F(PlatformSuiteTest, WalkEndsEarlyWithoutModuleInformation)
{
    h.components().remove(XRTCLSID_ModInfo);
    EXPECT_EQ(runCase("ExtensionsOnDevice"), (Records{"START 1 Extensions On Device", "RESULT FAILED 0 Err = 3"}));
}

TEST_F(PlatformSuiteTest, EachWalkStartsFromAnEmptyList)
{
    /* Both cases run on one suite object: the extensions walk must not carry the applets over. */
    h.addModule("p1-ext", "class 0x400 applet\nbinary 0x5000 1 words 0x300\n");
    // The class declared as an applet appears in the applet walk, while the extension walk lists
    // 0x300 and 0x301 only.
    h.addModule("p2-other", "binary 0x5000 1 words 0x301\n");
    ASSERT_TRUE(h.runElk(kDeliverable, "-ra"));
    Records apps = h.caseRecords(kDeliverable, kLog, "ApplicationsOnDevice");
    EXPECT_NE(std::find(apps.begin(), apps.end(), "VALUE DEVICE_APP_CLASSID = 0x1075561\", \"0x1087919\", \"0x400"),
              apps.end())
        << ::testing::PrintToString(apps);
    Records exts = h.caseRecords(kDeliverable, kLog, "ExtensionsOnDevice");
    EXPECT_NE(std::find(exts.begin(), exts.end(), "VALUE DEVICE_EXT_CLASSID = 0x105e8fe\", \"0x300\", \"0x301"),
              exts.end())
        << ::testing::PrintToString(exts);
}

TEST_F(PlatformSuiteTest, OutOfMemoryInsideTheWalkEndsTheCaseAndLeaksNothing)
{
    /* Refuse each allocation of the walk in turn, counted from the moment it asks for the modules:
     * the case always ends with its start logged, and the device's leak report stays empty. */
    for (uint64_t nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth));
        // A fresh device for each round, so its allocation counters and leak report start clean.
        ElkHarness run{{kDeliverable}};
        run.removeBuiltInApplets();
        run.addModule("p1-apps", "binary 0x5000 2 words 0x100 0 0 0 0\n");
        ModInfoFaults armed;
        // Counting starts at the suite's sizing call for the module list, so nth selects the nth
        // allocation of the walk.
        armed.onListingModules = [&run, nth] { run.failAllocation(nth); };
        InstallFaults(run, armed);
        ASSERT_TRUE(run.runElk(kDeliverable, "-rs Platform,ApplicationsOnDevice"));
        // Exactly one refusal shows that the nth allocation was reached inside the walk.
        EXPECT_EQ(run.platform().heap().failedCount(), 1u);
        Records records = run.caseRecords(kDeliverable, kLog, "ApplicationsOnDevice");
        ASSERT_FALSE(records.empty());
        // The start record is logged before the walk, so it is there whichever allocation is
        // refused.
        EXPECT_EQ(records.front(), "START 1 Applications On Device");
        auto leaks = run.shutDown();
        EXPECT_TRUE(leaks.empty()) << ElkHarness::describe(leaks);
    }
}

TEST_F(PlatformSuiteTest, OtherClassIdsAreNotTheSuite)
{
    /* A class the module information gives the deliverable but its code does not answer for. */
    const std::string mifPath = std::string(kDeliverable) + "/" + kDeliverable + ".mif";
    // Adds a class to the module information that the suite's identity does not list.
    h.writeDeviceFile(mifPath, h.readDeviceFile(mifPath) + "class 0x0F001234 class Stray\n");
    moss::Platform &platform = h.platform();
    moss::Module *module = platform.module(kDeliverable);
    ASSERT_NE(module, nullptr);
    // Starts non-null so the check below proves createInstance cleared it.
    void *obj = &obj;
    EXPECT_EQ(platform.createInstance(0x0F001234, module, &obj), XRT_EFAILED);
    EXPECT_EQ(obj, nullptr);
}

} // namespace
