// The root container: the widgets on the screen, bottom to top, drawn through its canvas onto the
// device framebuffer whenever one of them changes. Its widget face takes the device's pointer
// events and routes them to the widget under the pointer; a widget that takes a pointer-down keeps
// the pointer (capture) until the pointer goes up, wherever it moves.
#pragma once

#include "core/ObjectBase.h"

#include <widget/IWidget.h>

#include <vector>

namespace moss::widgets {

struct RootContainer : Counted<RootContainer, IRootContainer> {
    struct Child {
        IWidget *widget; // one reference
        WidgetPos pos;
    };
    struct WidgetFace {
        IWidget face;
        RootContainer *owner;
    };

    IRootContainer face;
    uint32_t references = 1;
    WidgetFace widgetFace;
    ICanvas *canvas = nullptr; // one reference
    XRTRect rect{0, 0, 0, 0};
    std::vector<Child> children; // bottom to top
    IWidget *captured = nullptr; // the child holding the pointer
    bool drawing = false;

    ~RootContainer();
    static IRootContainer *create();
    void redraw();
    Child *find(IWidget *w);
    void detach(size_t index);
    bool routePointer(uint16_t evt, const char *text, size_t length);
};

} // namespace moss::widgets
