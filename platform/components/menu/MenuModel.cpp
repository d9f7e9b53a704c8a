// Menu items, selection, layout and drawing.
#include "MenuModel.h"

#include <xrt/IDisplay.h>
#include <xrt/IShell.h>

#include <algorithm>

namespace moss::menu {

// Row height is at least 1, because visibleRows and itemAt divide by it. A soft-key bar is one row
// on the bottom edge: with a screen height of 320 and rows of 20, it starts at y 300.
MenuModel::MenuModel(MenuStyle style, int screenWidth, int screenHeight, int rowHeight)
    : style_(style), rowHeight_(std::max(1, rowHeight)) {
    if (style == MenuStyle::List) {
        rect_ = XRTRect{0, 0, static_cast<int16_t>(screenWidth), static_cast<int16_t>(screenHeight)};
    } else {
        rect_ = XRTRect{0, static_cast<int16_t>(screenHeight - rowHeight_), static_cast<int16_t>(screenWidth),
                        static_cast<int16_t>(rowHeight_)};
    }
}

bool MenuModel::addItem(uint16_t id, std::u16string text, XRTDWord data) {
    // IDs stay unique, so every lookup by ID finds at most one item.
    if (item(id)) return false;
    items_.push_back({id, std::move(text), data});
    return true;
}

bool MenuModel::setItemText(uint16_t id, std::u16string text) {
    for (MenuItem &i : items_) {
        if (i.id == id) {
            i.text = std::move(text);
            return true;
        }
    }
    return false;
}

const MenuItem *MenuModel::item(uint16_t id) const {
    for (const MenuItem &i : items_) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

// An unknown ID leaves the selection unchanged.
void MenuModel::select(uint16_t id) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) {
            selected_ = static_cast<int>(i);
            keepSelectionVisible();
            return;
        }
    }
}

uint16_t MenuModel::selectedId() const {
    const MenuItem *i = selectedItem();
    return i ? i->id : 0;
}

// selected_ can be out of range, e.g. 0 after deleteAll, which empties the item list; that gives
// null.
const MenuItem *MenuModel::selectedItem() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(items_.size())) return nullptr;
    return &items_[static_cast<size_t>(selected_)];
}

void MenuModel::deleteAll() {
    items_.clear();
    title_.reset();
    selected_ = first_ = 0;
}

void MenuModel::setRect(const XRTRect &rect) {
    rect_ = rect;
    // Negative sizes become 0, so no range test sees a negative width.
    if (rect_.dx < 0) rect_.dx = 0;
    if (rect_.dy < 0) rect_.dy = 0;
    keepSelectionVisible();
}

// A list title takes a row plus a one-pixel rule; soft keys never show a title.
int MenuModel::titleHeight() const { return style_ == MenuStyle::List && title_ ? rowHeight_ + 1 : 0; }

int MenuModel::visibleRows() const {
    if (style_ == MenuStyle::SoftKeys) return static_cast<int>(items_.size());
    // At least one row: with dy 100, a title (21 pixels) and rows of 20, (100 - 21) / 20 gives 3.
    return std::max(1, (rect_.dy - titleHeight()) / rowHeight_);
}

void MenuModel::keepSelectionVisible() {
    // Soft keys show every item at once, so there is nothing to scroll.
    if (style_ != MenuStyle::List) return;
    const int visible = visibleRows();
    if (selected_ < first_) first_ = selected_;
    if (selected_ >= first_ + visible) first_ = selected_ - visible + 1;
    // first_ is kept so that the last page stays full: with 10 items and 3 visible rows, first_ is
    // at most 7.
    first_ = std::clamp(first_, 0, std::max(0, static_cast<int>(items_.size()) - visible));
}

void MenuModel::moveSelection(int step) {
    const int n = static_cast<int>(items_.size());
    if (n == 0) return;
    // Wraps at both ends: selected 0, step -1 and 3 items give ((-1 % 3) + 3) % 3 = 2.
    selected_ = ((selected_ + step) % n + n) % n;
    keepSelectionVisible();
}

MenuModel::KeyOutcome MenuModel::key(uint16_t key) {
    const bool list = style_ == MenuStyle::List;
    // Lists move with up and down, soft-key bars with left and right.
    const uint16_t back = list ? XRT_KEY_UP : XRT_KEY_LEFT;
    const uint16_t forward = list ? XRT_KEY_DOWN : XRT_KEY_RIGHT;
    // An empty menu takes no key, not even select.
    if (items_.empty()) return KeyOutcome::NotMine;
    if (key == back || key == forward) {
        moveSelection(key == forward ? 1 : -1);
        return KeyOutcome::Moved;
    }
    if (key == XRT_KEY_SELECT) return KeyOutcome::Chosen;
    return KeyOutcome::NotMine;
}

std::optional<uint16_t> MenuModel::itemAt(int x, int y) const {
    if (items_.empty() || x < rect_.x || x >= rect_.x + rect_.dx || y < rect_.y || y >= rect_.y + rect_.dy) {
        return std::nullopt;
    }
    int index;
    if (style_ == MenuStyle::SoftKeys) {
        // With dx 176 and 3 items, the cell is 58; x offset 175 gives 3, which is clamped to the
        // last key, 2.
        const int cell = std::max(1, rect_.dx / static_cast<int>(items_.size()));
        // The last key takes what the division leaves over, as it is drawn.
        index = std::min((x - rect_.x) / cell, static_cast<int>(items_.size()) - 1);
    } else {
        const int top = rect_.y + titleHeight();
        // Taps on the title row choose nothing.
        if (y < top) return std::nullopt;
        index = first_ + (y - top) / rowHeight_;
        // A tap below the last visible row hits no item.
        if (index >= first_ + visibleRows()) return std::nullopt;
    }
    if (index < 0 || index >= static_cast<int>(items_.size())) return std::nullopt;
    return items_[static_cast<size_t>(index)].id;
}

void MenuModel::draw(Screen &screen) const {
    screen.fillRect(&rect_, Screen::kBackground);
    // Inset that centres the text vertically in its row.
    const int textInset = (rowHeight_ - screen.fontHeight(XRT_FONT_NORMAL)) / 2;
    if (style_ == MenuStyle::SoftKeys) {
        // One-pixel rule along the top of the bar; the keys start one pixel below it.
        XRTRect rule{rect_.x, rect_.y, rect_.dx, 1};
        screen.fillRect(&rule, Screen::kForeground);
        const int n = static_cast<int>(items_.size());
        if (n == 0) return;
        const int cell = rect_.dx / n;
        for (int i = 0; i < n; ++i) {
            XRTRect r{static_cast<int16_t>(rect_.x + i * cell), static_cast<int16_t>(rect_.y + 1),
                      static_cast<int16_t>(i + 1 == n ? rect_.dx - i * cell : cell),
                      static_cast<int16_t>(rect_.dy - 1)};
            const bool selected = i == selected_;
            if (selected) screen.fillRect(&r, Screen::kSelection);
            screen.drawText(XRT_FONT_NORMAL, items_[static_cast<size_t>(i)].text, r.x, r.y, &r,
                            XRT_DT_CENTER | XRT_DT_VCENTER | (selected ? XRT_DT_INVERTED : 0));
        }
        return;
    }
    int y = rect_.y;
    if (title_) {
        XRTRect t{rect_.x, static_cast<int16_t>(y), rect_.dx, static_cast<int16_t>(rowHeight_)};
        screen.drawText(XRT_FONT_BOLD, *title_, rect_.x + 2, y + textInset, &t, XRT_DT_LEFT);
        XRTRect rule{rect_.x, static_cast<int16_t>(y + rowHeight_), rect_.dx, 1};
        screen.fillRect(&rule, Screen::kForeground);
        y += titleHeight();
    }
    const int visible = visibleRows();
    for (int row = 0; row < visible && first_ + row < static_cast<int>(items_.size()); ++row) {
        const int index = first_ + row;
        XRTRect r{rect_.x, static_cast<int16_t>(y + row * rowHeight_), rect_.dx, static_cast<int16_t>(rowHeight_)};
        // A row that would cross the bottom edge of the rectangle is not drawn.
        if (r.y + r.dy > rect_.y + rect_.dy) break;
        const bool selected = index == selected_;
        if (selected) screen.fillRect(&r, Screen::kSelection);
        screen.drawText(XRT_FONT_NORMAL, items_[static_cast<size_t>(index)].text, rect_.x + 4, r.y + textInset, &r,
                        selected ? XRT_DT_INVERTED : XRT_DT_LEFT);
    }
}

} // namespace moss::menu
