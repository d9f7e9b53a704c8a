/*
 * Implements the root container as one counted object with two C-style faces. The container face
 * (kTable) keeps the canvas and an ordered list of child widgets, each holding one reference. The
 * widget face (kWidgetTable) leads back to the same object through its owner pointer and hands
 * pointer events to routePointer. Every change to the children, their positions or the canvas
 * calls redraw, which fills the canvas with the background and then draws the visible children
 * bottom to top. Pointer capture is kept in captured and is cleared by a pointer-up or by detach.
 */
#include "RootContainer.h"

#include "PointerText.h"

#include <cstring>
#include <new>
#include <string>

namespace moss::widgets {

namespace {

constexpr uint32_t kBackground = 0xFFFFFF;

// Valid only for pointers handed out as &widgetFace.face. Because face is the first member of
// WidgetFace, the cast back reaches the struct that holds owner.
RootContainer *fromWidget(IWidget *p) { return reinterpret_cast<RootContainer::WidgetFace *>(p)->owner; }

// Asking for the widget face increments references before handing it out; any other interface id
// falls through to the base queryInterface.
XRTResult rootQueryInterface(IRootContainer *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    RootContainer *r = RootContainer::self(p);
    if (iid == XRTIID_WIDGET) {
        ++r->references;
        *out = &r->widgetFace.face;
        return XRT_SUCCESS;
    }
    return RootContainer::queryInterface(p, iid, out);
}

void invalidate(IRootContainer *p, IWidget *) { RootContainer::self(p)->redraw(); }

// The new canvas gets its reference before the old one is released, so setting the same canvas
// again never drops its last reference in between. A null rect gives a zero-sized area.
void setCanvas(IRootContainer *p, ICanvas *canvas, const XRTRect *rect) {
    RootContainer *r = RootContainer::self(p);
    if (canvas) canvas->pvt->AddRef(canvas);
    if (r->canvas) r->canvas->pvt->Release(r->canvas);
    r->canvas = canvas;
    r->rect = rect ? *rect : XRTRect{0, 0, 0, 0};
    if (canvas) canvas->pvt->SetArea(canvas, &r->rect);
    r->redraw();
}

// On success the caller receives its own reference. The canvas out-parameter is written even when
// there is no canvas (it is then set to null and the call fails).
XRTResult getCanvas(IRootContainer *p, ICanvas **canvas, XRTRect *rect) {
    RootContainer *r = RootContainer::self(p);
    if (canvas) {
        *canvas = r->canvas;
        if (r->canvas) r->canvas->pvt->AddRef(r->canvas);
    }
    if (rect) *rect = r->rect;
    return r->canvas ? XRT_SUCCESS : XRT_EFAILED;
}

// A duplicate is refused before AddRef, so a failed insert leaves the widget's count unchanged.
// Without pos, the child goes at 0,0 and is visible.
XRTResult insert(IRootContainer *p, IWidget *widget, IWidget *before, const WidgetPos *pos) {
    RootContainer *r = RootContainer::self(p);
    if (!widget || widget == WGT_TOPMOST) return XRT_EBADPARM;
    if (r->find(widget)) return XRT_EFAILED;
    widget->pvt->AddRef(widget);
    RootContainer::Child child{widget, pos ? *pos : WidgetPos{0, 0, 1}};
    // By default the child goes on top (the end of the list). A known before puts it just under
    // that sibling; an unknown before also leaves it on top.
    auto at = r->children.end();
    for (auto it = r->children.begin(); before && it != r->children.end(); ++it)
        if (it->widget == before) at = it;
    r->children.insert(at, child);
    widget->pvt->SetParent(widget, reinterpret_cast<IContainer *>(&r->face));
    r->redraw();
    return XRT_SUCCESS;
}

// WGT_TOPMOST removes the last entry, which is the top child. An empty list or a widget that is
// not a child fails without a redraw.
XRTResult remove(IRootContainer *p, IWidget *widget) {
    RootContainer *r = RootContainer::self(p);
    if (r->children.empty()) return XRT_EFAILED;
    size_t index = r->children.size() - 1;
    if (widget != WGT_TOPMOST) {
        size_t i = 0;
        while (i < r->children.size() && r->children[i].widget != widget) ++i;
        if (i == r->children.size()) return XRT_EFAILED;
        index = i;
    }
    r->detach(index);
    r->redraw();
    return XRT_SUCCESS;
}

// An unknown child reports EFAILED before a null pos is checked. The sibling argument is ignored,
// so SetPos never changes the stacking order.
XRTResult setPos(IRootContainer *p, IWidget *widget, IWidget *, const WidgetPos *pos) {
    RootContainer *r = RootContainer::self(p);
    RootContainer::Child *c = r->find(widget);
    if (!c || !pos) return c ? XRT_EBADPARM : XRT_EFAILED;
    c->pos = *pos;
    r->redraw();
    return XRT_SUCCESS;
}

XRTResult getPos(IRootContainer *p, IWidget *widget, WidgetPos *pos) {
    RootContainer::Child *c = RootContainer::self(p)->find(widget);
    if (!c) return XRT_EFAILED;
    if (!pos) return XRT_EBADPARM;
    *pos = c->pos;
    return XRT_SUCCESS;
}

const IRootContainerVtbl kTable = {RootContainer::addRef,
                                   RootContainer::release,
                                   rootQueryInterface,
                                   invalidate,
                                   setCanvas,
                                   getCanvas,
                                   insert,
                                   remove,
                                   setPos,
                                   getPos};

// The widget face.
uint32_t widgetAddRef(IWidget *p) { return RootContainer::addRef(&fromWidget(p)->face); }
uint32_t widgetRelease(IWidget *p) { return RootContainer::release(&fromWidget(p)->face); }
XRTResult widgetQueryInterface(IWidget *p, XRTIid iid, void **out) {
    return rootQueryInterface(&fromWidget(p)->face, iid, out);
}

// Pointer events carry a text pointer in dword and its length in word; a word of 0 means the
// length is found by scanning up to 80 characters.
XRTBool widgetHandleEvent(IWidget *p, uint16_t evt, uint16_t word, XRTDWord dword) {
    RootContainer *r = fromWidget(p);
    switch (evt) {
    case WGT_EVT_POINTER_DOWN:
    case WGT_EVT_POINTER_MOVE:
    case WGT_EVT_POINTER_UP: {
        const char *text = reinterpret_cast<const char *>(dword);
        if (!text) return false;
        return r->routePointer(evt, text, strnlen(text, word ? word : 80));
    }
    case WGT_EVT_TOUCH: {
        // Every child hears it; the container's answer says whether one took it.
        bool handled = false;
        // Works on a copy so a child that inserts or removes during HandleEvent cannot break the
        // loop. handled sits on the right of ||, so every child is still called after one of them
        // takes the event.
        auto children = r->children;
        for (auto &c : children) handled = c.widget->pvt->HandleEvent(c.widget, evt, word, dword) || handled;
        return handled;
    }
    default: return false;
    }
}

void widgetGetExtent(IWidget *p, int32_t *w, int32_t *h) {
    RootContainer *r = fromWidget(p);
    if (w) *w = r->rect.dx;
    if (h) *h = r->rect.dy;
}
void widgetSetExtent(IWidget *, int32_t, int32_t) {}
XRTResult widgetGetParent(IWidget *, IContainer **out) {
    if (out) *out = nullptr;
    return XRT_EFAILED; // the root has none
}
void widgetSetParent(IWidget *, IContainer *) {}
// Ignores the given canvas and position and redraws into the root's own canvas.
void widgetDraw(IWidget *p, ICanvas *, int, int) { fromWidget(p)->redraw(); }
XRTResult widgetSetModel(IWidget *, IBase *) { return XRT_EUNSUPPORTED; }

const IWidgetVtbl kWidgetTable = {widgetAddRef,    widgetRelease,   widgetQueryInterface, widgetHandleEvent,
                                  widgetGetExtent, widgetSetExtent, widgetGetParent,      widgetSetParent,
                                  widgetDraw,      widgetSetModel};

} // namespace

// Detaches top-down, which clears each child's parent and drops its reference, before releasing
// the canvas.
RootContainer::~RootContainer() {
    while (!children.empty()) detach(children.size() - 1);
    if (canvas) canvas->pvt->Release(canvas);
}

// Both vtables and owner are set before the face is returned; an allocation failure returns null,
// which the factory reports as XRT_ENOMEMORY.
IRootContainer *RootContainer::create() {
    auto *r = new (std::nothrow) RootContainer;
    if (!r) return nullptr;
    r->face.pvt = &kTable;
    r->widgetFace.face.pvt = &kWidgetTable;
    r->widgetFace.owner = r;
    return &r->face;
}

RootContainer::Child *RootContainer::find(IWidget *w) {
    for (auto &c : children)
        if (c.widget == w) return &c;
    return nullptr;
}

// The pointer is saved before erase invalidates the element. Clearing the capture stops
// routePointer from delivering to a widget that is no longer held.
void RootContainer::detach(size_t index) {
    IWidget *w = children[index].widget;
    children.erase(children.begin() + long(index));
    if (captured == w) captured = nullptr;
    w->pvt->SetParent(w, nullptr);
    w->pvt->Release(w);
}

void RootContainer::redraw() {
    // The drawing flag makes a nested call return at once.
    if (!canvas || drawing) return;
    drawing = true; // a child that invalidates while it draws does not draw twice
    canvas->pvt->Fill(canvas, 0, 0, rect.dx, rect.dy, kBackground);
    auto shown = children; // a child may change the list while it draws
    for (auto &c : shown)
        if (c.pos.visible) c.widget->pvt->Draw(c.widget, canvas, c.pos.x, c.pos.y);
    canvas->pvt->Update(canvas);
    drawing = false;
}

// First converts screen coordinates to canvas coordinates by subtracting rect.x and rect.y;
// deliver then makes them relative to the child. Example: with the canvas at 10,10 and a child at
// 5,5, a pointer at 16,16 becomes 6,6 and the child sees 1,1.
bool RootContainer::routePointer(uint16_t evt, const char *text, size_t length) {
    const std::string_view view(text, length);
    const auto at = parsePointerText(view);
    if (!at) return false;
    const int x = at->x - rect.x, y = at->y - rect.y;

    // Looks the widget up again, so a captured widget that has since been removed is not called.
    // The AddRef/Release pair keeps the widget alive even if its handler removes it.
    auto deliver = [&](IWidget *w) {
        const Child *c = find(w);
        if (!c) return false;
        const std::string relative = withPosition(view, x - c->pos.x, y - c->pos.y);
        w->pvt->AddRef(w);
        const bool handled = w->pvt->HandleEvent(w, evt, uint16_t(relative.size()), XRTDWord(relative.c_str()));
        w->pvt->Release(w);
        return handled;
    };

    if (captured) {
        IWidget *holder = captured;
        // Capture ends on any pointer-up, even an unhandled one. While a widget holds the capture
        // it gets every event wherever the pointer is, including coordinates that are negative or
        // beyond its size.
        if (evt == WGT_EVT_POINTER_UP) captured = nullptr;
        return deliver(holder);
    }
    // The topmost visible child under the pointer.
    IWidget *target = nullptr;
    // Scans from the top down with a half-open hit test against the extent each child reports now;
    // hidden children are skipped.
    for (auto it = children.rbegin(); it != children.rend() && !target; ++it) {
        int32_t w = 0, h = 0;
        it->widget->pvt->GetExtent(it->widget, &w, &h);
        if (it->pos.visible && x >= it->pos.x && y >= it->pos.y && x < it->pos.x + w && y < it->pos.y + h)
            target = it->widget;
    }
    if (!target) return false;
    const bool handled = deliver(target);
    // Only a handled down captures, and only if the target is still a child after its handler has
    // run.
    if (handled && evt == WGT_EVT_POINTER_DOWN && find(target)) captured = target;
    return handled;
}

} // namespace moss::widgets
