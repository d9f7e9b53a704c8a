// The root container and canvas on a real platform, with small recording widgets as children.
#include "PointerText.h"

#include "testing/TestDevice.h"

#include <widget/IWidget.h>
#include <xrt/IDisplay.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace moss::widgets {
namespace {

using moss::testing::boot;
using moss::testing::FixtureDevice;
using moss::testing::testOptions;

// A square widget of one colour that takes pointer events when `takes` is set and notes them.
struct Square {
    // face must stay the first member so that sq can cast an IWidget pointer back to its Square.
    IWidget face;
    int refs = 1;
    int size = 10;
    uint32_t colour = 0;
    bool takes = true;
    IContainer *parent = nullptr;
    std::vector<std::string> seen; // "<event>@x,y"
};
Square *sq(IWidget *p) { return reinterpret_cast<Square *>(p); }
// Release never frees anything, because the squares live in the fixture; the tests read refs to
// check the container's reference keeping.
uint32_t sqAddRef(IWidget *p) { return uint32_t(++sq(p)->refs); }
uint32_t sqRelease(IWidget *p) { return uint32_t(--sq(p)->refs); }
XRTResult sqQi(IWidget *, XRTIid, void **out) {
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}
// Outside the pointer range only a touch counts as handled. Pointer events are logged as the
// offset from WGT_EVT_POINTER_DOWN (0 down, 1 move, 2 up, as the test steps expect), followed by
// the received relative position. Text that does not parse is neither logged nor taken.
XRTBool sqHandle(IWidget *p, uint16_t evt, uint16_t len, XRTDWord dw) {
    if (evt < WGT_EVT_POINTER_DOWN || evt > WGT_EVT_POINTER_UP) return evt == WGT_EVT_TOUCH;
    auto at = parsePointerText(std::string_view(reinterpret_cast<const char *>(dw), len));
    if (!at) return false;
    sq(p)->seen.push_back(std::to_string(evt - WGT_EVT_POINTER_DOWN) + "@" + std::to_string(at->x) + "," +
                          std::to_string(at->y));
    return sq(p)->takes;
}
// Every square reports the same width and height, which is what the root's hit test uses.
void sqExtent(IWidget *p, int32_t *w, int32_t *h) { *w = *h = sq(p)->size; }
void sqSetExtent(IWidget *, int32_t, int32_t) {}
XRTResult sqParent(IWidget *p, IContainer **out) {
    *out = sq(p)->parent;
    return sq(p)->parent ? XRT_SUCCESS : XRT_EFAILED;
}
void sqSetParent(IWidget *p, IContainer *c) { sq(p)->parent = c; }
void sqDraw(IWidget *p, ICanvas *canvas, int x, int y) {
    canvas->pvt->Fill(canvas, x, y, sq(p)->size, sq(p)->size, sq(p)->colour);
}
XRTResult sqModel(IWidget *, IBase *) { return XRT_EUNSUPPORTED; }
const IWidgetVtbl kSquareTable = {sqAddRef,    sqRelease, sqQi,        sqHandle, sqExtent,
                                  sqSetExtent, sqParent,  sqSetParent, sqDraw,   sqModel};

struct RootContainerTest : ::testing::Test {
    FixtureDevice device;
    std::unique_ptr<moss::testing::BootedPlatform> booted = boot(testOptions(device.root()));
    Platform &platform = *booted->platform;
    IRootContainer *root = nullptr;
    IWidget *rootWidget = nullptr;
    ICanvas *canvas = nullptr;
    IDisplay *display = nullptr;
    Square a, b;

    // The widget face from QueryInterface is a second reference to the root, and TearDown releases
    // it. The canvas is bound to a display, so its fills reach the platform screen that the tests
    // read.
    void SetUp() override {
        ASSERT_EQ(platform.createInstance(XRTCLSID_ROOTCONTAINER, nullptr, reinterpret_cast<void **>(&root)),
                  XRT_SUCCESS);
        ASSERT_EQ(IROOTCONTAINER_QueryInterface(root, XRTIID_WIDGET, &rootWidget), XRT_SUCCESS);
        ASSERT_EQ(platform.createInstance(XRTCLSID_CANVAS, nullptr, reinterpret_cast<void **>(&canvas)), XRT_SUCCESS);
        ASSERT_EQ(platform.createInstance(XRTCLSID_DISPLAY, nullptr, reinterpret_cast<void **>(&display)), XRT_SUCCESS);
        ASSERT_EQ(ICANVAS_Bind(canvas, display), XRT_SUCCESS);
        for (Square *s : {&a, &b}) s->face.pvt = &kSquareTable;
        a.colour = 0xFF0000;
        b.colour = 0x0000FF;
    }
    // Removes children from the top until Remove fails, so every square gets its reference back
    // and its parent cleared before the root is released.
    void TearDown() override {
        while (IROOTCONTAINER_Remove(root, WGT_TOPMOST) == XRT_SUCCESS) {
        }
        IWIDGET_Release(rootWidget);
        IROOTCONTAINER_Release(root);
        ICANVAS_Release(canvas);
        IDISPLAY_Release(display);
    }
    void place(Square &s, int16_t x, int16_t y) {
        WidgetPos pos{x, y, 1};
        ASSERT_EQ(IROOTCONTAINER_Insert(root, &s.face, nullptr, &pos), XRT_SUCCESS);
    }
    // Builds the text in the device's format and passes its real length, so the root does not fall
    // back to its 80-character scan.
    bool pointer(uint16_t evt, int x, int y) {
        char text[80];
        std::snprintf(text, sizeof text, "x=%08x,y=%08x,time=%08x,clkcnt=1,modifiers=0000000000000000,", x, y, 0);
        return IWIDGET_HandleEvent(rootWidget, evt, uint16_t(std::strlen(text)), text);
    }
};

// The canvas covers screen x 20..69 and y 30..69. a at 0,0 fills 20..29 by 30..39, so 30,30 is
// background. b at 45,35 starts at 65,65 and is clipped at 70. Moving a to x=1 makes it cover
// 21..30, turning 20,30 white and 30,30 red; hiding it makes 30,30 white again.
TEST_F(RootContainerTest, ChildrenAreDrawnAtTheirPlaceInsideTheCanvas) {
    const XRTRect area{20, 30, 50, 40};
    IROOTCONTAINER_SetCanvas(root, canvas, &area);
    place(a, 0, 0);
    place(b, 45, 35); // partly beyond the canvas: clipped
    const Screen &screen = platform.screen();
    EXPECT_EQ(screen.pixel(20, 30), 0xFF0000u);
    EXPECT_EQ(screen.pixel(29, 39), 0xFF0000u);
    EXPECT_EQ(screen.pixel(30, 30), 0xFFFFFFu);
    EXPECT_EQ(screen.pixel(65, 65), 0x0000FFu);
    EXPECT_NE(screen.pixel(70, 70), 0x0000FFu); // outside the canvas
    WidgetPos moved{1, 0, 1};
    ASSERT_EQ(IROOTCONTAINER_SetPos(root, &a.face, nullptr, &moved), XRT_SUCCESS);
    EXPECT_EQ(screen.pixel(20, 30), 0xFFFFFFu);
    EXPECT_EQ(screen.pixel(30, 30), 0xFF0000u);
    WidgetPos got{};
    ASSERT_EQ(IROOTCONTAINER_GetPos(root, &a.face, &got), XRT_SUCCESS);
    EXPECT_EQ(got.x, 1);
    WidgetPos hidden{1, 0, 0};
    IROOTCONTAINER_SetPos(root, &a.face, nullptr, &hidden);
    EXPECT_EQ(screen.pixel(30, 30), 0xFFFFFFu);
}

// refs goes from 1 to 2 because the container holds one reference. The first topmost removal takes
// b, the last square inserted.
TEST_F(RootContainerTest, ChildrenAreHeldWhileInsertedAndRemovedTopmostFirst) {
    place(a, 0, 0);
    place(b, 0, 0);
    EXPECT_EQ(a.refs, 2);
    IContainer *parent = nullptr;
    ASSERT_EQ(IWIDGET_GetParent(&a.face, &parent), XRT_SUCCESS);
    EXPECT_EQ(static_cast<void *>(parent), static_cast<void *>(root));
    WidgetPos pos{0, 0, 1};
    EXPECT_EQ(IROOTCONTAINER_Insert(root, &a.face, nullptr, &pos), XRT_EFAILED); // already a child
    EXPECT_EQ(IROOTCONTAINER_Insert(root, nullptr, nullptr, &pos), XRT_EBADPARM);
    EXPECT_EQ(IROOTCONTAINER_Remove(root, WGT_TOPMOST), XRT_SUCCESS);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(b.parent, nullptr);
    EXPECT_EQ(IROOTCONTAINER_Remove(root, &b.face), XRT_EFAILED);
    EXPECT_EQ(IROOTCONTAINER_GetPos(root, &b.face, &pos), XRT_EFAILED);
    EXPECT_EQ(IROOTCONTAINER_Remove(root, &a.face), XRT_SUCCESS);
    EXPECT_EQ(IROOTCONTAINER_Remove(root, WGT_TOPMOST), XRT_EFAILED);
}

// With the canvas at 10,10, a at 0,0 and b at 5,5: 12,12 is canvas 2,2, where only a lies. 16,16
// is canvas 6,6, where b is on top, so b sees 1,1 and takes the capture. Captured moves then give
// b 2-5=-3 and 190-5=185. After the up, 200,200 hits no child, so the event is unhandled.
TEST_F(RootContainerTest, PointerGoesToTheTopmostChildUnderItAndStaysWithTheOneThatTookTheDown) {
    const XRTRect area{10, 10, 100, 100};
    IROOTCONTAINER_SetCanvas(root, canvas, &area);
    place(a, 0, 0); // screen 10..19
    place(b, 5, 5); // screen 15..24, above a
    struct Step {
        uint16_t evt;
        int x, y;
        bool handled;
        const char *aSaw, *bSaw; // the last event each child saw after the step
    };
    const Step steps[] = {
        {WGT_EVT_POINTER_MOVE, 12, 12, true, "1@2,2", ""},        // only a lies there
        {WGT_EVT_POINTER_DOWN, 16, 16, true, "1@2,2", "0@1,1"},   // b is on top
        {WGT_EVT_POINTER_MOVE, 12, 12, true, "1@2,2", "1@-3,-3"}, // captured: b, off its area
        {WGT_EVT_POINTER_MOVE, 200, 200, true, "1@2,2", "1@185,185"},
        {WGT_EVT_POINTER_UP, 200, 200, true, "1@2,2", "2@185,185"}, // the up ends the capture
        {WGT_EVT_POINTER_MOVE, 200, 200, false, "1@2,2", "2@185,185"},
        {WGT_EVT_POINTER_DOWN, 11, 11, true, "0@1,1", "2@185,185"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pointer(steps[i].evt, steps[i].x, steps[i].y), steps[i].handled);
        EXPECT_EQ(a.seen.empty() ? "" : a.seen.back(), steps[i].aSaw);
        EXPECT_EQ(b.seen.empty() ? "" : b.seen.back(), steps[i].bSaw);
    }
}

// No canvas is set, so the root's rect is 0,0 and pointer coordinates pass through unchanged. The
// unhandled down captures nothing, so a move at 50,50, outside a's 10x10 area, reaches no child.
// "bogus" has no x field, so it fails to parse.
TEST_F(RootContainerTest, ADownNobodyTakesCapturesNothing) {
    place(a, 0, 0);
    a.takes = false;
    EXPECT_FALSE(pointer(WGT_EVT_POINTER_DOWN, 5, 5));
    EXPECT_FALSE(pointer(WGT_EVT_POINTER_MOVE, 50, 50));
    EXPECT_EQ(a.seen.size(), 1u);
    EXPECT_FALSE(IWIDGET_HandleEvent(rootWidget, WGT_EVT_POINTER_DOWN, 5, "bogus"));
}

// Covers fields in either order, upper-case digits and a negative value, plus these failures: a
// missing y, non-hex digits, nine digits and empty text.
TEST(PointerText, PositionsAreReadAndReplaced) {
    struct Case {
        const char *text;
        bool parses;
        int x, y;
    };
    const Case cases[] = {
        {"x=00000084,y=00000066,time=00000000,", true, 132, 102},
        {"y=00000002,x=00000001", true, 1, 2},
        {"x=fffffffd,y=0000000A", true, -3, 10},
        {"x=84", false, 0, 0},
        {"x=zz,y=1", false, 0, 0},
        {"x=000000001,y=1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto at = parsePointerText(c.text);
        ASSERT_EQ(bool(at), c.parses);
        if (at) {
            EXPECT_EQ(std::make_pair(at->x, at->y), std::make_pair(c.x, c.y));
        }
    }
    EXPECT_EQ(withPosition("x=00000084,y=00000066,time=0000002a,clkcnt=1,", -1, 2),
              "x=ffffffff,y=00000002,time=0000002a,clkcnt=1,");
}

} // namespace
} // namespace moss::widgets
