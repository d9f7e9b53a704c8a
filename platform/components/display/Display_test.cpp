// The display: what is drawn shows after Update, the text layer follows what covers what, and the
// screen can be written as a PNG.
#include "testing/TestDevice.h"

#include <xrt/IDisplay.h>

#include <gtest/gtest.h>

#include <png.h>

namespace moss {
namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        booted = testing::boot(testing::testOptions(device.root()));
        // The display is created through the shell of the fixture device's "hello" module.
        IShell *shell = booted->platform->module("hello")->shell();
        ASSERT_EQ(ISHELL_CreateInstance(shell, XRTCLSID_DISPLAY, &display), XRT_SUCCESS);
    }
    void TearDown() override { IDISPLAY_Release(display); }
    Screen &screen() { return booted->platform->screen(); }

    testing::FixtureDevice device;
    std::unique_ptr<testing::BootedPlatform> booted;
    IDisplay *display = nullptr;
};

TEST_F(DisplayTest, TextShowsAfterUpdateWithItsPlace) {
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, u"Pass", -1, 10, 20, nullptr, 0);
    // Nothing reaches the text layer or the pixels before Update.
    EXPECT_TRUE(screen().textLayer().empty());
    EXPECT_EQ(screen().pixel(11, 22), Screen::kBackground);
    IDISPLAY_Update(display);
    ASSERT_EQ(screen().textLayer().size(), 1u);
    const ScreenText &t = screen().textLayer()[0];
    EXPECT_EQ(t.text, "Pass");
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.y, 20);
    // The recorded width is the one MeasureText reports for the same text.
    EXPECT_EQ(t.width, IDISPLAY_MeasureText(display, XRT_FONT_NORMAL, u"Pass", -1));
    bool inked = false;
    // Scans the text's box, its measured width by the font height, for any foreground pixel.
    for (int y = 20; y < 20 + IDISPLAY_GetFontHeight(display, XRT_FONT_NORMAL); ++y)
        for (int x = 10; x < 10 + t.width; ++x) inked = inked || screen().pixel(x, y) == Screen::kForeground;
    EXPECT_TRUE(inked);
}

TEST_F(DisplayTest, PaintingOverTextRemovesItFromTheTextLayer) {
    // A full-width row from y 40 to 51; filling it covers "row", drawn at y 41, and so removes it.
    XRTRect row{0, 40, 176, 12};
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, u"top", -1, 0, 0, nullptr, 0);
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, u"row", -1, 2, 41, nullptr, 0);
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, u"old", -1, 0, 80, nullptr, 0);
    IDISPLAY_FillRect(display, &row, 0x00FF00);
    IDISPLAY_DrawText(display, XRT_FONT_BOLD, u"new", -1, 0, 80, nullptr, 0); // opaque: covers "old"
    IDISPLAY_DrawFrame(display, nullptr, 0xFF0000);                           // an outline removes nothing
    IDISPLAY_Update(display);
    std::vector<std::string> texts;
    for (const ScreenText &t : screen().textLayer()) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"top", "new"}));
    // Inside the filled row the fill colour shows.
    EXPECT_EQ(screen().pixel(100, 45), 0x00FF00u);
    IDISPLAY_ClearScreen(display);
    IDISPLAY_Update(display);
    // Clearing empties the text layer once the screen is updated.
    EXPECT_TRUE(screen().textLayer().empty());
}

TEST_F(DisplayTest, CentredAndClippedText) {
    XRTRect box{20, 100, 60, 20};
    // An explicit count of 2 takes the whole of "OK".
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, u"OK", 2, 0, 0, &box, XRT_DT_CENTER | XRT_DT_VCENTER);
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, u"outside", -1, 0, 0, &box, 0); // fully clipped away
    IDISPLAY_Update(display);
    ASSERT_EQ(screen().textLayer().size(), 1u);
    const ScreenText &t = screen().textLayer()[0];
    // Centring in the box: x = 20 + (60 - width) / 2 and y = 100 + (20 - height) / 2.
    EXPECT_EQ(t.x, 20 + (60 - t.width) / 2);
    EXPECT_EQ(t.y, 100 + (20 - t.height) / 2);
    EXPECT_EQ(screen().pixel(1, 2), Screen::kBackground); // nothing leaked out of the clip box
}

TEST_F(DisplayTest, ScreenshotIsAPngOfTheScreensSize) {
    IDISPLAY_DrawText(display, XRT_FONT_NORMAL, u"shot", -1, 0, 0, nullptr, 0);
    IDISPLAY_Update(display);
    testing::TempDir out;
    std::string error;
    ASSERT_TRUE(screen().writePng(out.path() / "s.png", error)) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads back only the PNG header to check the image size.
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (out.path() / "s.png").c_str()));
    EXPECT_EQ(image.width, 176u);
    EXPECT_EQ(image.height, 220u);
    png_image_free(&image);
    // Writing into a directory that does not exist fails.
    EXPECT_FALSE(screen().writePng(out.path() / "no" / "such" / "dir.png", error));
}

} // namespace
} // namespace moss
