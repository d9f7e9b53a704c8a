// Tests of the text box model: layout with and without wrapping, scrolling limits and drawing.
#include "TextModel.h"

#include <xrt/IShell.h>
#include <xrt/ITextCtl.h>

#include <gtest/gtest.h>

using namespace moss;
using namespace moss::textbox;

// Tests the model directly on a 176 by 220 screen, with no component and no device; layout,
// scrolling and drawing are checked against the screen's own measurements.
class TextModelTest : public ::testing::Test {
protected:
    Screen screen{176, 220};
    TextModel box{176, 220};
};

TEST_F(TextModelTest, LayoutWrapsEachParagraph) {
    struct Case {
        const char *name;
        uint32_t props;
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    // Layout ignores the wrap property, so the read-only and wrap cases split alike. "\r\n" loses
    // its carriage return, a blank paragraph stays as an empty line, and empty text gives no
    // lines.
    const Case cases[] = {
        {"paragraphs", 0, u"one\ntwo\r\n\nfour", {u"one", u"two", u"", u"four"}},
        {"a read-only box wraps too", XRT_TP_READONLY, u"aaaa bbbb cccc", {u"aaaa bbbb", u"cccc"}},
        {"short text with wrap", XRT_TP_WRAP, u"fits", {u"fits"}},
        {"words move to the next line", XRT_TP_WRAP, u"aaaa bbbb cccc", {u"aaaa bbbb", u"cccc"}},
        {"a word wider than the box is cut", XRT_TP_WRAP, u"abcdefghijklmnop", {u"abcdefghij", u"klmnop"}},
        {"empty", XRT_TP_WRAP, u"", {}},
    };
    box.setRect(XRTRect{0, 0, 64, 100}); // 60 pixels inside: ten 6-pixel glyphs
    // "aaaa bbbb" is 54 pixels and fits, while adding " cccc" would make 84. Of the sixteen-letter
    // word, ten letters fit and the six left over form the next line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        box.setProperties(c.props);
        box.setText(c.text);
        std::vector<std::u16string> lines = box.layout(screen);
        EXPECT_EQ(lines, c.lines);
        for (const auto &l : lines) EXPECT_LE(screen.measureText(XRT_FONT_NORMAL, l), 60);
    }
}

TEST_F(TextModelTest, ScrollingStopsAtBothEnds) {
    box.setRect(XRTRect{0, 0, 176, static_cast<int16_t>(4 + 3 * screen.fontHeight(XRT_FONT_NORMAL))});
    box.setText(u"1\n2\n3\n4\n5");
    ASSERT_EQ(box.visibleLines(screen), 3);
    struct Step {
        uint16_t key;
        bool moved;
        int first;
    };
    // Up at the top and Down at the end do not move the view; SELECT is neither up nor down.
    const Step steps[] = {{XRT_KEY_UP, false, 0},   {XRT_KEY_DOWN, true, 1},    {XRT_KEY_DOWN, true, 2},
                          {XRT_KEY_DOWN, false, 2}, {XRT_KEY_SELECT, false, 2}, {XRT_KEY_UP, true, 1}};
    for (const Step &s : steps) {
        EXPECT_EQ(box.scroll(screen, s.key), s.moved);
        EXPECT_EQ(box.firstLine(), s.first);
    }
    box.setText(u"new text"); // new text starts at the top
    EXPECT_EQ(box.firstLine(), 0);
    // One line fits in the three shown, so nothing is left to scroll.
    EXPECT_FALSE(box.scroll(screen, XRT_KEY_DOWN));
}

TEST_F(TextModelTest, DrawsTitleFrameAndShownLinesOnly) {
    // The test expects room for the bold title and two body lines only, so "third" is not drawn.
    box.setRect(XRTRect{10, 20, 100, static_cast<int16_t>(4 + 2 + 2 * screen.fontHeight(XRT_FONT_NORMAL) + 9)});
    box.setProperties(XRT_TP_FRAME);
    box.setTitle(u"Platform");
    box.setText(u"first\nsecond\nthird");
    box.draw(screen);
    screen.update();
    EXPECT_TRUE(screen.showsText("Platform"));
    EXPECT_TRUE(screen.showsText("first"));
    EXPECT_TRUE(screen.showsText("second"));
    EXPECT_FALSE(screen.showsText("third"));
    // The frame starts at the rectangle's corner, and the pixel just left of it stays background.
    EXPECT_EQ(screen.pixel(10, 20), Screen::kForeground); // the frame's corner
    EXPECT_EQ(screen.pixel(9, 20), Screen::kBackground);
    // Reset keeps the rectangle, properties and font.
    box.reset();
    EXPECT_FALSE(box.title().has_value());
    EXPECT_TRUE(box.text().empty());
    EXPECT_FALSE(box.active());
}

TEST_F(TextModelTest, BoxOfTwoLinesHoldsTitleAndOneLine) {
    // ELK's title box: two lines of the normal font plus two pixels.
    box.setRect(XRTRect{0, 0, 176, static_cast<int16_t>(2 * screen.fontHeight(XRT_FONT_NORMAL) + 2)});
    box.setProperties(XRT_TP_READONLY | XRT_TP_FRAME);
    box.setTitle(u"Platform");
    box.setText(u"ApplicationsOnDevice");
    // The twenty-letter word is 120 pixels wide, which fits the 174-pixel inner width, so it shows
    // whole on the one body line.
    EXPECT_EQ(box.visibleLines(screen), 1);
    box.draw(screen);
    screen.update();
    EXPECT_TRUE(screen.showsText("Platform"));
    EXPECT_TRUE(screen.showsText("ApplicationsOnDevice"));
}
