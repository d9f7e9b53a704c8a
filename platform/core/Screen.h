// The device screen: a framebuffer drawn with the built-in font, plus a text layer that records
// which strings are on screen where, so tests and tools can read what a tester would see.
//
// Drawing goes to a back buffer; update() makes it what the screen shows (pixels and text layer
// alike). Painting over a text (clear, rectangles, opaque text) removes it from the text layer.
#pragma once

#include <xrt/IDisplay.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace moss {

struct ScreenText {
    int x = 0, y = 0, width = 0, height = 0; // the box the text was drawn in (before clipping)
    std::string text;                        // UTF-8
    int font = XRT_FONT_NORMAL;
    bool inverted = false;
};

class Screen {
public:
    static constexpr XRTColor kBackground = 0xFFFFFF;
    static constexpr XRTColor kForeground = 0x000000;
    static constexpr XRTColor kSelection = 0x203C80;

    Screen(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    void clear();
    void fillRect(const XRTRect *rect, XRTColor color); // null: the whole screen
    void frameRect(const XRTRect *rect, XRTColor color);
    // Draws `text` as IDISPLAY_DrawText does (see IDisplay.h for flags). Returns the text width.
    int drawText(int font, std::u16string_view text, int x, int y, const XRTRect *clip, uint32_t flags);
    int fontHeight(int font) const;
    int measureText(int font, std::u16string_view text) const;
    void update();

    // What the screen shows (as of the last update).
    XRTColor pixel(int x, int y) const;
    const std::vector<ScreenText> &textLayer() const { return shownText_; }
    const std::vector<ScreenText> &pendingTextLayer() const { return drawnText_; }
    bool showsText(std::string_view fragment) const;
    // The shown texts as lines, top to bottom, left to right.
    std::string shownTextDump() const;
    bool writePng(const std::filesystem::path &path, std::string &error) const;

    // Drops everything (device restart).
    void reset();

private:
    struct Box {
        int x0, y0, x1, y1; // half-open
    };
    Box clipBox(const XRTRect *rect) const;
    void fillBox(const Box &b, XRTColor color);
    void putPixel(const Box &clip, int x, int y, XRTColor color);
    void forgetTextIn(const Box &b);

    int width_, height_;
    std::vector<XRTColor> drawn_, shown_;
    std::vector<ScreenText> drawnText_, shownText_;
};

} // namespace moss
