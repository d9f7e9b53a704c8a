// Text box layout, scrolling and drawing.
#include "TextModel.h"

#include <xrt/IDisplay.h>
#include <xrt/IShell.h>
#include <xrt/ITextCtl.h>

#include <algorithm>

namespace moss::textbox {

namespace {
// One pixel between the edge (or its frame) and the text: a box of two lines plus two pixels, as
// ELK sizes its title and mode boxes, holds a title and one line of text.
constexpr int kMargin = 1;

// Splits one paragraph into lines no wider than `width`, breaking at blanks, and inside a word only
// when the word alone is too wide.
void wrapParagraph(const Screen &screen, int font, std::u16string_view para, int width,
                   std::vector<std::u16string> &out) {
    std::u16string line;
    size_t i = 0;
    while (i <= para.size()) {
        size_t end = para.find(u' ', i);
        if (end == std::u16string_view::npos) end = para.size();
        std::u16string word(para.substr(i, end - i));
        std::u16string candidate = line.empty() ? word : line + u' ' + word;
        if (screen.measureText(font, candidate) <= width) {
            line = std::move(candidate);
        } else {
            if (!line.empty()) out.push_back(std::move(line));
            line.clear();
            // A word wider than the box is cut into pieces that fit.
            while (!word.empty() && screen.measureText(font, word) > width) {
                size_t n = 1;
                while (n < word.size() && screen.measureText(font, std::u16string_view(word).substr(0, n + 1)) <= width)
                    ++n;
                out.push_back(word.substr(0, n));
                word.erase(0, n);
            }
            line = std::move(word);
        }
        i = end + 1;
    }
    out.push_back(std::move(line));
}
} // namespace

TextModel::TextModel(int screenWidth, int screenHeight)
    : rect_{0, 0, static_cast<int16_t>(screenWidth), static_cast<int16_t>(screenHeight)} {}

void TextModel::setText(std::u16string text) {
    text_ = std::move(text);
    first_ = 0;
}

void TextModel::setRect(const XRTRect &rect) {
    rect_ = rect;
    if (rect_.dx < 0) rect_.dx = 0;
    if (rect_.dy < 0) rect_.dy = 0;
    first_ = 0;
}

void TextModel::reset() {
    title_.reset();
    text_.clear();
    first_ = 0;
    active_ = false;
}

int TextModel::innerWidth() const { return std::max(1, rect_.dx - 2 * kMargin); }

int TextModel::titleHeight(const Screen &screen) const { return title_ ? screen.fontHeight(XRT_FONT_BOLD) : 0; }

std::vector<std::u16string> TextModel::layout(const Screen &screen) const {
    std::vector<std::u16string> lines;
    if (text_.empty()) return lines;
    std::u16string_view rest = text_;
    while (true) {
        size_t nl = rest.find(u'\n');
        std::u16string_view para = rest.substr(0, nl);
        if (!para.empty() && para.back() == u'\r') para.remove_suffix(1);
        // Every box wraps: on a screen this narrow a cut line would hide most of a message.
        wrapParagraph(screen, font_, para, innerWidth(), lines);
        if (nl == std::u16string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return lines;
}

int TextModel::visibleLines(const Screen &screen) const {
    const int lineHeight = screen.fontHeight(font_);
    return std::max(0, (rect_.dy - 2 * kMargin - titleHeight(screen)) / std::max(1, lineHeight));
}

bool TextModel::scroll(const Screen &screen, uint16_t key) {
    const int last = std::max(0, static_cast<int>(layout(screen).size()) - visibleLines(screen));
    int next = first_;
    if (key == XRT_KEY_DOWN) next = std::min(first_ + 1, last);
    if (key == XRT_KEY_UP) next = std::max(first_ - 1, 0);
    if (next == first_) return false;
    first_ = next;
    return true;
}

void TextModel::draw(Screen &screen) const {
    screen.fillRect(&rect_, Screen::kBackground);
    if (props_ & XRT_TP_FRAME) screen.frameRect(&rect_, Screen::kForeground);
    const XRTRect inner{static_cast<int16_t>(rect_.x + kMargin), static_cast<int16_t>(rect_.y + kMargin),
                        static_cast<int16_t>(std::max(0, rect_.dx - 2 * kMargin)),
                        static_cast<int16_t>(std::max(0, rect_.dy - 2 * kMargin))};
    int y = inner.y;
    if (title_) {
        screen.drawText(XRT_FONT_BOLD, *title_, inner.x, y, &inner, XRT_DT_LEFT);
        y += titleHeight(screen);
    }
    const std::vector<std::u16string> lines = layout(screen);
    const int lineHeight = screen.fontHeight(font_);
    const int shown = visibleLines(screen);
    for (int i = 0; i < shown && first_ + i < static_cast<int>(lines.size()); ++i) {
        screen.drawText(font_, lines[static_cast<size_t>(first_ + i)], inner.x, y + i * lineHeight, &inner,
                        XRT_DT_LEFT);
    }
}

} // namespace moss::textbox
