// Reading input scripts: every action's form, and the line and reason for what is not an action.
#include "input/InputScript.h"

#include <xrt/IShell.h>

#include <gtest/gtest.h>

namespace moss::input {
namespace {

TEST(InputScript, ReadsEveryAction) {
    const ParsedScript s = parseScript("# walk to the run option menu\n"
                                       "command 3001\n"
                                       "\n"
                                       "key clr\n"
                                       "  key 0xE031  \n"
                                       "key 7\n"
                                       "pointer up 12 200\n"
                                       "suspend\n"
                                       "resume\n"
                                       "wait 2500\n"
                                       "screenshot shots/main menu.png\n"
                                       "expect-text Run Option\n"
                                       "show\n"
                                       "wait-text 10000 Is this  message readable?\n"
                                       "wait-case 4000 WindowTester/ReadableMessage\n"
                                       "choose  Window Tester \n");
    ASSERT_FALSE(s.error) << s.error->message;
    ASSERT_EQ(s.actions.size(), 14u);
    // Kinds that use no number or text are expected to leave the defaults, 0 and "".
    struct Expect {
        ActionKind kind;
        int line;
        uint32_t number;
        std::string text;
    } expected[] = {
        {ActionKind::Command, 2, 3001, ""},
        {ActionKind::Key, 4, XRT_KEY_CLR, ""},
        {ActionKind::Key, 5, XRT_KEY_UP, ""},
        {ActionKind::Key, 6, XRT_KEY_0 + 7, ""},
        {ActionKind::Pointer, 7, 0, ""},
        {ActionKind::Suspend, 8, 0, ""},
        {ActionKind::Resume, 9, 0, ""},
        {ActionKind::Wait, 10, 2500, ""},
        {ActionKind::Screenshot, 11, 0, "shots/main menu.png"},
        {ActionKind::ExpectText, 12, 0, "Run Option"},
        {ActionKind::Show, 13, 0, ""},
        {ActionKind::WaitText, 14, 10000, "Is this  message readable?"},
        {ActionKind::WaitCase, 15, 4000, "WindowTester/ReadableMessage"},
        {ActionKind::Choose, 16, 0, "Window Tester"},
    };
    for (size_t i = 0; i < s.actions.size(); ++i) {
        const InputAction &a = s.actions[i];
        EXPECT_EQ(a.kind, expected[i].kind) << i;
        EXPECT_EQ(a.line, expected[i].line) << i;
        EXPECT_EQ(a.number, expected[i].number) << i;
        EXPECT_EQ(a.text, expected[i].text) << i;
    }
    // Pointer phase and coordinates are not in Expect, so they are checked here for the one
    // pointer action, the fifth.
    EXPECT_EQ(s.actions[4].phase, PointerPhase::Up);
    EXPECT_EQ(s.actions[4].x, 12);
    EXPECT_EQ(s.actions[4].y, 200);

    // Written back as script lines (what the recorder writes), every action reads as itself.
    for (const InputAction &a : s.actions) {
        std::optional<ScriptError> error;
        // The action's own line number is passed, and each formatted line must parse without an
        // error.
        const auto again = parseAction(formatAction(a), a.line, error);
        ASSERT_TRUE(again) << formatAction(a);
        EXPECT_EQ(again->kind, a.kind);
        EXPECT_EQ(again->number, a.number);
        EXPECT_EQ(again->text, a.text);
        EXPECT_EQ(again->x, a.x);
        EXPECT_EQ(again->phase, a.phase);
    }
}

// Each bad line sits between two good ones, so the reported line must be 2 and reading must stop
// there. Messages are matched as substrings: "command needs a number" matches the longer message
// for both "70000" and "-1".
TEST(InputScript, WhatIsNotAnActionNamesItsLine) {
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"press SELECT", "unknown action 'press'"},
        {"key", "key needs one key name or code"},
        {"key HOME", "'HOME' is not a key"},
        {"key 0x1FFFF", "'0x1FFFF' is not a key"},
        {"command", "command needs a number"},
        {"command 70000", "command needs a number"},
        {"command -1", "command needs a number"},
        {"pointer tap 1 2", "pointer needs down, move or up, not 'tap'"},
        {"pointer down 1", "pointer needs down, move or up and two coordinates"},
        {"pointer down -5 2", "pointer coordinates must be numbers"},
        {"wait soon", "wait needs a number of milliseconds"},
        {"suspend now", "suspend takes nothing more"},
        {"show all", "show takes nothing more"},
        {"screenshot", "screenshot needs a file name"},
        {"expect-text   ", "expect-text needs the text to look for"},
        {"wait-text Choose Yes", "wait-text needs a number of milliseconds and the text"},
        {"wait-text 5000", "wait-text needs a number of milliseconds and the text"},
        {"wait-case -1 Case", "wait-case needs a number of milliseconds and the case"},
        {"choose", "choose needs the text of the menu item"},
    };
    for (const Case &c : cases) {
        // Each case is checked by itself, so one bad line cannot hide the error of another.
        const ParsedScript s = parseScript(std::string("wait 1\n") + c.line + "\nwait 2\n");
        ASSERT_TRUE(s.error) << c.line;
        EXPECT_EQ(s.error->line, 2) << c.line;
        EXPECT_NE(s.error->message.find(c.message), std::string::npos) << c.line << ": " << s.error->message;
    }
}

TEST(InputScript, MissingFileIsAnError) {
    const ParsedScript s = readScriptFile("/nonexistent/script.txt");
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->line, 0);
    EXPECT_NE(s.error->message.find("cannot be read"), std::string::npos);
}

} // namespace
} // namespace moss::input
