/* "elk.cfg", the module list and discovery, and the test agent's configuration strings. */
#include "ElkTestSupport.h"

namespace elk_testing {
namespace {

std::string Record(std::initializer_list<int32_t> fields)
{
    std::string bytes;
    for (int32_t f : fields) {
        bytes.append((const char *)&f, 4);
    }
    return bytes;
}

ELKConfig FileRecord(FakePlatform &p)
{
    ELKConfig cfg{};
    std::string bytes = p.readFile(ELK_FILE_CFG);
    EXPECT_EQ(bytes.size(), sizeof(cfg));
    std::memcpy(&cfg, bytes.data(), std::min(bytes.size(), sizeof(cfg)));
    return cfg;
}

bool Same(const ELKConfig &a, const ELKConfig &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

struct SetterCase {
    const char *what;
    bool haveFile;
    std::string initial;
    void (*set)(ELKApp *);
    ELKConfig expected;
};

void PrintTo(const SetterCase &c, std::ostream *os) { *os << c.what; }

class CfgSetterTest : public ElkTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(CfgSetterTest, RepairsTheFileAndChangesOneField)
{
    const SetterCase &c = GetParam();
    if (c.haveFile) {
        p.writeFile(ELK_FILE_CFG, c.initial);
    }
    ELKApp *app = bareApplet({});
    c.set(app);
    EXPECT_TRUE(Same(FileRecord(p), c.expected)) << c.what;
    ELKConfig read{};
    ASSERT_TRUE(ELKCfg_Read(app, &read));
    EXPECT_TRUE(Same(read, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cfg, CfgSetterTest,
    ::testing::Values(
        SetterCase{"no file", false, "", [](ELKApp *a) { ELKCfg_SetMode(a, 2); }, ELKConfig{0, 0, 2, 0, 0, 0}},
        SetterCase{"23 bytes", true, Record({1, 2, 0, 7, 5}) + "abc",
                   [](ELKApp *a) { ELKCfg_SetRunOption(a, 2); }, ELKConfig{0, 2, 0, 0, 0, 0}},
        SetterCase{"empty", true, "", [](ELKApp *a) { ELKCfg_SetConfigured(a, 1); }, ELKConfig{0, 0, 0, 0, 0, 1}},
        SetterCase{"valid", true, Record({1, 2, 1, 7, 5, 0}), [](ELKApp *a) { ELKCfg_SetLogFilter(a, 0); },
                   ELKConfig{0, 2, 1, 7, 5, 0}},
        SetterCase{"session single keeps the number", true, Record({0, 0, 1, 7, 5, 0}),
                   [](ELKApp *a) { ELKCfg_SetLogSession(a, 4, 17); }, ELKConfig{0, 0, 1, 7, 4, 0}},
        SetterCase{"multi above 999 wraps", true, Record({0, 0, 1, 7, 5, 0}),
                   [](ELKApp *a) { ELKCfg_SetLogSession(a, 5, 1000); }, ELKConfig{0, 0, 1, 0, 5, 0}},
        SetterCase{"multi stores the number", true, Record({0, 0, 1, 7, 4, 0}),
                   [](ELKApp *a) { ELKCfg_SetLogSession(a, 5, 17); }, ELKConfig{0, 0, 1, 17, 5, 0}},
        SetterCase{"number 0 keeps it", true, Record({0, 0, 1, 7, 4, 0}),
                   [](ELKApp *a) { ELKCfg_SetLogSession(a, 5, 0); }, ELKConfig{0, 0, 1, 7, 5, 0}}));

TEST_F(ElkTest, ShortOrMissingCfgReadsAsAbsentAndIsDeleted)
{
    ELKApp *app = bareApplet({});
    ELKConfig cfg{};
    EXPECT_FALSE(ELKCfg_Read(app, &cfg));
    p.writeFile(ELK_FILE_CFG, std::string(23, '\x01'));
    EXPECT_FALSE(ELKCfg_Read(app, &cfg));
    EXPECT_FALSE(p.exists(ELK_FILE_CFG));
    EXPECT_EQ(ELKCfg_SessionValue(app), 0);
}

TEST_F(ElkTest, StartWithoutCfgWritesTheDefaults)
{
    script({{"a", ELK_KIND_AUTO}});
    ASSERT_TRUE(p.start(kKernelApplet, nullptr));
    p.run();
    /* Defaults: all cases, all results, single session, kernel mode; the run's session raise does
     * not change a single-session number. */
    EXPECT_TRUE(Same(FileRecord(p), ELKConfig{0, 0, 1, 0, 4, 0}));
    /* The debug file starts with the first status, shown before the applet has its file manager. */
    ASSERT_FALSE(p.debugLines().empty());
    EXPECT_EQ(p.debugLines().front(), "ELK START");
}

TEST_F(ElkTest, DiscoveryOrdersModulesAndFoldsLetterCase)
{
    p.userApplet = 0; /* only "u:" marks user-mode modules */
    p.registry = {{"elk:Zeta", 0x100}, {"elk:alpha", 0x101}, {"other:Skip", 0x102}, {"elk:Beta", 0x103},
                  {"elk:ALPHA", 0x104}, {"elk:u:Gamma", 0x105},
                  {"elk:AVeryLongModuleNameThatGoesOnAndOnBeyondTheField", 0x106}};
    ELKApp *app = bareApplet({});
    ASSERT_NE(ELKCfg_DiscoverModules(app), nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < app->modules->count; ++i) {
        names.push_back(app->modules->entries[i].name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "AVeryLongModuleNameThatGoesOnAn", "Beta", "Gamma", "Zeta"}));
    EXPECT_EQ(app->modules->entries[0].clsId, 0x101u);
    EXPECT_EQ(app->modules->entries[3].userMode, 1);
    EXPECT_EQ(app->modules->entries[2].userMode, 0);
    /* One zeroed entry stands behind the last. */
    EXPECT_EQ(app->modules->entries[app->modules->count].clsId, 0u);
}

TEST_F(ElkTest, DeliverableWithUserAppletMarksEveryModule)
{
    p.registry = {{"elk:Beta", 0x103}};
    ELKApp *app = bareApplet({});
    ASSERT_NE(ELKCfg_DiscoverModules(app), nullptr);
    EXPECT_EQ(app->modules->entries[0].userMode, 1);
}

TEST_F(ElkTest, FailedGrowthDropsTheListWithoutLeaking)
{
    ELKApp *app = bareApplet({"Beta"});
    p.failAllocAfter = p.allocations();
    EXPECT_FALSE(ELKCfg_AddModule(app, 0x200, "Alpha", 0));
    EXPECT_EQ(app->modules, nullptr);
    p.failAllocAfter = -1;
}

TEST_F(ElkTest, InsertingKeepsTheRunListOnItsModules)
{
    ELKApp *app = bareApplet({"Beta", "Delta"});
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-ra Delta:Beta"));
    ASSERT_TRUE(ELKCfg_AddModule(app, 0x300, "Alpha", 0));
    ASSERT_TRUE(ELKCfg_AddModule(app, 0x301, "Charlie", 0));
    EXPECT_EQ(runList(app), (std::vector<std::string>{"Delta/3", "Beta/3"}));
}

struct NamesCase {
    const char *cfg;
    const char *name;
    bool named;
};

void PrintTo(const NamesCase &c, std::ostream *os) { *os << c.cfg << " names " << c.name; }

class NamesCaseTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NamesCaseTest, ConfigurationLineNamesCases)
{
    FakePlatform p;
    EXPECT_EQ(ELKCfg_NamesCase(GetParam().cfg, GetParam().name) != 0, GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(Cfg, NamesCaseTest,
                         ::testing::Values(NamesCase{"Platform:*", "Anything", true},
                                           NamesCase{"Platform:ApplicationsOnDevice:", "ApplicationsOnDevice", true},
                                           NamesCase{"Platform:ApplicationsOnDevice:", "Applications", false},
                                           NamesCase{"Platform:ApplicationsOnDevice:", "OnDevice", false},
                                           NamesCase{"Platform:a:b:", "b", true},
                                           NamesCase{"Platform", "Platform", false}));

TEST_F(ElkTest, ConfiguredLinesMarkTheirModules)
{
    p.resStrings[{ELK_FILE_TESTCONFIG, 1000}] = u"beta:*";
    p.resStrings[{ELK_FILE_TESTCONFIG, 1001}] = u"Gamma:one:";
    p.resStrings[{ELK_FILE_TESTCONFIG, 1003}] = u"Delta:*"; /* after a gap: not read */
    ELKApp *app = bareApplet({"Beta", "Delta", "Gamma"});
    ELKCfg_MarkConfigured(app);
    EXPECT_EQ(app->modules->entries[0].cfgStringId, 1000);
    EXPECT_EQ(app->modules->entries[1].cfgStringId, 0);
    EXPECT_EQ(app->modules->entries[2].cfgStringId, 1001);
}

TEST_F(ElkTest, ConfigurationValuesAndMissingStrings)
{
    p.resStrings[{ELK_FILE_TESTCONFIG, 101}] = u"2";
    p.resStrings[{ELK_FILE_TESTCONFIG, 102}] = u"1";
    ELKApp *app = bareApplet({});
    ELKTest_EffectiveOptions(app, ELK_RUN_CONFIGURED);
    EXPECT_EQ(app->effFilter, 1);  /* missing 100: failures only */
    EXPECT_EQ(app->effRunType, 5); /* interactive only */
    EXPECT_EQ(app->effMode, ELK_MODE_KERNEL);
    EXPECT_EQ(lastStatus(), "Error: failed LoadRes 100");
    p.resStrings[{ELK_FILE_TESTCONFIG, 100}] = u"3";
    p.resStrings.erase({ELK_FILE_TESTCONFIG, 102});
    p.resStrings[{ELK_FILE_TESTCONFIG, 101}] = u"1";
    ELKTest_EffectiveOptions(app, ELK_RUN_CONFIGURED);
    EXPECT_EQ(app->effFilter, 0);
    EXPECT_EQ(app->effRunType, 4);
    EXPECT_EQ(app->effMode, ELK_MODE_BOTH);
}

} // namespace
} // namespace elk_testing
