/* "elk.cfg", the module list and discovery, and the test agent's configuration strings, on the
 * simulator. */
#include "ElkDeviceTest.h"

#include <cstring>

namespace elk_testing {
namespace {

// Packs each value as 4 raw bytes in host order. Six values make a whole record for the valid
// cases. Five values plus "abc" make the 23-byte short file that Cfg_Open must throw away.
std::string Record(std::initializer_list<int32_t> fields)
{
    std::string bytes;
    for (int32_t f : fields) {
        bytes.append((const char *)&f, 4);
    }
    return bytes;
}

// The size check is reported, but the copy is capped at the record's size. So a file of the wrong
// length still gives a record to compare, and nothing is read past the string.
ELKConfig FileRecord(const std::string &bytes)
{
    ELKConfig cfg{};
    EXPECT_EQ(bytes.size(), sizeof(cfg));
    std::memcpy(&cfg, bytes.data(), std::min(bytes.size(), sizeof(cfg)));
    return cfg;
}

// Compares byte for byte, so every field counts, including those a case leaves at zero.
bool Same(const ELKConfig &a, const ELKConfig &b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// One setter scenario: whether elk.cfg is written first and with which bytes, the setter to call,
// and the whole record expected afterwards. When haveFile is false, the setter's Cfg_Open has to
// create the file.
struct SetterCase {
    const char *what;
    bool haveFile;
    std::string initial;
    void (*set)(ELKApp *);
    ELKConfig expected;
};

// Lets gtest name a failing parameter by its label instead of dumping its bytes.
void PrintTo(const SetterCase &c, std::ostream *os)
{
    *os << c.what;
}

class CfgSetterTest : public ElkDeviceTest, public ::testing::WithParamInterface<SetterCase> {};

// Checks both the file and ELKCfg_Read. The setter must leave a whole record on disk, not only
// change the app's mirror.
TEST_P(CfgSetterTest, RepairsTheFileAndChangesOneField)
{
    const SetterCase &c = GetParam();
    if (c.haveFile) {
        writeFile(ELK_FILE_CFG, c.initial);
    }
    ELKApp *app = bareApplet({});
    c.set(app);
    EXPECT_TRUE(Same(FileRecord(readFile(ELK_FILE_CFG)), c.expected)) << c.what;
    ELKConfig read{};
    ASSERT_TRUE(ELKCfg_Read(app, &read));
    EXPECT_TRUE(Same(read, c.expected));
}

// Worked through, with fields in the order logFilter, runOption, mode, session, logSession,
// configured. The "23 bytes" file is deleted and recreated zeroed, so only runOption 2 is left.
// With logSession 4 (the single-session value, as the defaults test shows), 17 is ignored. 1000 is
// above the session maximum and is stored as 0. A session of 0 leaves the stored 7.
INSTANTIATE_TEST_SUITE_P(
    Cfg, CfgSetterTest,
    ::testing::Values(
        SetterCase{"no file", false, "", [](ELKApp *a) { ELKCfg_SetMode(a, 2); }, ELKConfig{0, 0, 2, 0, 0, 0}},
        SetterCase{"23 bytes", true, Record({1, 2, 0, 7, 5}) + "abc", [](ELKApp *a) { ELKCfg_SetRunOption(a, 2); },
                   ELKConfig{0, 2, 0, 0, 0, 0}},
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

// With no file, ELKCfg_Read opens without create and fails. The 23 bytes of 0x01 give a short
// read, so Cfg_Open deletes the file. ELKCfg_SessionValue then gives 0 because its own read fails.
TEST_F(ElkDeviceTest, ShortOrMissingCfgReadsAsAbsentAndIsDeleted)
{
    ELKApp *app = bareApplet({});
    ELKConfig cfg{};
    EXPECT_FALSE(ELKCfg_Read(app, &cfg));
    writeFile(ELK_FILE_CFG, std::string(23, '\x01'));
    EXPECT_FALSE(ELKCfg_Read(app, &cfg));
    EXPECT_FALSE(exists(ELK_FILE_CFG));
    EXPECT_EQ(ELKCfg_SessionValue(app), 0);
}

// The expected record traces ELKCfg_WriteDefaults: mode 1 is kernel and logSession 4 is single.
// The session field stays 0 because a single-session call never stores its number.
TEST_F(ElkDeviceTest, StartWithoutCfgWritesTheDefaults)
{
    script({{"a", ELK_KIND_AUTO}});
    ASSERT_TRUE(start(kKernelApplet, nullptr));
    run();
    /* Defaults: all cases, all results, single session, kernel mode; the run's session raise does
     * not change a single-session number. */
    EXPECT_TRUE(Same(FileRecord(readFile(ELK_FILE_CFG)), ELKConfig{0, 0, 1, 0, 4, 0}));
    /* The debug file starts with the first status, shown before the applet has its file manager. */
    ASSERT_FALSE(debugLines().empty());
    EXPECT_EQ(debugLines().front(), "ELK START");
}

TEST_F(ElkDeviceTest, DiscoveryOrdersModulesAndFoldsLetterCase)
{
    Scripts().userApplet = 0; /* only "u:" marks user-mode modules */
    // Only names behind "elk:" are taken, so "other:Skip" is dropped. "ALPHA" folds equal to
    // "alpha" and is dropped, keeping the one enumerated first (0x101). "u:Gamma" loses its prefix
    // and becomes user-mode. The long name is cut to its first 31 characters before comparing.
    extraMif = "registry \"elk:Zeta\" 0x100\nregistry \"elk:alpha\" 0x101\nregistry \"other:Skip\" 0x102\n"
               "registry \"elk:Beta\" 0x103\nregistry \"elk:ALPHA\" 0x104\nregistry \"elk:u:Gamma\" 0x105\n"
               "registry \"elk:AVeryLongModuleNameThatGoesOnAndOnBeyondTheField\" 0x106\n";
    ELKApp *app = bareApplet({});
    ASSERT_NE(ELKCfg_DiscoverModules(app), nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < app->modules->count; ++i) {
        names.push_back(app->modules->entries[i].name);
    }
    // Folded order puts "AVeryLong..." after "alpha" because L sorts before V. That leaves Beta at
    // index 2 and Gamma at 3.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "AVeryLongModuleNameThatGoesOnAn", "Beta", "Gamma", "Zeta"}));
    EXPECT_EQ(app->modules->entries[0].clsId, 0x101u);
    EXPECT_EQ(app->modules->entries[3].userMode, 1);
    EXPECT_EQ(app->modules->entries[2].userMode, 0);
    /* One zeroed entry stands behind the last. */
    EXPECT_EQ(app->modules->entries[app->modules->count].clsId, 0u);
}

// Here the scripted user applet id is not cleared. So ELKCfg_AddModule sets userMode even for a
// name without "u:".
TEST_F(ElkDeviceTest, DeliverableWithUserAppletMarksEveryModule)
{
    extraMif = "registry \"elk:Beta\" 0x103\n";
    ELKApp *app = bareApplet({});
    ASSERT_NE(ELKCfg_DiscoverModules(app), nullptr);
    EXPECT_EQ(app->modules->entries[0].userMode, 1);
}

// The forced allocation failure hits the realloc in ELKCfg_AddModule. That function then frees the
// whole list and leaves app->modules null.
TEST_F(ElkDeviceTest, FailedGrowthDropsTheListWithoutLeaking)
{
    ELKApp *app = bareApplet({"Beta"});
    h.failAllocation(1);
    EXPECT_FALSE(ELKCfg_AddModule(app, 0x200, "Alpha", 0));
    EXPECT_EQ(app->modules, nullptr);
    h.clearAllocationFailure();
}

// Alpha lands at 0 and moves Beta and Delta up. Charlie then lands at 2 and moves only Delta, from
// 2 to 3. Without Cfg_ShiftRunIndices, the stored run indices would name Alpha and Charlie
// instead.
TEST_F(ElkDeviceTest, InsertingKeepsTheRunListOnItsModules)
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

void PrintTo(const NamesCase &c, std::ostream *os)
{
    *os << c.cfg << " names " << c.name;
}

class NamesCaseTest : public ElkDeviceTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(NamesCaseTest, ConfigurationLineNamesCases)
{
    ASSERT_NE(bareApplet({}), nullptr); /* the module is loaded: its helper table is set */
    EXPECT_EQ(ELKCfg_NamesCase(GetParam().cfg, GetParam().name) != 0, GetParam().named);
}

// ":*" anywhere names every case. Otherwise the name must match a whole segment between colons, so
// "Applications" and "OnDevice" miss. The last segment "b" hits because the line ends with a
// colon, and a line without colons names nothing.
INSTANTIATE_TEST_SUITE_P(Cfg, NamesCaseTest,
                         ::testing::Values(NamesCase{"Platform:*", "Anything", true},
                                           NamesCase{"Platform:ApplicationsOnDevice:", "ApplicationsOnDevice", true},
                                           NamesCase{"Platform:ApplicationsOnDevice:", "Applications", false},
                                           NamesCase{"Platform:ApplicationsOnDevice:", "OnDevice", false},
                                           NamesCase{"Platform:a:b:", "b", true},
                                           NamesCase{"Platform", "Platform", false}));

TEST_F(ElkDeviceTest, ConfiguredLinesMarkTheirModules)
{
    // Lines are matched up to their colon, ignoring case, so "beta" marks Beta. Delta stays 0
    // because the scan stops at the first missing id, 1002.
    writeTestConfig({{1000, "beta:*"}, {1001, "Gamma:one:"}, {1003, "Delta:*"}}); /* 1003: after a gap, not read */
    ELKApp *app = bareApplet({"Beta", "Delta", "Gamma"});
    ELKCfg_MarkConfigured(app);
    EXPECT_EQ(app->modules->entries[0].cfgStringId, 1000);
    EXPECT_EQ(app->modules->entries[1].cfgStringId, 0);
    EXPECT_EQ(app->modules->entries[2].cfgStringId, 1001);
}

TEST_F(ElkDeviceTest, ConfigurationValuesAndMissingStrings)
{
    writeTestConfig({{101, "2"}, {102, "1"}});
    ELKApp *app = bareApplet({});
    ELKTest_EffectiveOptions(app, ELK_RUN_CONFIGURED);
    EXPECT_EQ(app->effFilter, 1);  /* missing 100: failures only */
    EXPECT_EQ(app->effRunType, 5); /* interactive only */
    EXPECT_EQ(app->effMode, ELK_MODE_KERNEL);
    // ELKCfg_Value reports each missing id on the status line; this is its text for id 100.
    EXPECT_EQ(lastStatus(), "Error: failed LoadRes 100");
    // Rewriting the strings between the two calls shows that the values are loaded again on each
    // call.
    writeTestConfig({{100, "3"}, {101, "1"}});
    ELKTest_EffectiveOptions(app, ELK_RUN_CONFIGURED);
    EXPECT_EQ(app->effFilter, 0);
    EXPECT_EQ(app->effRunType, 4);
    EXPECT_EQ(app->effMode, ELK_MODE_BOTH);
}

} // namespace
} // namespace elk_testing
