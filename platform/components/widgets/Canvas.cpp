/*
 * Implements ICanvas over a Screen: create attaches the screen, and bind holds one reference to a
 * display. blit and fill take coordinates relative to the canvas area, shift them by that area,
 * clip them to the part of the area that lies on the screen, and draw rectangles through
 * Screen::fillRect. The drawing calls answer XRT_ENOTBOUND until bind has succeeded.
 */
#include "Canvas.h"

#include <algorithm>
#include <new>

namespace moss::widgets {

namespace {

struct Clip {
    int x0, y0, x1, y1;
};

// The canvas area on the screen, or an empty clip when the canvas cannot draw.
Clip clipOf(const Canvas &c) {
    if (!c.display || !c.screen) return {0, 0, 0, 0};
    // Example: area {-10, 5, 50, 20} on a screen 320 pixels wide clips x to 0..40.
    return {std::max(0, int(c.area.x)), std::max(0, int(c.area.y)), std::min(c.screen->width(), c.area.x + c.area.dx),
            std::min(c.screen->height(), c.area.y + c.area.dy)};
}

XRTResult bind(ICanvas *p, IDisplay *display) {
    if (!display) return XRT_EBADPARM;
    Canvas *c = Canvas::self(p);
    // The new display gains its reference before the old one is released, so binding the same
    // display again never drops its count to zero.
    display->pvt->AddRef(display);
    if (c->display) c->display->pvt->Release(c->display);
    c->display = display;
    return XRT_SUCCESS;
}

XRTResult blit(ICanvas *p, int x, int y, int width, int height, const uint32_t *pixels, int stride) {
    Canvas *c = Canvas::self(p);
    if (!c->display) return XRT_ENOTBOUND;
    // stride counts pixels per source row, so it cannot be smaller than width.
    if (!pixels || width < 0 || height < 0 || stride < width) return XRT_EBADPARM;
    const Clip clip = clipOf(*c);
    for (int row = 0; row < height; ++row) {
        const int sy = c->area.y + y + row;
        if (sy < clip.y0 || sy >= clip.y1) continue;
        const uint32_t *line = pixels + size_t(row) * stride;
        // Runs of one colour become one rectangle.
        int col = 0;
        while (col < width) {
            int end = col + 1;
            while (end < width && line[end] == line[col]) ++end;
            // Each run [col, end) is shifted by the area and blit origins, then cut to the clip. A
            // row of red, red, red, green becomes two one-pixel-high rectangles, of widths 3 and
            // 1.
            const int sx0 = std::max(clip.x0, c->area.x + x + col), sx1 = std::min(clip.x1, c->area.x + x + end);
            if (sx0 < sx1) {
                XRTRect r{int16_t(sx0), int16_t(sy), int16_t(sx1 - sx0), 1};
                // The top byte of each pixel is dropped; only the low 24 colour bits reach the
                // screen.
                c->screen->fillRect(&r, line[col] & 0xFFFFFF);
            }
            col = end;
        }
    }
    return XRT_SUCCESS;
}

XRTResult fill(ICanvas *p, int x, int y, int width, int height, uint32_t color) {
    Canvas *c = Canvas::self(p);
    if (!c->display) return XRT_ENOTBOUND;
    const Clip clip = clipOf(*c);
    const int x0 = std::max(clip.x0, c->area.x + x), y0 = std::max(clip.y0, c->area.y + y);
    const int x1 = std::min(clip.x1, c->area.x + x + width), y1 = std::min(clip.y1, c->area.y + y + height);
    // A zero or negative width or height leaves x1 <= x0 or y1 <= y0, so nothing is drawn.
    if (x0 < x1 && y0 < y1) {
        XRTRect r{int16_t(x0), int16_t(y0), int16_t(x1 - x0), int16_t(y1 - y0)};
        c->screen->fillRect(&r, color & 0xFFFFFF);
    }
    return XRT_SUCCESS;
}

// A null area sets an empty area, so clipOf is empty and every later blit or fill draws nothing.
void setArea(ICanvas *p, const XRTRect *area) { Canvas::self(p)->area = area ? *area : XRTRect{0, 0, 0, 0}; }

void update(ICanvas *p) {
    Canvas *c = Canvas::self(p);
    if (c->display && c->screen) c->screen->update();
}

const ICanvasVtbl kTable = {Canvas::addRef, Canvas::release, Canvas::queryInterface, bind, blit, fill, setArea, update};

} // namespace

// Gives back the reference that bind took.
Canvas::~Canvas() {
    if (display) display->pvt->Release(display);
}

ICanvas *Canvas::create(Screen &screen) {
    auto *c = new (std::nothrow) Canvas;
    if (!c) return nullptr;
    c->face.pvt = &kTable;
    c->screen = &screen;
    return &c->face;
}

} // namespace moss::widgets
