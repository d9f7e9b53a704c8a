/* The platform inventory suite against a module information fake: what each walk logs for modules
 * with and without resources, stop IDs, zero-started class lists and failing platform calls. */
#include "ElkTestSupport.h"

namespace elk_testing {
namespace {

const XRTClsId kSuite = 0x0105E8FEu;

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        bytes.insert(bytes.end(), (const uint8_t *)&w, (const uint8_t *)&w + 4);
    }
    return bytes;
}

/* Applet records: 20 bytes each, the class ID first. */
std::vector<uint8_t> Applets(std::initializer_list<uint32_t> ids)
{
    std::vector<uint8_t> bytes;
    for (uint32_t id : ids) {
        auto rec = Words({id, 0, 0, 0, 0});
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    }
    return bytes;
}

class PlatformSuiteTest : public ElkTest {
protected:
    IELKExt *suite = nullptr;
    ELKTestList *list = nullptr;

    void SetUp() override
    {
        p.resStrings[{"elkplatformtests.mif", 8}] = u"1.2.3";
        void *obj = nullptr;
        ASSERT_EQ(ELKMod_CreateTestModule(kSuite, p.shell(), p.module(), &obj), XRT_SUCCESS);
        suite = (IELKExt *)obj;
    }
    void TearDown() override
    {
        ELKExt_FreeTestList(list);
        if (suite) {
            IELKEXT_Release(suite);
        }
        ElkTest::TearDown();
    }
    /* Runs case `index` of the suite's list and returns what it logged, one line per call. */
    std::vector<std::string> runCase(int index)
    {
        if (!list) {
            char name[ELK_MODNAME_MAX] = {0};
            list = IELKEXT_GetTestList(suite, name);
        }
        EXPECT_NE(list, nullptr);
        p.logCalls.clear();
        list->entries[index].run(suite);
        std::vector<std::string> lines;
        for (auto &c : p.logCalls) {
            lines.push_back(c.op + ":" + c.text + (c.op == "SetResult" ? ":" + std::to_string(c.a) + "," + std::to_string(c.b) : ""));
        }
        return lines;
    }
};

TEST_F(PlatformSuiteTest, ListOffersTwoAutomatedCasesAndTheVersion)
{
    char name[ELK_MODNAME_MAX] = {0};
    list = IELKEXT_GetTestList(suite, name);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(name, "Platform");
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->entries[0].name, "ApplicationsOnDevice");
    EXPECT_STREQ(list->entries[1].name, "ExtensionsOnDevice");
    EXPECT_EQ(list->entries[0].kind, ELK_KIND_AUTO);
    EXPECT_EQ(list->entries[1].resume, nullptr);
    ASSERT_EQ(p.callsOf("WriteModVersion").size(), 1u);
    EXPECT_EQ(p.callsOf("WriteModVersion")[0].text, "1.2.3");
}

TEST_F(PlatformSuiteTest, MissingVersionStringOffersNoList)
{
    p.resStrings.clear();
    char name[ELK_MODNAME_MAX] = {0};
    EXPECT_EQ(IELKEXT_GetTestList(suite, name), nullptr);
    EXPECT_EQ(IELKEXT_GetTestList(suite, nullptr), nullptr);
    auto results = p.callsOf("SetResult");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "Failed to load mif file");
    EXPECT_EQ(results[0].a, ELKLOG_FAILED);
}

struct WalkCase {
    const char *what;
    std::vector<FakeModInfoModule> modules;
    int caseIndex; /* 0 applets, 1 extension classes */
    std::vector<std::string> logged;
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.what; }

class WalkTest : public PlatformSuiteTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, LogsOneLinePerContributingModuleAndTheSummary)
{
    p.modInfo = GetParam().modules;
    p.appletClasses = {0x400};
    EXPECT_EQ(runCase(GetParam().caseIndex), GetParam().logged) << GetParam().what;
}

FakeModInfoModule Mod(XRTModId id, const char *name, std::map<uint32_t, std::vector<uint8_t>> records)
{
    FakeModInfoModule m;
    m.id = id;
    m.name = name;
    m.records = std::move(records);
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Platform, WalkTest,
    ::testing::Values(
        WalkCase{"two applets",
                 {Mod(1, "apps", {{2, Applets({0x100, 0x200})}})},
                 0,
                 {"Start:Applications On Device", "LogInfo:Device App Info|apps 0x100\", \"0x200",
                  "LogValue:DEVICE_APP_CLASSID=0x100\", \"0x200", "SetResult:(null):6,1"}},
        WalkCase{"no resource, stop ID first, one applet after a stop",
                 {Mod(1, "none", {}), Mod(2, "stopped", {{2, Applets({0x01075558, 0x600})}}),
                  Mod(3, "late", {{2, Applets({0x700, 0x01042E62, 0x800})}})},
                 0,
                 {"Start:Applications On Device", "LogInfo:Device App Info|late 0x700",
                  "LogValue:DEVICE_APP_CLASSID=0x700", "SetResult:(null):6,1"}},
        WalkCase{"extension classes end at zero or at an applet",
                 {Mod(1, "ext", {{1, Words({0x300, 0x301, 0x400, 0x302})}}), Mod(2, "zero", {{1, Words({0, 0x900})}}),
                  Mod(3, "more", {{1, Words({0xabc})}})},
                 1,
                 {"Start:Extensions On Device", "LogInfo:Device Ext Info|ext 0x300\", \"0x301",
                  "LogInfo:Device Ext Info|more 0xabc", "LogValue:DEVICE_EXT_CLASSID=0x300\", \"0x301\", \"0xabc",
                  "SetResult:(null):6,0"}},
        WalkCase{"nothing at all",
                 {Mod(1, "none", {})},
                 1,
                 {"Start:Extensions On Device", "LogValue:DEVICE_EXT_CLASSID=", "SetResult:(null):6,0"}},
        WalkCase{"a failing module is logged and the walk goes on",
                 [] {
                     auto bad = Mod(1, "bad", {{2, Applets({0x100})}});
                     bad.rscError = 5;
                     auto nameless = Mod(2, "", {{2, Applets({0x200})}});
                     nameless.nameError = 7;
                     return std::vector<FakeModInfoModule>{bad, nameless, Mod(3, "good", {{2, Applets({0x300})}})};
                 }(),
                 0,
                 {"Start:Applications On Device", "SetResult:Err = 5:2,1", "SetResult:Err = 7:2,1",
                  "LogInfo:Device App Info| 0x200", "LogInfo:Device App Info|good 0x300",
                  "LogValue:DEVICE_APP_CLASSID=0x200\", \"0x300", "SetResult:(null):6,1"}}));

TEST_F(PlatformSuiteTest, WalkEndsEarlyWhenThePlatformCannotAnswer)
{
    p.modInfoIdsError = 9;
    EXPECT_EQ(runCase(0), (std::vector<std::string>{"Start:Applications On Device", "SetResult:Err = 9:2,1"}));
    p.modInfoIdsError = 0;
    p.refuseClasses.insert(XRTCLSID_ModInfo);
    EXPECT_EQ(runCase(1), (std::vector<std::string>{"Start:Extensions On Device", "SetResult:Err = 3:2,0"}));
}

TEST_F(PlatformSuiteTest, RunningTheExtensionWalkTwiceGivesTheSameValue)
{
    p.modInfo = {Mod(1, "ext", {{1, Words({0x300})}}), Mod(2, "other", {{1, Words({0x301})}})};
    auto first = runCase(1);
    auto second = runCase(1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[3], "LogValue:DEVICE_EXT_CLASSID=0x300\", \"0x301");
}

TEST_F(PlatformSuiteTest, OutOfMemoryInsideTheWalkIsLoggedAsAFailure)
{
    p.modInfo = {Mod(1, "apps", {{2, Applets({0x100})}})};
    char name[ELK_MODNAME_MAX] = {0};
    list = IELKEXT_GetTestList(suite, name);
    ASSERT_NE(list, nullptr);
    /* Refuse each allocation of the walk in turn: the case always ends, logs and leaks nothing. */
    for (long skip = 0; skip < 6; ++skip) {
        p.logCalls.clear();
        p.failAllocAfter = p.allocations() + skip;
        list->entries[0].run(suite);
        p.failAllocAfter = -1;
        ASSERT_FALSE(p.logCalls.empty());
        EXPECT_EQ(p.logCalls.front().op, "Start");
    }
}

TEST_F(PlatformSuiteTest, OtherClassIdsAreNotTheSuite)
{
    void *obj = (void *)&obj;
    EXPECT_EQ(ELKMod_CreateTestModule(0x1234, p.shell(), p.module(), &obj), XRT_EFAILED);
    EXPECT_EQ(obj, nullptr);
}

} // namespace
} // namespace elk_testing
