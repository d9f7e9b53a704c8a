// Tests of the menu model: key navigation in both styles, scrolling, hit-testing and drawing.
#include "MenuModel.h"
#include "PointerText.h"

#include <xrt/IShell.h>

#include <gtest/gtest.h>

using namespace moss;
using namespace moss::menu;

namespace {
constexpr int kRow = 13; // the device's menu row on the default screen

// Builds a model on a 176 by 220 screen with `count` items. Item i gets ID 200+i, text "Item "
// plus the letter 'A'+i, and data 1000+i, so item 201 is "Item B" with data 1001.
MenuModel filled(MenuStyle style, int count) {
    MenuModel m(style, 176, 220, kRow);
    for (int i = 0; i < count; ++i) {
        m.addItem(static_cast<uint16_t>(200 + i), u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i)),
                  static_cast<XRTDWord>(1000 + i));
    }
    return m;
}
} // namespace

// Each case starts from a fresh three-item model, whose selection begins on the first item. Keys
// along the other axis and digit keys return NotMine and leave the selection alone. Down from 202
// wraps to 200, and Left from 200 wraps to 202.
TEST(MenuModel, KeysMoveTheSelectionAndWrap) {
    struct Step {
        uint16_t key;
        MenuModel::KeyOutcome outcome;
        uint16_t selected;
    };
    struct Case {
        const char *name;
        MenuStyle style;
        std::vector<Step> steps;
    };
    using K = MenuModel::KeyOutcome;
    const Case cases[] = {
        {"list",
         MenuStyle::List,
         {{XRT_KEY_DOWN, K::Moved, 201},
          {XRT_KEY_DOWN, K::Moved, 202},
          {XRT_KEY_DOWN, K::Moved, 200},
          {XRT_KEY_UP, K::Moved, 202},
          {XRT_KEY_LEFT, K::NotMine, 202},
          {XRT_KEY_SELECT, K::Chosen, 202},
          {XRT_KEY_0, K::NotMine, 202}}},
        {"soft keys",
         MenuStyle::SoftKeys,
         {{XRT_KEY_RIGHT, K::Moved, 201},
          {XRT_KEY_LEFT, K::Moved, 200},
          {XRT_KEY_LEFT, K::Moved, 202},
          {XRT_KEY_DOWN, K::NotMine, 202},
          {XRT_KEY_SELECT, K::Chosen, 202}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuModel m = filled(c.style, 3);
        EXPECT_EQ(m.selectedId(), 200);
        for (const Step &s : c.steps) {
            EXPECT_EQ(m.key(s.key), s.outcome);
            EXPECT_EQ(m.selectedId(), s.selected);
        }
    }
    // With no items, select has nothing to choose and is not handled, and selectedId reports 0.
    MenuModel empty(MenuStyle::List, 176, 220, kRow);
    EXPECT_EQ(empty.key(XRT_KEY_SELECT), MenuModel::KeyOutcome::NotMine);
    EXPECT_EQ(empty.selectedId(), 0);
}

TEST(MenuModel, ItemsTitleAndReset) {
    MenuModel m = filled(MenuStyle::List, 2);
    EXPECT_FALSE(m.addItem(200, u"again", 0)); // IDs are unique
    EXPECT_TRUE(m.setItemText(201, u"Renamed"));
    EXPECT_FALSE(m.setItemText(999, u"none"));
    m.select(999); // absent: ignored
    EXPECT_EQ(m.selectedId(), 200);
    m.select(201);
    EXPECT_EQ(m.selectedItem()->text, u"Renamed");
    EXPECT_EQ(m.selectedItem()->data, 1001u);
    m.setTitle(u"ELK");
    // deleteAll clears the title as well as the items, and the selection falls back to 0.
    m.deleteAll();
    EXPECT_TRUE(m.items().empty());
    EXPECT_FALSE(m.title().has_value());
    EXPECT_EQ(m.selectedId(), 0);
}

TEST(MenuModel, LongListsScrollToKeepTheSelectionShown) {
    MenuModel m = filled(MenuStyle::List, 20);
    m.setTitle(u"Tests");
    // The height is 66: one kRow for the title leaves 53, which holds four whole rows of 13 (52).
    m.setRect(XRTRect{0, 0, 176, 5 * kRow + 1}); // a title and four rows
    EXPECT_EQ(m.visibleRows(), 4);
    for (int i = 0; i < 5; ++i) m.key(XRT_KEY_DOWN);
    EXPECT_EQ(m.selectedId(), 205);
    // Index 5 is selected with four visible rows, so the first row shown must be 5 - 4 + 1 = 2.
    EXPECT_EQ(m.firstVisible(), 2);
    m.key(XRT_KEY_UP);
    m.key(XRT_KEY_UP);
    m.key(XRT_KEY_UP);
    // Three ups reach index 2, the top visible row, so no scrolling is needed yet. The fourth up,
    // to index 1, scrolls by one.
    EXPECT_EQ(m.firstVisible(), 2);
    m.key(XRT_KEY_UP);
    EXPECT_EQ(m.firstVisible(), 1);
    m.key(XRT_KEY_UP);
    m.key(XRT_KEY_UP); // wraps to the last item
    EXPECT_EQ(m.selectedId(), 219);
    // Wrapping to index 19 scrolls so that it is the last visible row: 19 - 4 + 1 = 16.
    EXPECT_EQ(m.firstVisible(), 16);
}

TEST(MenuModel, HitTestingFollowsTheLayout) {
    MenuModel bar = filled(MenuStyle::SoftKeys, 3);
    // The bar's default rectangle is the bottom row of the screen: y = 207 and dy = 13.
    EXPECT_EQ(bar.rect().y, 220 - kRow);
    EXPECT_EQ(bar.rect().dy, kRow);
    struct Case {
        int x, y;
        std::optional<uint16_t> id;
    };
    // The points hit the three keys left to right across the bar. y = 200 lies above the bar, and
    // x = 176 is past its right edge.
    for (const Case &c : {Case{1, 215, 200}, Case{60, 215, 201}, Case{175, 219, 202}, Case{60, 200, std::nullopt},
                          Case{176, 215, std::nullopt}}) {
        EXPECT_EQ(bar.itemAt(c.x, c.y), c.id) << c.x << "," << c.y;
    }
    MenuModel list = filled(MenuStyle::List, 3);
    list.setTitle(u"T");
    // With the whole screen as the rectangle, y 0 to 12 is the title. Item rows follow it: 13 to
    // 25 is 200, and 39 to 51 is 202. y = 65 falls past the third item.
    EXPECT_EQ(list.itemAt(10, 5), std::nullopt); // the title row
    EXPECT_EQ(list.itemAt(10, kRow + 2), 200);
    EXPECT_EQ(list.itemAt(10, 3 * kRow + 2), 202);
    EXPECT_EQ(list.itemAt(10, 5 * kRow), std::nullopt); // below the last item
}

TEST(MenuModel, DrawsTitleItemsAndSelection) {
    Screen screen(176, 220);
    MenuModel m = filled(MenuStyle::List, 2);
    m.setTitle(u"ELK");
    m.select(201);
    m.draw(screen);
    // The test calls update itself, since draw leaves updating the screen to the caller.
    screen.update();
    EXPECT_TRUE(screen.showsText("ELK"));
    EXPECT_TRUE(screen.showsText("Item A"));
    bool selectionInverted = false;
    for (const ScreenText &t : screen.textLayer()) {
        if (t.text == "Item B") selectionInverted = t.inverted;
    }
    EXPECT_TRUE(selectionInverted);
    // Row 2 (y 26 to 38) holds "Item B". A selection pixel at x = 170 shows that the highlight
    // fills the row, not just its text.
    EXPECT_EQ(screen.pixel(170, 2 * kRow + 5), Screen::kSelection);
}

TEST(PointerText, ReadsCoordinatesOrRefuses) {
    struct Case {
        const char *text;
        std::optional<std::pair<int, int>> xy;
    };
    const Case cases[] = {
        {"x=00000010,y=000000A0,time=000003e8", std::make_pair(16, 160)},
        {"x=0000000a,y=0000000b", std::make_pair(10, 11)},
        {"x=1", std::nullopt},
        {"y=00000001", std::nullopt},
        {"x=zz,y=00000001", std::nullopt},
        {"x=FFFFFFFF,y=00000001", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        auto p = parsePointerText(c.text);
        ASSERT_EQ(p.has_value(), c.xy.has_value());
        if (p) {
            EXPECT_EQ(p->x, c.xy->first);
            EXPECT_EQ(p->y, c.xy->second);
        }
    }
}
