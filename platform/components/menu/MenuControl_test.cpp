// Tests of the menu components on a booted simulator: choosing an item sends EVT_COMMAND with the
// item's ID and data to the applet that owns the menu; inactive menus neither draw nor take keys.
#include "testing/TestDevice.h"

#include <xrt/IMenuCtl.h>
#include <xrt/IShell.h>

#include <gtest/gtest.h>

using namespace moss;
using namespace moss::testing;

namespace {
constexpr XRTClsId kHello = 0x0F000001; // the fixture applet
// One EVT_COMMAND post as the observer saw it.
struct Posted {
    XRTClsId target;
    uint16_t evt, word;
    XRTDWord dw;
};
} // namespace

class MenuControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        booted = boot(testOptions(device.root()));
        Platform &p = *booted->platform;
        // The observer sees posts when they are made, so a command shows up in posted right after
        // HandleEvent returns, although delivery is asynchronous. Only EVT_COMMAND is kept.
        p.applets().addPostObserver([this](XRTClsId target, uint16_t evt, uint16_t w, XRTDWord dw, bool) {
            if (evt == EVT_COMMAND) posted.push_back({target, evt, w, dw});
        });
        std::string error;
        ASSERT_TRUE(p.startApplet(kHello, nullptr, error)) << error;
        // Starting is not immediate; up to ten loop steps are allowed for the applet to become
        // active.
        for (int i = 0; i < 10 && p.applets().active() != kHello; ++i) p.loop().step();
        ASSERT_EQ(p.applets().active(), kHello);
    }
    // Made through the shell of the "hello" module while kHello is active, so kHello owns the
    // menu.
    IMenuCtl *create(XRTClsId cls) {
        IMenuCtl *menu = nullptr;
        EXPECT_EQ(ISHELL_CreateInstance(booted->platform->module("hello")->shell(), cls, &menu), XRT_SUCCESS);
        return menu;
    }

    FixtureDevice device;
    std::unique_ptr<BootedPlatform> booted;
    std::vector<Posted> posted;
};

TEST_F(MenuControlTest, ChoosingAnItemCommandsTheOwningApplet) {
    IMenuCtl *verdict = create(XRTCLSID_SOFTKEYCTL);
    IMENUCTL_AddItem(verdict, 201, u"Pass", 0);
    IMENUCTL_AddItem(verdict, 202, u"Fail", 0);
    IMENUCTL_AddItem(verdict, 207, u"Retry", 77);
    // A new menu is inactive and takes no keys.
    EXPECT_FALSE(IMENUCTL_HandleEvent(verdict, EVT_KEY, XRT_KEY_SELECT, 0)); // not active yet
    IMENUCTL_SetActive(verdict, 1);
    EXPECT_TRUE(booted->platform->screen().showsText("Retry"));

    // The selection starts on the first key, and left from it wraps to the last: (0 - 1) wraps to
    // index 2, the item with ID 207.
    EXPECT_TRUE(IMENUCTL_HandleEvent(verdict, EVT_KEY, XRT_KEY_LEFT, 0));
    EXPECT_EQ(IMENUCTL_GetSel(verdict), 207);
    EXPECT_TRUE(IMENUCTL_HandleEvent(verdict, EVT_KEY, XRT_KEY_SELECT, 0));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].target, kHello);
    EXPECT_EQ(posted[0].word, 207);
    EXPECT_EQ(posted[0].dw, 77u);

    // A tap on the first key chooses it.
    XRTRect r{};
    IMENUCTL_GetRect(verdict, &r);
    char tap[40];
    // The pointer text carries hexadecimal fields; a point two pixels inside the bar falls in the
    // first key's cell.
    std::snprintf(tap, sizeof tap, "x=%08x,y=%08x,time=%08x", r.x + 2, r.y + 2, 5u);
    EXPECT_TRUE(IMENUCTL_HandleEvent(verdict, EVT_POINTER_UP, 0, tap));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].word, 201);
    // Text that does not parse leaves the event untaken and posts nothing.
    EXPECT_FALSE(IMENUCTL_HandleEvent(verdict, EVT_POINTER_UP, 0, "garbage"));

    IMENUCTL_SetActive(verdict, 0);
    EXPECT_FALSE(IMENUCTL_HandleEvent(verdict, EVT_KEY, XRT_KEY_SELECT, 0));
    // An inactive menu neither draws nor takes keys, and no further command is posted.
    EXPECT_FALSE(IMENUCTL_Redraw(verdict));
    EXPECT_EQ(posted.size(), 2u);
    // The menu holds only the reference create returned, so this release ends it.
    EXPECT_EQ(IMENUCTL_Release(verdict), 0u);
}

TEST_F(MenuControlTest, DefaultRectanglesAndItemQueries) {
    IMenuCtl *list = create(XRTCLSID_MENUCTL);
    IMenuCtl *bar = create(XRTCLSID_SOFTKEYCTL);
    XRTDeviceInfo info{};
    ISHELL_GetDeviceInfo(booted->platform->module("hello")->shell(), &info);
    XRTRect lr{}, br{};
    IMENUCTL_GetRect(list, &lr);
    IMENUCTL_GetRect(bar, &br);
    // A list fills the screen; a soft-key bar is one row at its bottom edge.
    EXPECT_EQ(lr.dx, info.cxScreen);
    EXPECT_EQ(lr.dy, info.cyScreen);
    EXPECT_EQ(br.dy, info.menuRect.dy); // one menu row at the bottom
    EXPECT_EQ(br.y + br.dy, info.cyScreen);

    EXPECT_TRUE(IMENUCTL_SetTitle(list, u"ELK"));
    EXPECT_TRUE(IMENUCTL_AddItem(list, 2, u"Tests", 0));
    // A null label is accepted as an empty one.
    EXPECT_TRUE(IMENUCTL_AddItem(list, 6, nullptr, 0)); // no label: an empty one
    // A duplicate ID is refused, so the count stays 2.
    EXPECT_FALSE(IMENUCTL_AddItem(list, 2, u"Dup", 0));
    EXPECT_EQ(IMENUCTL_GetItemCount(list), 2);
    EXPECT_EQ(IMENUCTL_GetItemId(list, 1), 6);
    // Indexes are 0-based, so 2 is past the end and gives 0, as does -1.
    EXPECT_EQ(IMENUCTL_GetItemId(list, 2), 0);
    EXPECT_EQ(IMENUCTL_GetItemId(list, -1), 0);
    XRTDWord data = 5;
    EXPECT_FALSE(IMENUCTL_GetItemData(list, 99, &data));
    // A failed lookup leaves data as it was.
    EXPECT_EQ(data, 5u);
    EXPECT_FALSE(IMENUCTL_GetItemData(list, 2, nullptr));
    IMENUCTL_SetActive(list, 1);
    EXPECT_TRUE(booted->platform->screen().showsText("Tests"));
    // Reset empties the menu and deactivates it.
    IMENUCTL_Reset(list);
    EXPECT_FALSE(IMENUCTL_IsActive(list));
    EXPECT_EQ(IMENUCTL_GetItemCount(list), 0);
    IMENUCTL_Release(list);
    IMENUCTL_Release(bar);
}
