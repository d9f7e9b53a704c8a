/* Menus and prompts: the options menus and "elk.cfg", going back, the prompt's buttons, the tests
 * menu's items. */
#include "ElkTestSupport.h"

namespace elk_testing {
namespace {

std::vector<std::string> Labels(const FakeMenuState *menu)
{
    std::vector<std::string> out;
    for (auto &item : menu->items) {
        out.push_back(std::to_string(item.id) + ":" + N(item.text));
    }
    return out;
}

FakeMenuState *CurrentList(FakePlatform &p)
{
    return p.lastMenu(XRTCLSID_MENUCTL);
}

class MenuTest : public ElkTest {
protected:
    void SetUp() override
    {
        script({{"a", ELK_KIND_AUTO}});
        startAtMainMenu();
    }
    void command(uint16_t cmd)
    {
        p.send(EVT_COMMAND, cmd);
        p.run(50);
    }
    ELKConfig stored()
    {
        ELKConfig cfg{};
        std::memcpy(&cfg, p.readFile(ELK_FILE_CFG).data(), sizeof(cfg));
        return cfg;
    }
};

TEST_F(MenuTest, MainMenuOffersTheTopLevel)
{
    EXPECT_EQ(N(CurrentList(p)->title), "ELK");
    EXPECT_EQ(Labels(CurrentList(p)),
              (std::vector<std::string>{"2:Tests", "6:Options", "13:Results", "14:Help", "17:Exit"}));
}

TEST_F(ElkTest, MainMenuCommandEndsARunInProgress)
{
    script({{"a", ELK_KIND_AUTO}, {"ask", ELK_KIND_VERDICT}});
    ASSERT_TRUE(p.start(kKernelApplet, nullptr)); /* no resume record: the run starts at once */
    p.send(EVT_COMMAND, ELK_CMD_RESTART);
    p.run();
    EXPECT_EQ(p.app()->menuState, ELK_MS_MAIN);
    EXPECT_EQ(N(CurrentList(p)->title), "ELK");
    EXPECT_EQ(p.app()->testModule, nullptr);
    EXPECT_EQ(p.posts(EVT_ELK_RUN_OVER, XRTCLSID_TESTAGENT), 0);
    EXPECT_TRUE(p.appletAlive());
}

TEST_F(MenuTest, ClrInRunOptionGoesBackToLocalOptionsWhichClearsConfigured)
{
    p.writeFile(ELK_FILE_TESTCONFIG, "x");
    command(ELK_MS_CONFIG);
    command(30); /* Configured */
    EXPECT_EQ(stored().configured, 1);
    EXPECT_EQ(p.app()->menuState, ELK_MS_MAIN);
    command(ELK_MS_CONFIG);
    EXPECT_EQ(CurrentList(p)->sel, 30);
    command(ELK_MS_LOCAL);
    command(ELK_MS_RUNOPT);
    EXPECT_EQ(stored().configured, 0);
    ELKCfg_SetConfigured(p.app(), 1);
    EXPECT_TRUE(p.send(EVT_KEY, ELK_KEY_CLR));
    EXPECT_EQ(p.app()->menuState, ELK_MS_LOCAL);
    EXPECT_EQ(stored().configured, 0);
    EXPECT_EQ(N(CurrentList(p)->title), "Local Options");
}

TEST_F(MenuTest, ConfiguredWithoutTheAgentsFileStaysInTheMenu)
{
    p.platformVersion = 0x02010000;
    command(ELK_MS_CONFIG);
    command(30);
    EXPECT_EQ(lastStatus(), "Missing fs:/~0x01010001/testconfig.mar");
    EXPECT_EQ(p.pauses, std::vector<uint32_t>{3000});
    EXPECT_EQ(p.app()->menuState, ELK_MS_CONFIG);
    EXPECT_EQ(stored().configured, 0);
}

struct OptionCase {
    uint16_t menu;
    std::vector<uint16_t> path; /* menus to open before `menu` */
    uint16_t item;
    size_t field;               /* offset in ELKConfig */
    int32_t value;
};

void PrintTo(const OptionCase &c, std::ostream *os) { *os << "menu " << c.menu << " item " << c.item; }

class OptionTest : public MenuTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, ChoosingAnItemStoresItAndGoesBack)
{
    const OptionCase &c = GetParam();
    for (uint16_t m : c.path) {
        command(m);
    }
    command(c.menu);
    command(c.item);
    ELKConfig cfg = stored();
    EXPECT_EQ(*(int32_t *)((char *)&cfg + c.field), c.value);
    EXPECT_EQ(p.app()->menuState, p.app()->menuTable[c.menu].parent);
    /* Opened again, the menu pre-selects what was stored. */
    command(c.menu);
    EXPECT_EQ(CurrentList(p)->sel, c.item);
}

INSTANTIATE_TEST_SUITE_P(
    UI, OptionTest,
    ::testing::Values(OptionCase{ELK_MS_RUNOPT, {6, 7}, 32, offsetof(ELKConfig, runOption), 2},
                      OptionCase{ELK_MS_RUNOPT, {6, 7}, 31, offsetof(ELKConfig, runOption), 1},
                      OptionCase{ELK_MS_MODE, {6, 7}, 2002, offsetof(ELKConfig, mode), 2},
                      OptionCase{ELK_MS_FILTER, {6, 7, 9}, 41, offsetof(ELKConfig, logFilter), 1},
                      OptionCase{ELK_MS_SESSION, {6, 7, 9}, 45, offsetof(ELKConfig, logSession), 5},
                      OptionCase{ELK_MS_SESSION, {6, 7, 9}, 44, offsetof(ELKConfig, logSession), 4}));

TEST_F(ElkTest, LogSessionPreselectsWhatTheArgumentsChose)
{
    int32_t rec[6] = {0, 0, 1, 3, 5, 0};
    p.writeFile(ELK_FILE_CFG, std::string((const char *)rec, sizeof(rec)));
    ELKApp *app = bareApplet({"Alpha"});
    ASSERT_TRUE(ELKCfg_Read(app, &app->cfg));
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-ss"));
    ELKApp_ApplyOptions(app);
    ELKUI_BuildMenuTable(app);
    ELKUI_CreateObjects(app);
    ELKUI_Command(app, ELK_MS_SESSION, 0);
    EXPECT_EQ(p.lastMenu(XRTCLSID_MENUCTL)->sel, 44);
}

TEST_F(MenuTest, TestsMenuListsTheModulesAndStartsThePickedOne)
{
    command(ELK_MS_TESTS);
    ASSERT_NE(p.app()->testsMenu, nullptr);
    FakeMenuState *tests = nullptr;
    for (auto &m : p.menus) {
        if (m->alive && m->title == u"ELK Tests") {
            tests = m.get();
        }
    }
    ASSERT_NE(tests, nullptr);
    EXPECT_EQ(Labels(tests), (std::vector<std::string>{"50:Run All", "51:Alpha"}));
    EXPECT_TRUE(tests->active);
    p.send(EVT_COMMAND, 51, kOwnModule);
    p.run();
    EXPECT_EQ(p.ranCases, (std::vector<std::string>{"Alpha:a", "abort:Alpha"}));
}

TEST_F(MenuTest, ItemBelowTheFirstModuleNamesNoModule)
{
    command(ELK_MS_TESTS);
    p.send(EVT_COMMAND, 49, 1234); /* a module pick whose ID lies below the first module */
    EXPECT_TRUE(statusSeen("No module found to run "));
    EXPECT_TRUE(p.ranCases.empty());
}

TEST_F(MenuTest, ExitClosesTheApplet)
{
    command(ELK_MS_EXIT);
    EXPECT_FALSE(p.appletAlive());
}

class PromptTest : public MenuTest {
protected:
    static void Answer(void *user, int32_t button) { ((std::vector<int32_t> *)user)->push_back(button); }
    std::vector<int32_t> answers;
};

TEST_F(PromptTest, ButtonsAnswerTheirIndexAndASecondPromptIsRefused)
{
    ELKUI_Prompt(p.app(), &answers, "Title", "Text", "Continue:Exit", Answer);
    EXPECT_EQ(p.app()->menuState, ELK_MS_PROMPT);
    FakeMenuState *bar = p.lastMenu(XRTCLSID_SOFTKEYCTL);
    EXPECT_EQ(Labels(bar), (std::vector<std::string>{"0:Continue", "1:Exit"}));
    ELKUI_Prompt(p.app(), &answers, "Again", "Text", "OK", Answer);
    EXPECT_EQ(answers, std::vector<int32_t>{-1});
    p.send(EVT_COMMAND, 1);
    EXPECT_EQ(answers, (std::vector<int32_t>{-1, 1}));
    EXPECT_EQ(p.app()->menuState, ELK_MS_MAIN);
    EXPECT_EQ(p.app()->prompt, nullptr);
    ELKUI_Prompt(p.app(), &answers, nullptr, nullptr, "OK", Answer);
    EXPECT_EQ(answers.back(), -1);
}

TEST_F(PromptTest, PromptCloseEventCancelsWithoutAnswer)
{
    ELKUI_Prompt(p.app(), &answers, "Title", "Text", "OK", Answer);
    p.send(EVT_ELK_PROMPT_CLOSE);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(p.app()->menuState, ELK_MS_MAIN);
}

TEST_F(ElkTest, TestModulePromptReachesTheTesterAndAnswers)
{
    script({{"ask", ELK_KIND_INTERACTIVE_WAIT, Action::Prompt}});
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    ASSERT_NE(p.app()->prompt, nullptr);
    p.send(EVT_COMMAND, 1);
    EXPECT_EQ(p.promptAnswers, std::vector<int32_t>{1});
    EXPECT_EQ(p.app()->menuState, ELK_MS_RUNNING);
}

TEST_F(ElkTest, NoModulesGivesThePrompt)
{
    script({{"a", ELK_KIND_AUTO}});
    startAtMainMenu();
    ELKCfg_FreeModuleList(p.app());
    ELKCfg_NewModuleList(p.app());
    XRT_RELEASEIF(p.app()->testsMenu);
    p.send(EVT_COMMAND, ELK_MS_TESTS);
    ASSERT_NE(p.app()->prompt, nullptr);
    EXPECT_EQ(N(p.texts[3]->text), "No ELK Modules Loaded");
    p.send(EVT_COMMAND, 1);
    p.run();
    EXPECT_FALSE(p.appletAlive());
}

TEST_F(ElkTest, UiObjectsThatCannotBeCreatedAreReported)
{
    script({{"a", ELK_KIND_AUTO}});
    p.refuseClasses.insert(XRTCLSID_TEXTCTL);
    ASSERT_TRUE(p.start(kKernelApplet, "-ra"));
    p.run();
    EXPECT_TRUE(statusSeen("UI Menu alloc failed"));
    EXPECT_EQ(p.ranCases, (std::vector<std::string>{"Alpha:a", "abort:Alpha"}));
}

TEST_F(ElkTest, HelpListsVersions)
{
    script({{"a", ELK_KIND_AUTO}});
    p.resStrings[{"", 8}] = u"2.1";
    p.resStrings[{"elkbeta.mif", 8}] = u"0.9";
    p.registry = {{"elk:Beta", 0x300}, {"elk:Gone", 0x301}, {"misc", 0x302}};
    startAtMainMenu();
    p.send(EVT_COMMAND, ELK_MS_HELP);
    FakeMenuState *menu = p.lastMenu(XRTCLSID_MENUCTL);
    EXPECT_EQ(N(menu->title), "ELKVersion");
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"1:elk..2.1", "2:elkBeta..0.9"}));
}

} // namespace
} // namespace elk_testing
