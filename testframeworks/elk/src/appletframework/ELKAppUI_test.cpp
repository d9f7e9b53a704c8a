/* Menus and prompts: the options menus and "elk.cfg", going back, the prompt's buttons, the tests
 * menu's items, on the simulator (the menus and text boxes are the platform's). */
#include "ElkDeviceTest.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <filesystem>

namespace elk_testing {
namespace {

// Fixture that starts the kernel applet with one automatic case "a" and leaves it in the main
// menu, so each test begins in ELK_MS_MAIN with no cases recorded as run.
class MenuTest : public ElkDeviceTest {
  protected:
    void SetUp() override
    {
        ElkDeviceTest::SetUp();
        script({{"a", ELK_KIND_AUTO}});
        startAtMainMenu();
    }
    // send() only dispatches the event, so run() is called afterwards to drain the device loop
    // before menu state or stored config is checked.
    void command(uint16_t cmd)
    {
        send(EVT_COMMAND, cmd);
        run();
    }
    ELKConfig stored()
    {
        ELKConfig cfg{};
        // Copies the leading sizeof(ELKConfig) bytes of the file over a zeroed record, so tests
        // see what was written to the device, not the applet's in-memory cfg.
        std::memcpy(&cfg, readFile(ELK_FILE_CFG).data(), sizeof(cfg));
        return cfg;
    }
};

TEST_F(MenuTest, MainMenuOffersTheTopLevel)
{
    EXPECT_EQ(View(app()->menu).title, "ELK");
    // Labels are "<id>:<text>", so each number is the command ID that item sends; for example, 6
    // opens Options.
    EXPECT_EQ(View(app()->menu).labels,
              (std::vector<std::string>{"2:Tests", "6:Options", "13:Results", "14:Help", "17:Exit"}));
}

// Uses the base fixture because MenuTest's SetUp would already have ended the run this test needs
// to interrupt.
TEST_F(ElkDeviceTest, MainMenuCommandEndsARunInProgress)
{
    script({{"a", ELK_KIND_AUTO}, {"ask", ELK_KIND_VERDICT}});
    ASSERT_TRUE(start(kKernelApplet, nullptr)); /* no resume record: the run starts at once */
    // Only posts made after this point are recorded, so the count below covers the restart and not
    // the start-up.
    auto &posted = recordPosts();
    h.platform().loop().run([&] { return running(); }, 1000); /* the start event is handled */
    send(EVT_COMMAND, ELK_CMD_RESTART);
    run();
    EXPECT_EQ(app()->menuState, ELK_MS_MAIN);
    EXPECT_EQ(View(app()->menu).title, "ELK");
    EXPECT_EQ(app()->testModule, nullptr);
    // Ending a run from the menu must not tell the test agent that the run is over.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), std::make_pair(XRTCLSID_TESTAGENT, (uint16_t)EVT_ELK_RUN_OVER)),
              0);
    EXPECT_TRUE(running());
}

// Configured (item 30) is stored as 1 and pre-selected on reopening, opening Run Options stores it
// as 0, and after it is set to 1 again, CLR goes back to Local Options with 0 stored.
TEST_F(MenuTest, ClrInRunOptionGoesBackToLocalOptionsWhichClearsConfigured)
{
    // The agent's configuration file has to exist for item 30 to be accepted.
    h.writeDeviceFile("testagent/testconfig.mar", "string 100 \"1\"\n");
    command(ELK_MS_CONFIG);
    command(30); /* Configured */
    EXPECT_EQ(stored().configured, 1);
    EXPECT_EQ(app()->menuState, ELK_MS_MAIN);
    command(ELK_MS_CONFIG);
    EXPECT_EQ(View(app()->menu).sel, 30);
    command(ELK_MS_LOCAL);
    command(ELK_MS_RUNOPT);
    EXPECT_EQ(stored().configured, 0);
    ELKCfg_SetConfigured(app(), 1);
    EXPECT_TRUE(send(EVT_KEY, ELK_KEY_CLR));
    EXPECT_EQ(app()->menuState, ELK_MS_LOCAL);
    EXPECT_EQ(stored().configured, 0);
    EXPECT_EQ(View(app()->menu).title, "Local Options");
}

TEST_F(MenuTest, ConfiguredWithoutTheAgentsFileStaysInTheMenu)
{
    // Writing the file creates the agent folder, and removing it leaves that folder without the
    // file.
    h.writeDeviceFile("testagent/testconfig.mar", ""); /* then taken away */
    std::filesystem::remove(h.root() / "testagent" / "testconfig.mar");
    command(ELK_MS_CONFIG);
    // send() is used without run(), so the 3000 ms measured passes inside the dispatch while the
    // message is shown.
    const uint64_t before = h.platform().loop().now();
    send(EVT_COMMAND, 30);
    EXPECT_EQ(lastStatus(), "Missing fs:/~0x01010001/testconfig.mar");
    EXPECT_EQ(h.platform().loop().now() - before, 3000u); /* the message stays for three seconds */
    EXPECT_EQ(app()->menuState, ELK_MS_CONFIG);
    EXPECT_EQ(stored().configured, 0);
}

struct OptionCase {
    uint16_t menu;
    std::vector<uint16_t> path; /* menus to open before `menu` */
    uint16_t item;
    // The value is read as an int32_t at this offset, so only 4-byte fields fit.
    size_t field; /* offset in ELKConfig */
    int32_t value;
};

// Gives gtest a readable name for each case instead of the struct's raw bytes.
void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << "menu " << c.menu << " item " << c.item;
}

class OptionTest : public MenuTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, ChoosingAnItemStoresItAndGoesBack)
{
    const OptionCase &c = GetParam();
    // Path entries are command IDs opened in order; 6 is the main menu's Options item.
    for (uint16_t m : c.path) {
        command(m);
    }
    command(c.menu);
    command(c.item);
    ELKConfig cfg = stored();
    EXPECT_EQ(*(int32_t *)((char *)&cfg + c.field), c.value);
    // After a pick, the applet returns to the menu's parent as listed in menuTable.
    EXPECT_EQ(app()->menuState, app()->menuTable[c.menu].parent);
    /* Opened again, the menu pre-selects what was stored. */
    command(c.menu);
    EXPECT_EQ(View(app()->menu).sel, c.item);
}

// Example: the first row opens 6, then 7, then Run Options, picks item 32, and expects runOption 2
// to be stored.
INSTANTIATE_TEST_SUITE_P(
    UI, OptionTest,
    ::testing::Values(OptionCase{ELK_MS_RUNOPT, {6, 7}, 32, offsetof(ELKConfig, runOption), 2},
                      OptionCase{ELK_MS_RUNOPT, {6, 7}, 31, offsetof(ELKConfig, runOption), 1},
                      OptionCase{ELK_MS_MODE, {6, 7}, 2002, offsetof(ELKConfig, mode), 2},
                      OptionCase{ELK_MS_FILTER, {6, 7, 9}, 41, offsetof(ELKConfig, logFilter), 1},
                      OptionCase{ELK_MS_SESSION, {6, 7, 9}, 45, offsetof(ELKConfig, logSession), 5},
                      OptionCase{ELK_MS_SESSION, {6, 7, 9}, 44, offsetof(ELKConfig, logSession), 4}));

TEST_F(ElkDeviceTest, LogSessionPreselectsWhatTheArgumentsChose)
{
    // A raw six-int32 record in ELKConfig's field order, written as the stored configuration
    // before the arguments are applied.
    int32_t rec[6] = {0, 0, 1, 3, 5, 0};
    writeFile(ELK_FILE_CFG, std::string((const char *)rec, sizeof(rec)));
    // The applet is not started, so the test runs the start-up steps itself in order: read config,
    // parse args, apply options, build the menu table, create objects, and open the menu.
    ELKApp *app = bareApplet({"Alpha"});
    ASSERT_TRUE(ELKCfg_Read(app, &app->cfg));
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-ss"));
    ELKApp_ApplyOptions(app);
    ELKUI_BuildMenuTable(app);
    ELKUI_CreateObjects(app);
    ELKUI_Command(app, ELK_MS_SESSION, 0);
    EXPECT_EQ(View(app->menu).sel, 44);
}

TEST_F(MenuTest, TestsMenuListsTheModulesAndStartsThePickedOne)
{
    command(ELK_MS_TESTS);
    ASSERT_NE(app()->testsMenu, nullptr);
    MenuView tests = View(app()->testsMenu);
    EXPECT_EQ(tests.title, "ELK Tests");
    // "Run All" is 50, and modules follow from 51 in list order.
    EXPECT_EQ(tests.labels, (std::vector<std::string>{"50:Run All", "51:Alpha"}));
    EXPECT_TRUE(tests.active);
    send(EVT_COMMAND, 51, kOwnModule);
    run();
    // Picking Alpha runs its only case, followed by an abort entry for Alpha.
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"Alpha:a", "abort:Alpha"}));
}

TEST_F(MenuTest, ItemBelowTheFirstModuleNamesNoModule)
{
    command(ELK_MS_TESTS);
    send(EVT_COMMAND, 49, 1234); /* a module pick whose ID lies below the first module */
    EXPECT_TRUE(statusSeen("No module found to run "));
    EXPECT_TRUE(Scripts().ranCases.empty());
}

TEST_F(MenuTest, ExitClosesTheApplet)
{
    command(ELK_MS_EXIT);
    EXPECT_FALSE(running());
}

class PromptTest : public MenuTest {
  protected:
    // Records each callback's button index in the vector passed as user data.
    static void Answer(void *user, int32_t button)
    {
        ((std::vector<int32_t> *)user)->push_back(button);
    }
    std::vector<int32_t> answers;
};

// Buttons are split at ':' and answer their index; a second prompt while one is open answers -1 at
// once, as does a prompt with no title or text.
TEST_F(PromptTest, ButtonsAnswerTheirIndexAndASecondPromptIsRefused)
{
    ELKUI_Prompt(app(), &answers, "Title", "Text", "Continue:Exit", Answer);
    EXPECT_EQ(app()->menuState, ELK_MS_PROMPT);
    EXPECT_EQ(View(app()->promptMenu).labels, (std::vector<std::string>{"0:Continue", "1:Exit"}));
    ELKUI_Prompt(app(), &answers, "Again", "Text", "OK", Answer);
    EXPECT_EQ(answers, std::vector<int32_t>{-1});
    send(EVT_COMMAND, 1);
    EXPECT_EQ(answers, (std::vector<int32_t>{-1, 1}));
    EXPECT_EQ(app()->menuState, ELK_MS_MAIN);
    EXPECT_EQ(app()->prompt, nullptr);
    ELKUI_Prompt(app(), &answers, nullptr, nullptr, "OK", Answer);
    EXPECT_EQ(answers.back(), -1);
}

TEST_F(PromptTest, PromptCloseEventCancelsWithoutAnswer)
{
    ELKUI_Prompt(app(), &answers, "Title", "Text", "OK", Answer);
    // Closing the prompt returns to the main menu without ever calling the callback.
    send(EVT_ELK_PROMPT_CLOSE);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(app()->menuState, ELK_MS_MAIN);
}

TEST_F(ElkDeviceTest, TestModulePromptReachesTheTesterAndAnswers)
{
    // The case opens a prompt through the applet; the tester's button 1 reaches the module and the
    // run resumes.
    script({{"ask", ELK_KIND_INTERACTIVE_WAIT, Action::Prompt}});
    ASSERT_TRUE(start(kKernelApplet, "-ra"));
    run();
    ASSERT_NE(app()->prompt, nullptr);
    send(EVT_COMMAND, 1);
    EXPECT_EQ(Scripts().promptAnswers, std::vector<int32_t>{1});
    EXPECT_EQ(app()->menuState, ELK_MS_RUNNING);
}

TEST_F(ElkDeviceTest, NoModulesGivesThePrompt)
{
    script({{"a", ELK_KIND_AUTO}});
    startAtMainMenu();
    ELKCfg_FreeModuleList(app());
    ELKCfg_NewModuleList(app());
    // The tests menu is released so the command has to rebuild it from the now-empty module list.
    XRT_RELEASEIF(app()->testsMenu);
    send(EVT_COMMAND, ELK_MS_TESTS);
    ASSERT_NE(app()->prompt, nullptr);
    EXPECT_EQ(Text(app()->promptText), "No ELK Modules Loaded");
    // Button 1 of this prompt ends the applet.
    send(EVT_COMMAND, 1);
    run();
    EXPECT_FALSE(running());
}

TEST_F(ElkDeviceTest, UiObjectsThatCannotBeCreatedAreReported)
{
    script({{"a", ELK_KIND_AUTO}});
    // Without the text control class, UI creation fails, yet the "-ra" run still executes case
    // "a".
    h.components().remove(XRTCLSID_TEXTCTL);
    ASSERT_TRUE(start(kKernelApplet, "-ra"));
    run();
    EXPECT_TRUE(statusSeen("UI Menu alloc failed"));
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"Alpha:a", "abort:Alpha"}));
}

TEST_F(ElkDeviceTest, HelpListsVersions)
{
    script({{"a", ELK_KIND_AUTO}});
    // "elk:Gone" has no mif file on the device and "misc" lacks the "elk:" prefix; neither appears
    // in the expected labels.
    extraMif = "string 8 \"2.1\"\nregistry \"elk:Beta\" 0x300\nregistry \"elk:Gone\" 0x301\nregistry \"misc\" 0x302\n";
    writeFile("elkbeta.mif", "string 8 \"0.9\"\n");
    startAtMainMenu();
    send(EVT_COMMAND, ELK_MS_HELP);
    MenuView menu = View(app()->menu);
    EXPECT_EQ(menu.title, "ELKVersion");
    EXPECT_EQ(menu.labels, (std::vector<std::string>{"1:elk..2.1", "2:elkBeta..0.9"}));
}

} // namespace
} // namespace elk_testing
