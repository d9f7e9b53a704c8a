// A canvas: the part of the screen a container draws on. Bound to a display, it writes into the
// device's framebuffer, clipped to its area.
#pragma once

#include "core/ObjectBase.h"
#include "core/Screen.h"

#include <widget/IWidget.h>
#include <xrt/IDisplay.h>

namespace moss::widgets {

struct Canvas : Counted<Canvas, ICanvas> {
    ICanvas face;
    uint32_t references = 1;
    Screen *screen = nullptr;
    IDisplay *display = nullptr; // one reference while bound
    XRTRect area{0, 0, 0, 0};

    ~Canvas();
    static ICanvas *create(Screen &screen);
};

} // namespace moss::widgets
