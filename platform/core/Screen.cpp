// The device screen (see Screen.h).
#include "core/Screen.h"

#include "core/ScreenFont.h"
#include "core/WideText.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <png.h>

namespace moss {

// Both sizes are raised to at least 1, so the buffers are never empty. shown_ can be copied from
// drawn_ here because drawn_ is declared first and so is built first.
Screen::Screen(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      drawn_(static_cast<size_t>(width_) * height_, kBackground), shown_(drawn_) {}

// A null rect means the whole screen. A negative dx or dy counts as zero, and each far edge is
// clamped to at least its near edge, so the box is never inverted. For example, x=-5 with dx=10
// gives x0=0 and x1=5, and a rect wholly right of the screen gives x0=x1=width_, an empty box.
Screen::Box Screen::clipBox(const XRTRect *rect) const {
    if (!rect) return {0, 0, width_, height_};
    Box b{rect->x, rect->y, rect->x + std::max<int>(0, rect->dx), rect->y + std::max<int>(0, rect->dy)};
    b.x0 = std::clamp(b.x0, 0, width_);
    b.y0 = std::clamp(b.y0, 0, height_);
    b.x1 = std::clamp(b.x1, b.x0, width_);
    b.y1 = std::clamp(b.y1, b.y0, height_);
    return b;
}

// Expects a box already clipped to the screen; pixels are stored row-major at y*width_+x.
void Screen::fillBox(const Box &b, XRTColor color) {
    for (int y = b.y0; y < b.y1; ++y)
        std::fill(drawn_.begin() + static_cast<ptrdiff_t>(y) * width_ + b.x0,
                  drawn_.begin() + static_cast<ptrdiff_t>(y) * width_ + b.x1, color);
}

// Drops any point outside `clip`, so glyph and frame code may hand in off-screen coordinates
// freely.
void Screen::putPixel(const Box &clip, int x, int y, XRTColor color) {
    if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1) drawn_[static_cast<size_t>(y) * width_ + x] = color;
}

// Removes each recorded text whose unclipped box strictly overlaps `b`; a text that only touches
// an edge of `b` stays.
void Screen::forgetTextIn(const Box &b) {
    std::erase_if(drawnText_, [&](const ScreenText &t) {
        return t.x < b.x1 && t.x + t.width > b.x0 && t.y < b.y1 && t.y + t.height > b.y0;
    });
}

// Only the back buffer and pending text layer change; the screen shows the old picture until
// update().
void Screen::clear() {
    std::fill(drawn_.begin(), drawn_.end(), kBackground);
    drawnText_.clear();
}

void Screen::fillRect(const XRTRect *rect, XRTColor color) {
    Box b = clipBox(rect);
    fillBox(b, color);
    forgetTextIn(b);
}

// The outline is clipped to the screen only, not to any clip rect, and leaves the text layer
// alone. For example, {x=2,y=3,dx=4,dy=2} draws columns 2..5 on rows 3 and 4; a rect with dx or dy
// of zero or less draws nothing.
void Screen::frameRect(const XRTRect *rect, XRTColor color) {
    Box screen{0, 0, width_, height_};
    int x0, y0, x1, y1;
    if (rect) {
        if (rect->dx <= 0 || rect->dy <= 0) return;
        x0 = rect->x;
        y0 = rect->y;
        x1 = rect->x + rect->dx - 1;
        y1 = rect->y + rect->dy - 1;
    } else {
        x0 = 0;
        y0 = 0;
        x1 = width_ - 1;
        y1 = height_ - 1;
    }
    for (int x = x0; x <= x1; ++x) {
        putPixel(screen, x, y0, color);
        putPixel(screen, x, y1, color);
    }
    for (int y = y0; y <= y1; ++y) {
        putPixel(screen, x0, y, color);
        putPixel(screen, x1, y, color);
    }
}

// Every font, bold included, has the same cell height.
int Screen::fontHeight(int) const { return kCellHeight; }

// Bold adds one column per character: "abc" is 3*6=18 wide normal and 3*7=21 bold.
int Screen::measureText(int font, std::u16string_view text) const {
    int advance = font == XRT_FONT_BOLD ? kCellWidth + 1 : kCellWidth;
    return static_cast<int>(text.size()) * advance;
}

int Screen::drawText(int font, std::u16string_view text, int x, int y, const XRTRect *clip, uint32_t flags) {
    Box area = clipBox(clip);
    int w = measureText(font, text);
    int h = fontHeight(font);
    int boxX = clip ? clip->x : 0, boxY = clip ? clip->y : 0;
    int boxW = clip ? clip->dx : width_, boxH = clip ? clip->dy : height_;
    // Centering uses the unclipped clip rect, or the screen when it is null: with clip x=10, dx=60
    // and text 18 wide, x becomes 10+(60-18)/2=31.
    if (flags & XRT_DT_CENTER) x = boxX + (boxW - w) / 2;
    if (flags & XRT_DT_VCENTER) y = boxY + (boxH - h) / 2;
    bool inverted = (flags & XRT_DT_INVERTED) != 0;
    XRTColor ink = inverted ? kBackground : kForeground;

    // The text's box cut down to the clip area; only this part gets the background fill.
    Box textBox{std::max(x, area.x0), std::max(y, area.y0), std::min(x + w, area.x1), std::min(y + h, area.y1)};
    bool visible = textBox.x0 < textBox.x1 && textBox.y0 < textBox.y1;
    // Opaque text paints its background (the selection colour when inverted) and evicts the texts
    // it covers before it records itself below.
    if (!(flags & XRT_DT_TRANSPARENT) && visible) {
        fillBox(textBox, inverted ? kSelection : kBackground);
        forgetTextIn(textBox);
    }
    int advance = font == XRT_FONT_BOLD ? kCellWidth + 1 : kCellWidth;
    for (size_t i = 0; i < text.size(); ++i) {
        // Glyph row 0 lands at y+1 because the cell has one blank row above the glyph.
        const uint8_t *rows = glyphRows(text[i]);
        int gx = x + static_cast<int>(i) * advance;
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int c = 0; c < kGlyphWidth; ++c)
                if (rows[r] & (1u << (kGlyphWidth - 1 - c))) {
                    putPixel(area, gx + c, y + 1 + r, ink);
                    // Bold is a double strike one pixel to the right, which is why its advance is
                    // one column wider.
                    if (font == XRT_FONT_BOLD) putPixel(area, gx + c + 1, y + 1 + r, ink);
                }
    }
    // A text is recorded with its unclipped box and full string when any part of it is visible,
    // even if clipping cut off some glyphs.
    if (visible && !text.empty()) drawnText_.push_back(ScreenText{x, y, w, h, utf16ToUtf8(text), font, inverted});
    return w;
}

void Screen::update() {
    shown_ = drawn_;
    shownText_ = drawnText_;
}

// Reads the shown buffer, not the back buffer; off-screen points read as the background.
XRTColor Screen::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kBackground;
    return shown_[static_cast<size_t>(y) * width_ + x];
}

bool Screen::showsText(std::string_view fragment) const {
    return std::any_of(shownText_.begin(), shownText_.end(),
                       [&](const ScreenText &t) { return t.text.find(fragment) != std::string::npos; });
}

std::string Screen::shownTextDump() const {
    std::vector<ScreenText> sorted = shownText_;
    // Sorts by y, then x; the stable sort keeps draw order for texts at the same spot. Each line
    // reads "(x,y) text".
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScreenText &a, const ScreenText &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::string out;
    for (const ScreenText &t : sorted) {
        char where[32];
        std::snprintf(where, sizeof where, "(%d,%d) ", t.x, t.y);
        out += where + t.text + "\n";
    }
    return out;
}

// Writes what the screen shows (shown_), not pending drawing, as 8-bit RGB.
bool Screen::writePng(const std::filesystem::path &path, std::string &error) const {
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = path.string() + ": cannot be written";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        error = "out of memory writing the screenshot";
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
    // libpng jumps back here on any write error, and this branch then frees its structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = path.string() + ": writing the PNG failed";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            XRTColor c = shown_[static_cast<size_t>(y) * width_ + x];
            // Colours are 0xRRGGBB; the shifts split out the red, green and blue bytes.
            row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(c >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing surfaces a buffered write error before the unique_ptr closes the file.
    if (std::fflush(file.get()) != 0) {
        error = path.string() + ": writing the PNG failed";
        return false;
    }
    return true;
}

// Clearing alone would leave the old picture shown; the update blanks the shown side too.
void Screen::reset() {
    clear();
    update();
}

} // namespace moss
