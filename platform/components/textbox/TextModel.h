// What a text box holds and shows: a title line and a body text laid out in its rectangle (wrapped
// at word boundaries, whatever the properties say), scrolled line by line with the up/down keys.
#pragma once

#include "core/Screen.h"

#include <xrt/XRTBase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moss::textbox {

class TextModel {
public:
    TextModel(int screenWidth, int screenHeight);

    void setTitle(std::optional<std::u16string> title) { title_ = std::move(title); }
    const std::optional<std::u16string> &title() const { return title_; }
    void setText(std::u16string text);
    const std::u16string &text() const { return text_; }
    void setFont(int font) { font_ = font == XRT_FONT_BOLD ? XRT_FONT_BOLD : XRT_FONT_NORMAL; }
    int font() const { return font_; }
    void setRect(const XRTRect &rect);
    const XRTRect &rect() const { return rect_; }
    void setProperties(uint32_t props) { props_ = props; }
    uint32_t properties() const { return props_; }
    void setActive(bool active) { active_ = active; }
    bool active() const { return active_; }
    // Title, text and scroll position cleared; deactivated.
    void reset();

    // The body as laid out for the rectangle on this screen, one entry per shown line.
    std::vector<std::u16string> layout(const Screen &screen) const;
    // Lines of the body the rectangle has room for below the title.
    int visibleLines(const Screen &screen) const;
    int firstLine() const { return first_; }
    // Up/down: scrolls by a line; true when the view moved.
    bool scroll(const Screen &screen, uint16_t key);

    // Draws into the rectangle; the caller updates the screen.
    void draw(Screen &screen) const;

private:
    int titleHeight(const Screen &screen) const;
    int innerWidth() const;

    std::optional<std::u16string> title_;
    std::u16string text_;
    XRTRect rect_{};
    uint32_t props_ = 0;
    int font_ = XRT_FONT_NORMAL;
    bool active_ = false;
    int first_ = 0;
};

} // namespace moss::textbox
