/* The ELK frame: argument string and options, pointer texts and gestures, stepping aside and
 * coming back, the status line and notifications, on the simulator. */
#include "ElkDeviceTest.h"

#include <cstring>

namespace elk_testing {
namespace {

// One parse scenario: the argument string, then the run list, configuration fields, append flag
// and last status line expected once ELKApp_ApplyOptions has run.
struct ArgCase {
    const char *args;
    std::vector<std::string> runList; /* name/flags in run order */
    int32_t runOption;
    int32_t logFilter;
    int32_t mode;
    int32_t logSession;
    uint8_t appendLog;
    const char *status; /* last status line, or null when none is expected */
};

void PrintTo(const ArgCase &c, std::ostream *os)
{
    *os << "args \"" << c.args << "\"";
}

class ArgsTest : public ElkDeviceTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgsTest, SelectsModulesAndAppliesOptions)
{
    const ArgCase &c = GetParam();
    // Modules are registered as Platform, Beta, Gamma, yet "-ra" alone expects Beta, Gamma,
    // Platform, while a run that names its modules expects them in the order named.
    ELKApp *app = bareApplet({"Platform", "Beta", "Gamma"});
    app->cfg = ELKConfig{0, 0, ELK_MODE_KERNEL, 0, 0, 0};
    // Parsing reports success even for rejected options such as "-x"; those show up only as a
    // status line.
    ASSERT_TRUE(ELKApp_ParseArgs(app, c.args));
    ELKApp_ApplyOptions(app);
    EXPECT_EQ(runList(app), c.runList);
    EXPECT_EQ(app->cfg.runOption, c.runOption);
    EXPECT_EQ(app->cfg.logFilter, c.logFilter);
    EXPECT_EQ(app->cfg.mode, c.mode);
    EXPECT_EQ(app->cfg.logSession, c.logSession);
    EXPECT_EQ(app->appendLog, c.appendLog);
    if (c.status) {
        EXPECT_EQ(lastStatus(), c.status);
    } else {
        // With no status expected, nothing at all may have reached the debug file; on failure the
        // message prints whatever line did.
        EXPECT_TRUE(debugLines().empty()) << lastStatus();
    }
    // The argument string is kept exactly as given, unknown modules and rejected options included.
    EXPECT_STREQ(app->argsKept, c.args);
}

// "-ra-lf" shows that an option glued to the one before still counts, "-ri Gamma : platform -du"
// that spaces around the colon and a lower-case module name are accepted, and the tab case that
// tabs separate words. Unknown letters after a, d or s write nothing, while those after r or l, or
// a lone "-x", give "Invalid Param"; with "-lq -la" the status ends on "-lq". A leading "foo"
// keeps the later "-lf" from taking effect, and an overlong module name selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Frame, ArgsTest,
    ::testing::Values(
        ArgCase{"-ra", {"Beta/3", "Gamma/3", "Platform/3"}, 0, 0, 1, 0, 0, nullptr},
        ArgCase{"-ra Platform:Unknown", {"Platform/3"}, 0, 0, 1, 0, 0, nullptr},
        ArgCase{"-ra -lf", {"Beta/3", "Gamma/3", "Platform/3"}, 0, 1, 1, 0, 0, nullptr},
        ArgCase{"-ra-lf", {"Beta/3", "Gamma/3", "Platform/3"}, 0, 1, 1, 0, 0, nullptr},
        ArgCase{"-ri Gamma : platform -du", {"Gamma/1", "Platform/1"}, 1, 0, 2, 0, 0, nullptr},
        ArgCase{"-ru\tBeta\t-sm -al", {"Beta/2"}, 2, 0, 1, 5, 1, nullptr},
        /* Only the option letter is taken in either case: "-RC" is the run option alone, not a
         * module list, and "-lF" is no log filter. */
        ArgCase{"-RC", {}, 3, 0, 1, 0, 0, nullptr}, ArgCase{"-rC Gamma", {}, 3, 0, 1, 0, 0, nullptr},
        ArgCase{"-Ra", {}, 0, 0, 1, 0, 0, nullptr}, ArgCase{"-lF", {}, 0, 0, 1, 0, 0, "Invalid Param -lF"},
        ArgCase{"-Lf -DU -SM", {}, 0, 1, 1, 0, 0, nullptr},
        ArgCase{"-rs Platform,ApplicationsOnDevice -ss", {"Platform/4"}, 0, 0, 1, 4, 0, nullptr},
        ArgCase{"-ax -dq -sx", {}, 0, 0, 1, 0, 0, nullptr}, ArgCase{"-x", {}, 0, 0, 1, 0, 0, "Invalid Param -x"},
        ArgCase{"-lq -la", {}, 0, 0, 1, 0, 0, "Invalid Param -lq"},
        ArgCase{"-rz", {}, 0, 0, 1, 0, 0, "Invalid Param -rz"}, ArgCase{"foo -lf", {}, 0, 0, 1, 0, 0, nullptr},
        ArgCase{"-ra ThisModuleNameIsFarLongerThanAnyEntryCanHold", {}, 0, 0, 1, 0, 0, nullptr}));

// Selections of the same module add their test names together, and a bare mention of the module,
// before or after a selection, makes it a whole-module run again.
TEST_F(ElkDeviceTest, SelectionsOfOneModuleAddUp)
{
    struct Case {
        const char *args;
        std::vector<std::string> selected; /* empty: the whole module */
    } cases[] = {
        {"-rs Platform,A:Platform,B", {"A", "B"}},
        {"-rs Platform,A -rs Platform,B,C", {"A", "B", "C"}},
        {"-rs Platform,A:Platform", {}},
        {"-rs Platform:Platform,B", {}},
    };
    ELKApp *app = bareApplet({"Platform"});
    for (const Case &c : cases) {
        ASSERT_TRUE(ELKApp_ParseArgs(app, c.args)) << c.args;
        std::vector<std::string> selected;
        // The selection is a null-terminated array of names; a null array means the whole module,
        // which this loop turns into an empty list.
        for (char **s = app->modules->entries[0].selected; s && *s; ++s) {
            selected.push_back(*s);
        }
        EXPECT_EQ(selected, c.selected) << c.args;
        EXPECT_EQ(runList(app), (std::vector<std::string>{"Platform/4"})) << c.args;
    }
}

TEST_F(ElkDeviceTest, SelectedTestsBelongToTheirModule)
{
    ELKApp *app = bareApplet({"Platform", "Beta"});
    // Test names attach to the module named before them and lose their surrounding spaces; the
    // comma adds a name, and only the colon starts the next module, so "Other" still belongs to
    // Platform.
    ASSERT_TRUE(ELKApp_ParseArgs(app, "-rs Platform, ApplicationsOnDevice ,Other:Beta -lf"));
    char **selected = app->modules->entries[ELKCfg_FindModule(app, "Platform")].selected;
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected[0], "ApplicationsOnDevice");
    EXPECT_STREQ(selected[1], "Other");
    EXPECT_EQ(selected[2], nullptr);
    EXPECT_EQ(app->modules->entries[ELKCfg_FindModule(app, "Beta")].selected, nullptr);
    EXPECT_EQ(runList(app), (std::vector<std::string>{"Platform/4", "Beta/4"}));
    // The kept tokens are only the option words; module and test names are not among them.
    ASSERT_EQ(app->tokenCount, 2);
    EXPECT_STREQ(app->tokens[0], "-rs");
    EXPECT_STREQ(app->tokens[1], "-lf");
}

// Builds a string of many thousand characters: 2000 unknown module names before Platform, then 300
// "-lf". Platform is still found at the end and all 301 option words are kept, so nothing is cut
// at a fixed length.
TEST_F(ElkDeviceTest, OverlongArgumentStringIsTakenWhole)
{
    ELKApp *app = bareApplet({"Platform"});
    std::string args = "-ra ";
    for (int i = 0; i < 2000; ++i) {
        args += "Mod" + std::to_string(i) + ":";
    }
    args += "Platform";
    for (int i = 0; i < 300; ++i) {
        args += " -lf";
    }
    ASSERT_TRUE(ELKApp_ParseArgs(app, args.c_str()));
    ELKApp_ApplyOptions(app);
    EXPECT_EQ(runList(app), (std::vector<std::string>{"Platform/3"}));
    EXPECT_EQ(app->tokenCount, 301);
    EXPECT_EQ(app->cfg.logFilter, 1);
}

struct PointerCase {
    const char *text;
    bool ok;
    uint32_t x, y, time;
};

void PrintTo(const PointerCase &c, std::ostream *os)
{
    *os << "text \"" << (c.text ? c.text : "(null)") << "\"";
}

class PointerTest : public ElkDeviceTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(PointerTest, ReadsOnlyWhatIsThere)
{
    const PointerCase &c = GetParam();
    asModule(); /* the parser uses nothing of the platform, but the helper table must exist */
    uint32_t x = 0, y = 0, t = 0;
    // A nonzero return means the text parsed; on failure the outputs are left unchecked.
    EXPECT_EQ(ELKApp_ParsePointer(c.text, &x, &y, &t) != 0, c.ok);
    if (c.ok) {
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(t, c.time);
    }
}

// Fields are hexadecimal in either case, so "000000A0" is 160 and "000003e8" is 1000; a time one
// digit short, a "g", a lone x, an empty text and a null pointer must all fail.
INSTANTIATE_TEST_SUITE_P(Frame, PointerTest,
                         ::testing::Values(PointerCase{"x=00000010,y=000000A0,time=000003e8", true, 16, 160, 1000},
                                           PointerCase{"x=00000010,y=000000a0,time=000003e", false, 0, 0, 0},
                                           PointerCase{"x=1", false, 0, 0, 0}, PointerCase{"", false, 0, 0, 0},
                                           PointerCase{"x=0000001g,y=000000a0,time=000003e8", false, 0, 0, 0},
                                           PointerCase{nullptr, false, 0, 0, 0}));

// Each %08x field is eight lower-case hex digits, so the text is 35 characters and fits the
// buffer.
std::string Pt(uint32_t x, uint32_t y, uint32_t time)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "x=%08x,y=%08x,time=%08x", x, y, time);
    return buf;
}

class GestureTest : public ElkDeviceTest {
  protected:
    void stroke(uint16_t evt, uint32_t x, uint32_t y, uint32_t time)
    {
        std::string text = Pt(x, y, time);
        send(evt, 0, (XRTDWord)text.c_str());
    }
    /* Screen 176 x 220: top-right (117,0,58,73), top-left (0,0,58,73), bottom-left (0,146,58,73),
     * bottom-right (117,146,58,73). */
    void endGesture(uint32_t secondStart)
    {
        // First stroke: down in the top-right rectangle at (150,10), up in the bottom-left one at
        // (10,200) at time 300.
        stroke(EVT_POINTER_DOWN, 150, 10, 100);
        stroke(EVT_POINTER_MOVE, 100, 100, 200);
        stroke(EVT_POINTER_UP, 10, 200, 300);
        // Second stroke: top-left (10,10) to bottom-right (150,200); secondStart minus 300 is the
        // pause between the strokes.
        stroke(EVT_POINTER_DOWN, 10, 10, secondStart);
        stroke(EVT_POINTER_MOVE, 100, 100, secondStart + 100);
        stroke(EVT_POINTER_UP, 150, 200, secondStart + 200);
    }
};

TEST_F(GestureTest, EndGestureClosesEverythingOnlyWithinItsTimeWindow)
{
    script({{"a", ELK_KIND_AUTO}});
    startAtMainMenu();
    // A pause of 2001 ms is one too long: the strokes do not count together and the applet keeps
    // running.
    endGesture(300 + 2001);
    run();
    ASSERT_TRUE(running());
    // Exactly 2000 ms is still inside the window, so the bound is inclusive; endBits is back at
    // zero once the gesture is recognised, and the close waits for the loop to run.
    endGesture(300 + 2000);
    EXPECT_EQ(app()->endBits, 0u);
    run();
    EXPECT_FALSE(running());
}

TEST_F(GestureTest, ClrGestureInMainMenuTearsDownAndCloses)
{
    script({{"a", ELK_KIND_AUTO}});
    startAtMainMenu();
    stroke(EVT_POINTER_DOWN, 150, 10, 100);
    stroke(EVT_POINTER_MOVE, 100, 50, 150);
    stroke(EVT_POINTER_UP, 58, 10, 200); /* on the top-left rectangle's edge: outside */
    run();
    ASSERT_TRUE(running());
    ASSERT_FALSE(app()->tornDown);
    stroke(EVT_POINTER_DOWN, 150, 10, 300);
    stroke(EVT_POINTER_MOVE, 100, 50, 350);
    // (10,10) lies inside the top-left rectangle, so this stroke completes the gesture and the
    // teardown happens within this send.
    stroke(EVT_POINTER_UP, 10, 10, 400);
    ASSERT_NE(app(), nullptr); /* the close is queued */
    EXPECT_TRUE(app()->tornDown);
    EXPECT_EQ(app()->menu, nullptr);
    /* Events after the teardown touch nothing that was released. */
    EXPECT_FALSE(send(EVT_KEY, ELK_KEY_SELECT));
    EXPECT_FALSE(send(EVT_ELK_REFRESH));
    run();
    EXPECT_FALSE(running());
}

TEST_F(GestureTest, MalformedPointerEventIsIgnored)
{
    script({{"a", ELK_KIND_AUTO}});
    startAtMainMenu();
    // A truncated text and a null text are both ignored: no gesture progress is recorded.
    send(EVT_POINTER_DOWN, 0, (XRTDWord) "x=0");
    send(EVT_POINTER_UP, 0, (XRTDWord) nullptr);
    EXPECT_EQ(app()->clrBits, 0u);
    run();
    EXPECT_TRUE(running());
}

TEST_F(ElkDeviceTest, YieldStepsAsideAndTheNextStartResumesTheCase)
{
    // ELK_KIND_SAVE_EXIT writes a resume record and asks to exit, per its row in the kind table.
    script({{"away", ELK_KIND_SAVE_EXIT, Action::Yield, 1, 0, true}, {"after", ELK_KIND_AUTO}});
    ASSERT_TRUE(start(kKernelApplet, nullptr));
    run();
    /* The stop that followed the yield was turned into a pause. */
    ASSERT_TRUE(running());
    EXPECT_TRUE(app()->restartPending);
    EXPECT_TRUE(exists(ELK_FILE_PREF));
    XRTAppStart record{};
    // A start event with an empty record resumes "away" at once, before any later case runs.
    send(EVT_APP_START, 0, (XRTDWord)&record);
    EXPECT_EQ(Scripts().ranCases, (std::vector<std::string>{"Alpha:away", "resume:away"}));
    // The resume event lets the run go on: "after" runs third, the module ends with its abort, and
    // the resume record is removed.
    send(EVT_APP_RESUME);
    run();
    EXPECT_EQ(Scripts().ranCases.back(), "abort:Alpha");
    EXPECT_EQ(Scripts().ranCases[2], "Alpha:after");
    EXPECT_FALSE(exists(ELK_FILE_PREF));
    EXPECT_FALSE(running());
}

TEST_F(ElkDeviceTest, DebugFileIsCutOnlyWhenLongAndOnlyOnStart)
{
    // 1100 characters plus a newline make 1101 bytes, above the 1024-byte cut-off in
    // ELKPref_AppendDebug; an ordinary status only appends.
    const std::string longText(1100, 'x');
    writeFile(ELK_FILE_DEBUG, longText + "\n");
    ELKApp *app = bareApplet({});
    ELKApp_Status(app, "something");
    EXPECT_EQ(debugLines().size(), 2u);
    ELKApp_Status(app, "ELK START");
    EXPECT_EQ(debugLines(), std::vector<std::string>{"ELK START"});
    // The file is now just the ten bytes of "ELK START\n", well below 1024, so this start appends
    // and nothing is cut.
    ELKApp_Status(app, "ELK START");
    EXPECT_EQ(debugLines().size(), 2u);
}

TEST_F(ElkDeviceTest, NotificationsWriteTheStartMarkerAndReportUserModeFailure)
{
    script({{"wait", ELK_KIND_VERDICT}});
    ASSERT_TRUE(start(kKernelApplet, nullptr));
    run();
    XRTNotify startup{XRTCLSID_SHELL, nullptr, 1, nullptr};
    send(EVT_NOTIFY, 0, (XRTDWord)&startup);
    const std::string marker = readFile(ELK_FILE_INIT);
    // ELKPref_WriteInitMarker stores the uptime in milliseconds as four little-endian bytes; it
    // must match the simulated loop's clock.
    ASSERT_EQ(marker.size(), 4u);
    uint32_t value = 0;
    std::memcpy(&value, marker.data(), 4);
    EXPECT_EQ(value, (uint32_t)h.platform().loop().now());

    // This notification raises a prompt at once; the fatal-error text is on screen only after the
    // loop has run.
    uint32_t data[2] = {XRTCLSID_USERTESTAGENT, 1};
    XRTNotify failed{XRTCLSID_SHELL, nullptr, 2, data};
    send(EVT_NOTIFY, 0, (XRTDWord)&failed);
    ASSERT_NE(app()->prompt, nullptr);
    run();
    EXPECT_TRUE(h.screenShows("ELK Fatal Error")) << h.screenText();
    EXPECT_TRUE(h.screenShows("Unable to start ELK in user")) << h.screenText(); /* wrapped */
}

} // namespace
} // namespace elk_testing
