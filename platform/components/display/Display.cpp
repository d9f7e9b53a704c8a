// The display component (class XRTCLSID_DISPLAY): the IDisplay table over the device's Screen.
// Every display object draws on the one screen.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"
#include "core/WideText.h"

#include <widget/IWidget.h>
#include <xrt/IDisplay.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace moss {

namespace {

struct Display : Counted<Display, IDisplay> {
    IDisplay face;
    uint32_t references = 1;
    // Points at the platform's one screen; the display does not own it.
    Screen *screen;
};

Screen &screenOf(IDisplay *p) { return *Display::self(p)->screen; }

// A negative count means the text runs to its terminator: "Pass" with -1 gives length 4.
std::u16string_view textOf(const XRTWChar *text, int count) {
    size_t n = count < 0 ? wideLength(text) : static_cast<size_t>(count);
    return {text, n};
}

void clearScreen(IDisplay *p) { screenOf(p).clear(); }

XRTResult drawText(IDisplay *p, int font, const XRTWChar *text, int count, int x, int y, const XRTRect *rect,
                   uint32_t flags) {
    // Null text is refused here, while measureText answers 0 for it.
    if (!text) return XRT_EBADPARM;
    screenOf(p).drawText(font, textOf(text, count), x, y, rect, flags);
    return XRT_SUCCESS;
}

void fillRect(IDisplay *p, const XRTRect *rect, XRTColor color) { screenOf(p).fillRect(rect, color); }
void drawFrame(IDisplay *p, const XRTRect *rect, XRTColor color) { screenOf(p).frameRect(rect, color); }
// Erasing paints the screen's background colour.
void eraseRect(IDisplay *p, const XRTRect *rect) { screenOf(p).fillRect(rect, Screen::kBackground); }
void update(IDisplay *p) { screenOf(p).update(); }
int getFontHeight(IDisplay *p, int font) { return screenOf(p).fontHeight(font); }

int measureText(IDisplay *p, int font, const XRTWChar *text, int count) {
    return text ? screenOf(p).measureText(font, textOf(text, count)) : 0;
}

// The screen seen as a bitmap: its size and depth.
struct DeviceBitmap : Counted<DeviceBitmap, IBitmap> {
    IBitmap face;
    uint32_t references = 1;
    Screen *screen;
};

XRTResult bitmapInfo(IBitmap *p, void *buf, uint32_t size) {
    // The buffer must hold at least width and height; up to three words are copied (width, height,
    // depth 32), so with 8 bytes the depth is left out.
    if (!buf || size < 2 * sizeof(uint32_t)) return XRT_EBADPARM;
    const Screen &screen = *DeviceBitmap::self(p)->screen;
    const uint32_t info[3] = {uint32_t(screen.width()), uint32_t(screen.height()), 32};
    std::memcpy(buf, info, std::min<size_t>(size, sizeof info));
    return XRT_SUCCESS;
}

const IBitmapVtbl kBitmapTable = {DeviceBitmap::addRef, DeviceBitmap::release, DeviceBitmap::queryInterface,
                                  bitmapInfo};

XRTResult getDeviceBitmap(IDisplay *p, IBitmap **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    // Each call makes a new bitmap object over the display's screen, starting with one reference.
    auto *b = new (std::nothrow) DeviceBitmap;
    if (!b) return XRT_ENOMEMORY;
    b->face.pvt = &kBitmapTable;
    b->screen = Display::self(p)->screen;
    *out = &b->face;
    return XRT_SUCCESS;
}

// Colours arrive as 0xRRGGBB00; the low byte is unused.
XRTResult setBackdrop(IDisplay *p, const XRTRect *rect, int32_t /*layer*/, uint32_t rgbColor, int32_t mode) {
    // Only mode 2 is served; the layer argument is ignored.
    if (mode != 2) return XRT_EBADPARM;
    Screen &screen = screenOf(p);
    // Dropping the unused low byte: 0x12345600 becomes 0x123456.
    screen.fillRect(rect, rgbColor >> 8);
    // Updates the screen itself, so the backdrop shows without a separate Update call.
    screen.update();
    return XRT_SUCCESS;
}

// Entries are matched by position, so their order must follow the member order of IDisplayVtbl.
const IDisplayVtbl kTable = {
    Display::addRef, Display::release, Display::queryInterface, clearScreen, drawText,        fillRect,   drawFrame,
    eraseRect,       update,           getFontHeight,           measureText, getDeviceBitmap, setBackdrop};

XRTResult makeDisplay(const ComponentContext &ctx, void **out) {
    auto *d = new (std::nothrow) Display;
    if (!d) return XRT_ENOMEMORY;
    d->face.pvt = &kTable;
    // Every display object gets the same platform screen.
    d->screen = &ctx.platform.screen();
    *out = &d->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_DISPLAY, "display", makeDisplay);

} // namespace moss
