// Tests of the text box component on a booted simulator.
#include "testing/TestDevice.h"

#include <xrt/IShell.h>
#include <xrt/ITextCtl.h>

#include <gtest/gtest.h>

using namespace moss;
using namespace moss::testing;

// Each test boots the simulator on a fixture device and creates a text box through the "hello"
// module's shell. The box is released after the test and is driven only through the ITEXTCTL
// calls. shownTexts lists every string in the screen's text layer.
class TextControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        booted = boot(testOptions(device.root()));
        ASSERT_EQ(ISHELL_CreateInstance(booted->platform->module("hello")->shell(), XRTCLSID_TEXTCTL, &box),
                  XRT_SUCCESS);
    }
    void TearDown() override { ITEXTCTL_Release(box); }
    Screen &screen() { return booted->platform->screen(); }
    std::vector<std::string> shownTexts() {
        std::vector<std::string> texts;
        for (const ScreenText &t : screen().textLayer()) texts.push_back(t.text);
        return texts;
    }

    FixtureDevice device;
    std::unique_ptr<BootedPlatform> booted;
    ITextCtl *box = nullptr;
};

TEST_F(TextControlTest, ShowsWhatItIsGivenOnceActive) {
    const XRTRect r{0, 40, 176, 60};
    ITEXTCTL_SetRect(box, &r);
    ITEXTCTL_SetProperties(box, XRT_TP_READONLY | XRT_TP_FRAME | XRT_TP_WRAP);
    // The mask comes back exactly as it was stored; the constant is the OR of the three flags.
    EXPECT_EQ(ITEXTCTL_GetProperties(box), 0x230000u);
    ITEXTCTL_SetTitle(box, u"ELK Tests");
    ITEXTCTL_SetText(box, u"No ELK Modules Loaded", -1);
    EXPECT_FALSE(ITEXTCTL_Redraw(box)); // inactive: nothing drawn
    EXPECT_FALSE(screen().showsText("ELK Tests"));
    // Activating draws the box at once, so the title and text appear without a Redraw call.
    ITEXTCTL_SetActive(box, 1);
    EXPECT_TRUE(screen().showsText("ELK Tests"));
    EXPECT_TRUE(screen().showsText("No ELK Modules Loaded"));
    XRTRect back{};
    ITEXTCTL_GetRect(box, &back);
    EXPECT_EQ(back.y, 40);
    EXPECT_EQ(back.dy, 60);
}

TEST_F(TextControlTest, TextCountsStopAtTheTerminator) {
    struct Case {
        const char16_t *text;
        int32_t count;
        const char *shown;
    };
    // Each count is traced through SetText: 4 cuts the text, 500 stops at its terminator, and -1
    // reads it whole.
    const Case cases[] = {{u"Pass or Fail", 4, "Pass"}, {u"short", 500, "short"}, {u"whole", -1, "whole"}};
    ITEXTCTL_SetActive(box, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        ITEXTCTL_SetText(box, c.text, c.count);
        ITEXTCTL_Redraw(box);
        EXPECT_EQ(shownTexts(), std::vector<std::string>{c.shown});
    }
    // A null text with a count empties the body, so nothing is drawn.
    ITEXTCTL_SetText(box, nullptr, 3);
    ITEXTCTL_Redraw(box);
    EXPECT_TRUE(shownTexts().empty());
}

TEST_F(TextControlTest, KeysScrollOnlyAnActiveBoxWithMoreToShow) {
    // The margins take 2 pixels, which leaves room for two body lines. Three lines of text
    // therefore scroll by exactly one step.
    const XRTRect r{0, 0, 176, static_cast<int16_t>(4 + 2 * screen().fontHeight(XRT_FONT_NORMAL))};
    ITEXTCTL_SetRect(box, &r);
    ITEXTCTL_SetText(box, u"a\nb\nc", -1);
    EXPECT_FALSE(ITEXTCTL_HandleEvent(box, EVT_KEY, XRT_KEY_DOWN, 0)); // inactive
    ITEXTCTL_SetActive(box, 1);
    EXPECT_TRUE(ITEXTCTL_HandleEvent(box, EVT_KEY, XRT_KEY_DOWN, 0));
    EXPECT_TRUE(screen().showsText("c"));
    EXPECT_FALSE(screen().showsText("a"));
    // The box already shows the last line, so a second Down changes nothing.
    EXPECT_FALSE(ITEXTCTL_HandleEvent(box, EVT_KEY, XRT_KEY_DOWN, 0));
    // Only EVT_KEY is handled, whatever the key code.
    EXPECT_FALSE(ITEXTCTL_HandleEvent(box, EVT_COMMAND, XRT_KEY_UP, 0));
    ITEXTCTL_Reset(box);
    // Reset deactivates the box, so keys are ignored again.
    EXPECT_FALSE(ITEXTCTL_IsActive(box));
    EXPECT_FALSE(ITEXTCTL_HandleEvent(box, EVT_KEY, XRT_KEY_UP, 0));
}
