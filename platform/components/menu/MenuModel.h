// What a menu holds and shows: its items, title, rectangle, selection and scroll position, how keys
// move the selection, and how it draws itself on the screen.
//
// Two styles share the model: a list (class XRTCLSID_MENUCTL), a titled column of rows that the
// up/down keys walk, and a soft-key bar (class XRTCLSID_SOFTKEYCTL), one row of side-by-side keys
// that the left/right keys walk. Both wrap around at the ends; select chooses the selected item.
#pragma once

#include "core/Screen.h"

#include <xrt/XRTBase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moss::menu {

enum class MenuStyle { List, SoftKeys };

struct MenuItem {
    uint16_t id = 0;
    std::u16string text;
    XRTDWord data = 0;
};

class MenuModel {
public:
    // rowHeight: height of one row (the device's menu row); the list's default rectangle is the whole
    // screen, the bar's the bottom row.
    MenuModel(MenuStyle style, int screenWidth, int screenHeight, int rowHeight);

    MenuStyle style() const { return style_; }

    bool addItem(uint16_t id, std::u16string text, XRTDWord data); // false when the ID is taken
    bool setItemText(uint16_t id, std::u16string text);
    const MenuItem *item(uint16_t id) const;
    const std::vector<MenuItem> &items() const { return items_; }
    void select(uint16_t id); // ignored when absent
    uint16_t selectedId() const;
    const MenuItem *selectedItem() const;
    void deleteAll();

    void setTitle(std::optional<std::u16string> title) { title_ = std::move(title); }
    const std::optional<std::u16string> &title() const { return title_; }
    void setRect(const XRTRect &rect);
    const XRTRect &rect() const { return rect_; }
    void setActive(bool active) { active_ = active; }
    bool active() const { return active_; }

    enum class KeyOutcome { NotMine, Moved, Chosen };
    // A key press: moves the selection or chooses the selected item (then selectedItem() is it).
    KeyOutcome key(uint16_t key);
    // The item under a point of the screen, as drawn now.
    std::optional<uint16_t> itemAt(int x, int y) const;

    // Draws into the rectangle; the caller updates the screen.
    void draw(Screen &screen) const;
    // Rows of items the rectangle has room for (lists), and the first one shown.
    int visibleRows() const;
    int firstVisible() const { return first_; }

private:
    int titleHeight() const;
    void keepSelectionVisible();
    void moveSelection(int step);

    MenuStyle style_;
    int rowHeight_;
    std::vector<MenuItem> items_;
    std::optional<std::u16string> title_;
    XRTRect rect_{};
    bool active_ = false;
    int selected_ = 0; // index into items_
    int first_ = 0;    // first row shown (lists)
};

} // namespace moss::menu
