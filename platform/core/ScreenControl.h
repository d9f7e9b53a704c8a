// The operations every on-screen control (menu, text box) shares over its model: drawing it on
// the device screen, redrawing, activation and its rectangle. Control is a Counted object with
// `Platform *platform` and a `model` offering draw(Screen &), active(), setActive(bool), rect()
// and setRect(const XRTRect &); Interface is its table's record.
#pragma once

#include "core/Platform.h"
#include "core/Screen.h"

#include <xrt/XRTBase.h>

namespace moss {

template <class Control, class Interface>
struct ScreenControl {
    // Draws the control and shows the result at once.
    static void show(Control *c) {
        Screen &screen = c->platform->screen();
        c->model.draw(screen);
        screen.update();
    }
    // Only an active control draws itself.
    static XRTBool redraw(Interface *p) {
        Control *c = Control::self(p);
        if (!c->model.active()) return 0;
        show(c);
        return 1;
    }
    static void setActive(Interface *p, XRTBool active) {
        Control *c = Control::self(p);
        c->model.setActive(active != 0);
        if (active) show(c);
    }
    static XRTBool isActive(Interface *p) { return Control::self(p)->model.active() ? 1 : 0; }
    static void setRect(Interface *p, const XRTRect *rect) {
        if (rect) Control::self(p)->model.setRect(*rect);
    }
    static void getRect(Interface *p, XRTRect *out) {
        if (out) *out = Control::self(p)->model.rect();
    }
};

} // namespace moss
