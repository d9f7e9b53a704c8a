// Playing input on a device: what the active applet receives and when, the checks on the screen,
// and the terminal session's line mode.
#include "input/InputPlayer.h"
#include "input/ScreenTextView.h"
#include "input/TerminalSession.h"

#include "testing/RecordingApplet.h"
#include "testing/TestDevice.h"

#include <xrt/IMenuCtl.h>
#include <xrt/IShell.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

#include <sstream>

namespace moss::input {
namespace {

// The class id the recording applet is registered and started under in SetUp.
constexpr XRTClsId kApplet = 0x0E000101;

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        components = ComponentRegistry::global();
        journal = std::make_shared<testing::EventJournal>();
        script = testing::registerRecordingApplet(components, kApplet, "inputapps", journal);
        // Pointer events carry their text through dw, and it is copied into a string during
        // delivery; every event's delivery time goes to `times`.
        script->onEvent = [this](XRTClsId, uint16_t evt, uint16_t, XRTDWord dw) {
            if (evt >= EVT_POINTER_DOWN && evt <= EVT_POINTER_UP)
                pointerTexts.push_back(reinterpret_cast<const char *>(dw));
            times.push_back(booted->platform->loop().now());
        };
        auto o = testing::testOptions(dir.path());
        o.components = &components;
        booted = testing::boot(std::move(o));
        std::string error;
        ASSERT_TRUE(platform().startApplet(kApplet, nullptr, error)) << error;
        // Startup events are delivered and then cleared, so each test sees only what its own input
        // sent.
        platform().runUntilIdle();
        journal->events.clear();
        times.clear();
    }
    Platform &platform() { return *booted->platform; }
    // A fresh player on each call, so its case list starts empty; runUntilIdle afterwards delivers
    // anything still queued before the test checks.
    PlaySummary play(const std::string &text, std::ostream &diagnostics) {
        ParsedScript s = parseScript(text);
        EXPECT_FALSE(s.error) << s.error->message;
        InputPlayer player(platform());
        PlaySummary summary = player.play(s.actions, diagnostics, shown);
        platform().runUntilIdle();
        return summary;
    }
    // The journal reduced to event code and wParam, the two things the tests compare.
    std::vector<std::pair<uint16_t, uint16_t>> received() const {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const auto &e : journal->events) out.emplace_back(e.evt, e.wParam);
        return out;
    }

    testing::TempDir dir;
    ComponentRegistry components;
    std::shared_ptr<testing::EventJournal> journal;
    std::shared_ptr<testing::AppletScript> script;
    // Declared before the platform: its shutdown still delivers events to the hook.
    std::vector<std::string> pointerTexts;
    std::vector<uint64_t> times;
    std::ostringstream shown; // what `show` printed
    // Declared last, so it is destroyed first, while the journal, script and vectors the hook
    // writes to still exist.
    std::unique_ptr<testing::BootedPlatform> booted;
};

TEST_F(PlayerTest, ActionsReachTheActiveAppletInOrderOnTheDeviceClock) {
    std::ostringstream diagnostics;
    const PlaySummary summary = play("key SELECT\n"
                                     "command 3001\n"
                                     "wait 2500\n"
                                     "pointer down 16 32\n"
                                     "pointer up 300 4\n"
                                     "suspend\n"
                                     "resume\n",
                                     diagnostics);
    EXPECT_FALSE(summary.error);
    EXPECT_FALSE(summary.expectationFailed);
    EXPECT_EQ(diagnostics.str(), "");
    // Suspend and resume reach the applet as app events with wParam 0; pointer events carry their
    // data in text, so their wParam is 0 too.
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {EVT_KEY, XRT_KEY_SELECT}, {EVT_COMMAND, 3001},  {EVT_POINTER_DOWN, 0},
        {EVT_POINTER_UP, 0},       {EVT_APP_SUSPEND, 0}, {EVT_APP_RESUME, 0},
    };
    EXPECT_EQ(received(), expected);
    ASSERT_EQ(pointerTexts.size(), 2u);
    // The wait let 2500 ms of device time pass although nothing was due.
    EXPECT_EQ(pointerTexts[0], "x=00000010,y=00000020,time=000009c4");
    // Actions take no device time, so the up event has the same time as the down; 300 is 0x12c.
    EXPECT_EQ(pointerTexts[1], "x=0000012c,y=00000004,time=000009c4");
    // The key arrives at 0, and the pointer down, the third event, arrives right after the wait,
    // at 2500.
    EXPECT_EQ(times[0], 0u);
    EXPECT_EQ(times[2], 2500u);
}

TEST_F(PlayerTest, ResumeWithoutSuspendAndKeysWithoutAnAppletAreReportedNotFatal) {
    std::ostringstream diagnostics;
    // A failed resume is NoApplet: it is reported with its line number, is not an error, and play
    // goes on.
    PlaySummary summary = play("resume\n", diagnostics);
    EXPECT_FALSE(summary.error);
    EXPECT_EQ(diagnostics.str(), "mossim: input line 1: no suspended applet to resume\n");

    // Closing the active applet leaves nothing to take the key; the wait line after it prints
    // nothing.
    ISHELL_CloseApplet(platform().module("inputapps")->shell(), 0);
    platform().runUntilIdle();
    // Empties the stream so the second check sees only the second script's messages.
    diagnostics.str("");
    summary = play("key END\nwait 1\n", diagnostics);
    EXPECT_FALSE(summary.error);
    EXPECT_EQ(diagnostics.str(), "mossim: input line 1: no applet is active to take key END\n");
}

TEST_F(PlayerTest, ExpectTextChecksWhatTheScreenShows) {
    Screen &screen = platform().screen();
    // Text drawn at (0,18) is what the failure message's dump lists as "(0,18) Run Option".
    screen.drawText(XRT_FONT_NORMAL, u"Run Option", 0, 18, nullptr, 0);
    screen.update();
    std::ostringstream diagnostics;
    EXPECT_FALSE(play("expect-text Run Option\nshow\n", diagnostics).expectationFailed);
    EXPECT_NE(shown.str().find("|Run Option"), std::string::npos) << shown.str();
    const PlaySummary summary = play("expect-text Log Filter\nexpect-text Run\n", diagnostics);
    EXPECT_TRUE(summary.expectationFailed);
    EXPECT_FALSE(summary.error);
    EXPECT_NE(
        diagnostics.str().find("input line 1: the screen does not show \"Log Filter\"; it shows:\n(0,18) Run Option"),
        std::string::npos)
        << diagnostics.str();
    EXPECT_EQ(diagnostics.str().find("line 2"), std::string::npos);
}

// `choose` picks a menu item by its text, wherever the menu lists it, as the select key would: the
// owner gets the item's command; an item no active menu offers fails the run and lists what they do.
TEST_F(PlayerTest, ChooseTakesAMenuItemByItsText) {
    IShell *shell = platform().module("inputapps")->shell();
    // This local `shown` hides the fixture's stream of the same name; play() still writes to the
    // member.
    IMenuCtl *hidden = nullptr, *shown = nullptr;
    ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_MENUCTL, &hidden), XRT_SUCCESS);
    ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_MENUCTL, &shown), XRT_SUCCESS);
    // The same text in a menu that is not active must not win: the expected command is 52, not 7.
    IMENUCTL_AddItem(hidden, 7, u"Window", 0x70); // not active: out of reach
    IMENUCTL_AddItem(shown, 51, u"Aardvark", 0xA1);
    IMENUCTL_AddItem(shown, 52, u"Window", 0xA2);
    IMENUCTL_AddItem(shown, 53, u"WindowTester", 0xA3);
    IMENUCTL_SetActive(shown, 1);
    std::vector<XRTDWord> data;
    script->onEvent = [&](XRTClsId, uint16_t evt, uint16_t, XRTDWord dw) {
        if (evt == EVT_COMMAND) data.push_back(dw);
    };
    std::ostringstream diagnostics;
    // Both items begin with "Window": the whole text decides, giving 53 for WindowTester and 52
    // for Window.
    PlaySummary summary = play("choose WindowTester\nchoose Window\n", diagnostics);
    EXPECT_FALSE(summary.expectationFailed) << diagnostics.str();
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{EVT_COMMAND, 53}, {EVT_COMMAND, 52}};
    EXPECT_EQ(received(), expected);
    // The owner gets each item's data along with its command.
    EXPECT_EQ(data, (std::vector<XRTDWord>{0xA3, 0xA2}));

    journal->events.clear();
    // "window" in lower case fails too, so the match is case-sensitive.
    summary = play("choose Zebra\nchoose window\n", diagnostics);
    EXPECT_TRUE(summary.expectationFailed);
    EXPECT_FALSE(summary.error);
    // A choice that finds no item posts nothing.
    EXPECT_TRUE(received().empty());
    EXPECT_NE(diagnostics.str().find("input line 1: no active menu offers \"Zebra\"; the active menus offer: "
                                     "\"Aardvark\" \"Window\" \"WindowTester\""),
              std::string::npos)
        << diagnostics.str();
    EXPECT_NE(diagnostics.str().find("input line 2: no active menu offers \"window\""), std::string::npos);
    IMENUCTL_Release(hidden);
    IMENUCTL_Release(shown);
}

TEST_F(PlayerTest, ScreenshotThatCannotBeWrittenStopsTheScript) {
    std::ostringstream diagnostics;
    const auto shot = dir.path() / "shot.png";
    // The second path runs through directories that do not exist, so its write fails after the
    // first one succeeded.
    const PlaySummary summary = play("screenshot " + shot.string() + "\nscreenshot " +
                                         (dir.path() / "no/such/dir/x.png").string() + "\nkey 1\n",
                                     diagnostics);
    // The failed screenshot is an Error, so summary.error is set and play stops there.
    EXPECT_TRUE(summary.error);
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_NE(diagnostics.str().find("input line 2: "), std::string::npos) << diagnostics.str();
    EXPECT_TRUE(received().empty()); // the key after the failed screenshot was not played
}

TEST_F(PlayerTest, TerminalSessionTakesActionsAndKeyNamesLineByLine) {
    Screen &screen = platform().screen();
    screen.drawText(XRT_FONT_NORMAL, u"Tests", 12, 9, nullptr, 0);
    screen.update();
    // "down" is a key name, "frobnicate" an unknown action that gets reported, "help" lists the
    // actions, and "quit" ends the session before "key 1".
    std::istringstream in("down\ncommand 6\nfrobnicate\nhelp\nquit\nkey 1\n");
    std::ostringstream out;
    TerminalSession session(platform(), out);
    const SessionSummary summary = session.runLines(in);
    EXPECT_FALSE(summary.error);
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{EVT_KEY, XRT_KEY_DOWN}, {EVT_COMMAND, 6}};
    EXPECT_EQ(received(), expected); // nothing after quit
    EXPECT_NE(out.str().find("|  Tests"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("unknown action 'frobnicate'"), std::string::npos);
    EXPECT_NE(out.str().find("actions: key NAME|CODE"), std::string::npos);
}

// Keys at a terminal: an arrow's escape sequence is one key, a lone Esc takes nothing typed after
// it, 'm' opens ELK's menu, and the first screen says how to go on.
TEST_F(PlayerTest, TerminalKeysReadEscapeSequencesWithoutSwallowingKeys) {
    // runKeys reads the pipe's read end while a second thread types into its write end.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    std::thread typist([fd = pipe[1]] {
        auto type = [fd](const char *bytes) {
            ASSERT_EQ(::write(fd, bytes, std::strlen(bytes)), static_cast<ssize_t>(std::strlen(bytes)));
        };
        type("\x1b[B"); // an arrow: DOWN
        type("\x1b");   // a lone Esc ...
        // The pause lets the reader take the Esc on its own rather than as the start of a sequence
        // with "2".
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        type("2m"); // ... then the key 2, and ELK's menu
        // 'q' ends the session, and closing the write end gives the reader end of file.
        type("q");
        ::close(fd);
    });
    std::ostringstream out;
    TerminalSession session(platform(), out);
    session.runKeys(pipe[0]);
    typist.join();
    ::close(pipe[0]);
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {
        {EVT_KEY, XRT_KEY_DOWN}, {EVT_KEY, static_cast<uint16_t>(XRT_KEY_0 + 2)}, {EVT_COMMAND, 3001}};
    EXPECT_EQ(received(), expected);
}

TEST(ScreenTextView, LaysTheTextLayerOutInCellsAndMarksSelectedTexts) {
    // 48 by 27 pixels in 8 columns and 3 rows makes each cell 6 wide and 9 high, so "Options" at
    // (6,18) starts at column 1 of row 2.
    Screen screen(48, 27); // 8 columns, 3 rows of cells
    screen.drawText(XRT_FONT_NORMAL, u"ELK", 0, 0, nullptr, 0);
    screen.drawText(XRT_FONT_NORMAL, u"Options", 6, 18, nullptr, XRT_DT_INVERTED);
    screen.update();
    // "Options" fills columns 1 to 7 and leaves no cell for brackets, so the selected row is
    // marked by ">" in place of the left frame.
    EXPECT_EQ(renderScreenText(screen), "+--------+\n"
                                        "|ELK     |\n"
                                        "|        |\n"
                                        "> Options|\n" // no room for brackets: the row mark says it
                                        "+--------+\n");
    // Two soft keys on one row: the selected one is the bracketed one, and it moves with the key.
    Screen keys(96, 9); // 16 columns, 1 row
    // At x=12 "Yes" starts in column 2 and at x=60 "No" starts in column 10, leaving column 1 and
    // the cell after each text free for the brackets.
    keys.drawText(XRT_FONT_NORMAL, u"Yes", 12, 0, nullptr, XRT_DT_INVERTED);
    keys.drawText(XRT_FONT_NORMAL, u"No", 60, 0, nullptr, 0);
    keys.update();
    EXPECT_EQ(renderScreenText(keys), "+----------------+\n> [Yes]    No    |\n+----------------+\n");
    keys.drawText(XRT_FONT_NORMAL, u"Yes", 12, 0, nullptr, 0);
    keys.drawText(XRT_FONT_NORMAL, u"No", 60, 0, nullptr, XRT_DT_INVERTED);
    keys.update();
    // Inverting "No" instead moves the brackets to columns 9 and 12; the row keeps its ">" mark.
    EXPECT_EQ(renderScreenText(keys), "+----------------+\n>  Yes    [No]   |\n+----------------+\n");
}

} // namespace
} // namespace moss::input
