// Recording input: the waits the recorder chooses from what changed on the device, checkpoints, and
// the players' wait-text and wait-case that replay them.
#include "input/InputPlayer.h"
#include "input/InputRecorder.h"
#include "input/TerminalSession.h"

#include "testing/RecordingApplet.h"
#include "testing/TestDevice.h"

#include <xrt/IShell.h>

#include <gtest/gtest.h>

#include <sstream>

namespace moss::input {
namespace {

constexpr XRTClsId kApplet = 0x0E000102;

// A small device: an applet whose keys set things going on the device's clock.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        components = ComponentRegistry::global();
        journal = std::make_shared<testing::EventJournal>();
        script = testing::registerRecordingApplet(components, kApplet, "recordapps", journal);
        script->onEvent = [this](XRTClsId, uint16_t evt, uint16_t wParam, XRTDWord) {
            if (evt == EVT_KEY || evt == EVT_COMMAND) onInput(evt == EVT_KEY ? wParam : 0x10000 + wParam);
        };
        auto o = testing::testOptions(dir.path());
        o.components = &components;
        booted = testing::boot(std::move(o));
        std::string error;
        ASSERT_TRUE(platform().startApplet(kApplet, nullptr, error)) << error;
        platform().runUntilIdle();
        draw({"Tests"});
    }
    Platform &platform() { return *booted->platform; }
    void draw(const std::vector<std::string> &lines) {
        Screen &screen = platform().screen();
        screen.clear();
        int y = 0;
        for (const std::string &line : lines)
            screen.drawText(XRT_FONT_NORMAL, std::u16string(line.begin(), line.end()), 0, y += 20, nullptr, 0);
        screen.update();
    }
    void after(uint64_t ms, std::function<void()> then) { platform().loop().addTimer(ms, std::move(then)); }
    void caseOpens(const std::string &module, const std::string &name) {
        elklog::LogEvent e;
        e.kind = elklog::LogEvent::Kind::CaseOpened;
        e.module = module;
        e.caseName = name;
        elklog::LogEvents::of(platform()).publish(e);
    }
    std::function<void(uint32_t)> onInput = [](uint32_t) {};

    testing::TempDir dir;
    ComponentRegistry components;
    std::shared_ptr<testing::EventJournal> journal;
    std::shared_ptr<testing::AppletScript> script;
    std::unique_ptr<testing::BootedPlatform> booted;
};

InputAction key(uint16_t code) {
    InputAction a;
    a.kind = ActionKind::Key;
    a.number = code;
    return a;
}

// Each input is preceded by the wait that brings a replay to the moment the person acted: a new
// text, else a case opened, else device time; nothing when no time passed.
TEST_F(RecorderTest, WaitsAreChosenFromWhatChangedSinceThePreviousInput) {
    onInput = [this](uint32_t input) {
        if (input == XRT_KEY_SELECT) after(2100, [this] { draw({"Case One", "Is it readable?", "Pass Fail"}); });
        if (input == XRT_KEY_0 + 1) after(500, [] {}); // time passes, nothing to see
        if (input == XRT_KEY_0 + 2) after(400, [this] { draw({"Case", "Other text"}); });
        if (input == XRT_KEY_0 + 3) after(250, [this] { caseOpens("Mod", "CaseX"); });
        if (input == XRT_KEY_0 + 4) {
            caseOpens("Mod", "Same"); // opens at once, then again later: only "Later" tells the moment
            after(300, [this] {
                caseOpens("Mod", "Same");
                caseOpens("Mod", "Later");
            });
        }
    };
    InputRecorder &recorder = InputRecorder::of(platform());
    recorder.start();
    InputPlayer player(platform());
    // The terminal lets the device run until it is quiet after every input.
    auto act = [&](const InputAction &a) {
        player.perform(a);
        player.runUntilQuiet(TerminalSession::kQuietLimitMs);
    };
    act(key(XRT_KEY_SELECT));
    act(key(XRT_KEY_DOWN));
    EXPECT_EQ(recorder.addCheckpoint(), 3u);
    act(key(XRT_KEY_0 + 1));
    act(key(XRT_KEY_0 + 2));
    act(key(XRT_KEY_0 + 3));
    act(key(XRT_KEY_0 + 4));
    act(key(XRT_KEY_CLR));
    recorder.stop();
    act(key(XRT_KEY_END)); // not recorded

    const std::string expected = "key SELECT\n"
                                 "wait-text 10000 Case One\n"
                                 "key DOWN\n"
                                 "# checkpoint: the screen as the tester saw it\n"
                                 "expect-text Case One\n"
                                 "expect-text Is it readable?\n"
                                 "expect-text Pass Fail\n"
                                 "key 1\n"
                                 "# nothing new on the screen or in the result logs: device time\n"
                                 "wait 500\n"
                                 "key 2\n"
                                 "wait-text 10000 Other text\n" // "Case" is part of "Case One", seen before
                                 "key 3\n"
                                 "wait-case 10000 Mod/CaseX\n"
                                 "key 4\n"
                                 "wait-case 10000 Mod/Later\n"
                                 "key CLR\n";
    const std::string recorded = recorder.script();
    ASSERT_EQ(recorded.rfind("# Recorded with mossim --record", 0), 0u) << recorded;
    EXPECT_EQ(recorded.substr(recorded.find("\nkey SELECT") + 1), expected);
    EXPECT_FALSE(parseScript(recorded).error);
}

TEST_F(RecorderTest, BoundIsTwiceTheTimeTheDeviceTookAndACheckpointNeedsARecording) {
    onInput = [this](uint32_t) { after(9000, [this] { draw({"Done"}); }); };
    InputRecorder &recorder = InputRecorder::of(platform());
    EXPECT_EQ(recorder.addCheckpoint(), 0u); // not recording
    recorder.start();
    InputPlayer player(platform());
    player.perform(key(XRT_KEY_SELECT));
    player.runUntilQuiet(TerminalSession::kQuietLimitMs);
    EXPECT_EQ(recorder.addCheckpoint(), 1u);
    const std::string recorded = recorder.script();
    EXPECT_NE(recorded.find("key SELECT\nwait-text 18000 Done\n# checkpoint"), std::string::npos) << recorded;
    recorder.start(); // a new recording drops the old one
    EXPECT_EQ(recorder.script().find("key SELECT"), std::string::npos);
}

// The terminal's checkpoint: the 'checkpoint' line (the 'c' key at a terminal) while recording.
TEST_F(RecorderTest, TerminalCheckpointWritesTheScreenIntoTheRecording) {
    std::istringstream lines("checkpoint\nquit\n");
    std::ostringstream out;
    TerminalSession(platform(), out).runLines(lines);
    EXPECT_NE(out.str().find("nothing is being recorded"), std::string::npos) << out.str();

    InputRecorder::of(platform()).start();
    std::istringstream again("select\ncheckpoint\nquit\n");
    out.str("");
    TerminalSession(platform(), out).runLines(again);
    EXPECT_NE(out.str().find("checkpoint (recording)"), std::string::npos) << out.str(); // the first screen's hint
    EXPECT_NE(out.str().find("a replay must show the 1 text on the screen here"), std::string::npos) << out.str();
    EXPECT_NE(InputRecorder::of(platform())
                  .script()
                  .find("key SELECT\n# checkpoint: the screen as the tester saw "
                        "it\nexpect-text Tests\n"),
              std::string::npos)
        << InputRecorder::of(platform()).script();
}

PlaySummary play(Platform &platform, const std::string &text, std::ostream &diagnostics) {
    const ParsedScript s = parseScript(text);
    EXPECT_FALSE(s.error) << s.error->message;
    std::ostringstream shown;
    return InputPlayer(platform).play(s.actions, diagnostics, shown);
}

TEST_F(RecorderTest, WaitTextRunsTheDeviceUntilTheTextShowsWithinItsBound) {
    onInput = [this](uint32_t) { after(700, [this] { draw({"Answer now"}); }); };
    std::ostringstream diagnostics;
    EXPECT_FALSE(play(platform(), "key SELECT\nwait-text 1000 Answer\n", diagnostics).expectationFailed);
    EXPECT_EQ(platform().loop().now(), 700u); // no further than the text
    EXPECT_EQ(diagnostics.str(), "");

    // Too short a bound: the device runs for the bound and the run fails there, saying what it shows.
    EXPECT_TRUE(play(platform(), "key SELECT\nwait-text 500 Never\nkey 1\n", diagnostics).expectationFailed);
    EXPECT_EQ(platform().loop().now(), 1200u);
    EXPECT_NE(diagnostics.str().find("input line 2: the screen did not show \"Never\" within 500 ms of device "
                                     "time; it shows:\n(0,20) Answer now"),
              std::string::npos)
        << diagnostics.str();

    // A device with nothing left to do fails at once.
    diagnostics.str("");
    onInput = [](uint32_t) {};
    EXPECT_TRUE(play(platform(), "key SELECT\nwait-text 60000 Never\n", diagnostics).expectationFailed);
    EXPECT_NE(diagnostics.str().find("and the device has nothing left to do"), std::string::npos) << diagnostics.str();
    EXPECT_LT(platform().loop().now(), 2000u);
}

TEST_F(RecorderTest, WaitCaseCountsCasesOpenedSinceTheLastInput) {
    onInput = [this](uint32_t input) {
        caseOpens("Mod", "First");
        if (input == XRT_KEY_SELECT) after(300, [this] { caseOpens("Mod", "Second"); });
    };
    std::ostringstream diagnostics;
    EXPECT_FALSE(play(platform(), "key SELECT\nwait-case 1000 First\nwait-case 1000 Mod/Second\n", diagnostics)
                     .expectationFailed)
        << diagnostics.str();
    EXPECT_EQ(platform().loop().now(), 300u);
    // "Second" opened before this key: it no longer counts.
    EXPECT_TRUE(play(platform(), "key 1\nwait-case 1000 Second\n", diagnostics).expectationFailed);
    EXPECT_NE(diagnostics.str().find("no result log opened the case \"Second\" before the device had nothing left to "
                                     "do (opened: Mod/First)"),
              std::string::npos)
        << diagnostics.str();
}

} // namespace
} // namespace moss::input
