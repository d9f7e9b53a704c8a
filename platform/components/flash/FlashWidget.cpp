// The Flash widget: shows its frame model's frame buffer at its place in its container, passes
// pointer events (while touch is on) to the model's player in stage pixels, and keeps two
// properties: its controller, which sees every event first, and the invalidation priority.
#include "FlashObjects.h"

#include "components/widgets/PointerText.h"

#include "core/ObjectBase.h"

#include <cstring>
#include <new>
#include <vector>

namespace moss::flash {

namespace {

// The object behind the IWidget pointer that createFlashWidget returns; the functions in kTable
// get it back from that pointer with self, and references starts at 1 for that caller.
struct FlashWidget : Counted<FlashWidget, IWidget> {
    IWidget face;
    uint32_t references = 1;
    int32_t width = 0, height = 0;
    IFlashFrameModel *model = nullptr; // one reference
    IContainer *parent = nullptr;      // not counted: the container holds the widget
    IController *controller = nullptr; // one reference
    bool touch = true;
    int32_t invalPriority = 0;
    // The model keeps a pointer to this record, not a copy, so it must be cancelled before the
    // widget is freed; setModel does that on every call, and the destructor goes through
    // setModel(nullptr).
    FlashModelListener listener{};

    ~FlashWidget() {
        setModel(nullptr);
        if (controller) controller->pvt->Release(controller);
    }

    // Takes over the caller's reference to m. The old record is cancelled and the old model
    // released before the new one is stored; a null m leaves the widget with no model.
    void setModel(IFlashFrameModel *m) {
        if (listener.cancel) listener.cancel(&listener);
        if (model) model->pvt->Release(model);
        model = m;
        if (!m) return;
        // The event code is not looked at: any notice from the model, a new player or a new frame,
        // asks the parent to repaint the whole widget.
        listener.handler = [](void *arg, const uint32_t *) {
            auto *w = static_cast<FlashWidget *>(arg);
            if (w->parent) w->parent->pvt->Invalidate(w->parent, &w->face);
        };
        listener.arg = this;
        m->pvt->AddListenerEx(m, &listener);
        if (width > 0 && height > 0) m->pvt->SetSize(m, width, height);
    }

    IFlashPlayer *player() {
        IFlashPlayer *p = nullptr;
        if (model) model->pvt->GetIFlashPlayer(model, &p);
        return p;
    }

    // The dword points to text giving the position in widget pixels; word is its length, and 0
    // means at most 80 characters. Integer division scales it to stage pixels: a 240-wide widget
    // over a 480-wide stage turns x 60 into 60 * 480 / 240 = 120. Returns false, leaving the event
    // unhandled, when touch is off, the text does not parse or there is no player.
    bool pointer(uint16_t evt, uint16_t length, XRTDWord dword) {
        if (!touch) return false;
        const char *text = reinterpret_cast<const char *>(dword);
        if (!text) return false;
        const auto at = widgets::parsePointerText(std::string_view(text, strnlen(text, length ? length : 80)));
        if (!at) return false;
        IFlashPlayer *p = player();
        if (!p) return false;
        bool handled = false;
        int32_t sw = 0, sh = 0;
        // Only a player that passes isOwnPlayer and reports a positive stage width gets the event;
        // with a zero widget extent nothing is sent, which also keeps the divisions off zero.
        if (p->pvt->GetStageSize && isOwnPlayer(p) && p->pvt->GetStageSize(p, &sw, &sh) == XRT_SUCCESS && sw > 0 &&
            width > 0 && height > 0) {
            handled = p->pvt->Pointer(p, evt, at->x * sw / width, at->y * sh / height);
        }
        p->pvt->Release(p);
        return handled;
    }

    bool property(bool set, uint16_t code, XRTDWord dword) {
        if (code == WGT_PROP_CONTROLLER) {
            if (!set) {
                auto **out = reinterpret_cast<IController **>(dword);
                if (!out) return false;
                *out = controller;
                if (controller) controller->pvt->AddRef(controller);
                return true;
            }
            auto *c = reinterpret_cast<IController *>(dword);
            // The new controller is added before the old one is released, so setting the
            // controller it already has cannot free it; a null dword clears it.
            if (c) c->pvt->AddRef(c);
            if (controller) controller->pvt->Release(controller);
            controller = c;
            if (c) c->pvt->SetWidget(c, &face);
            return true;
        }
        if (code == WGT_PROP_EXTENDED) {
            auto *rec = reinterpret_cast<WidgetPropEx *>(dword);
            // Only the invalidation priority record is known, and its value buffer must hold an
            // int32_t; memcpy is used since that buffer may not be aligned.
            if (!rec || rec->id != WGT_PROPEX_INVALPRIORITY || !rec->value || rec->size < sizeof(int32_t)) return false;
            if (!set) {
                std::memcpy(rec->value, &invalPriority, sizeof invalPriority);
                return true;
            }
            int32_t v;
            std::memcpy(&v, rec->value, sizeof v);
            if (v != 0 && v != 1) return false;
            invalPriority = v;
            return true;
        }
        return false;
    }
};

XRTResult queryInterface(IWidget *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_WIDGET) {
        FlashWidget::addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    return FlashWidget::queryInterface(p, iid, out);
}

// The controller sees each event first and can take it, in which case the widget does nothing. An
// extra reference is held across its HandleEvent, so the call survives the controller being
// replaced and released from inside it.
XRTBool handleEvent(IWidget *p, uint16_t evt, uint16_t word, XRTDWord dword) {
    FlashWidget *w = FlashWidget::self(p);
    if (w->controller) {
        IController *c = w->controller;
        c->pvt->AddRef(c);
        const bool taken = c->pvt->HandleEvent(c, evt, word, dword);
        c->pvt->Release(c);
        if (taken) return true;
    }
    switch (evt) {
    case WGT_EVT_GETPROPERTY: return w->property(false, word, dword);
    case WGT_EVT_SETPROPERTY: return w->property(true, word, dword);
    case WGT_EVT_TOUCH: w->touch = dword != 0; return true;
    case WGT_EVT_POINTER_DOWN:
    case WGT_EVT_POINTER_MOVE:
    case WGT_EVT_POINTER_UP: return w->pointer(evt, word, dword);
    default: return false;
    }
}

void getExtent(IWidget *p, int32_t *width, int32_t *height) {
    FlashWidget *w = FlashWidget::self(p);
    if (width) *width = w->width;
    if (height) *height = w->height;
}

void setExtent(IWidget *p, int32_t width, int32_t height) {
    FlashWidget *w = FlashWidget::self(p);
    w->width = std::max(0, width);
    w->height = std::max(0, height);
    if (w->model && w->width > 0 && w->height > 0) w->model->pvt->SetSize(w->model, w->width, w->height);
    if (w->parent) w->parent->pvt->Invalidate(w->parent, p);
}

// out is written even when there is no parent, so the caller gets null along with XRT_EFAILED; on
// success it gets an added reference.
XRTResult getParent(IWidget *p, IContainer **out) {
    if (!out) return XRT_EBADPARM;
    FlashWidget *w = FlashWidget::self(p);
    *out = w->parent;
    if (!w->parent) return XRT_EFAILED;
    w->parent->pvt->AddRef(w->parent);
    return XRT_SUCCESS;
}

void setParent(IWidget *p, IContainer *parent) { FlashWidget::self(p)->parent = parent; }

// Draws the frame buffer, converted from its pixel format, clipped to the widget's extent.
void draw(IWidget *p, ICanvas *canvas, int x, int y) {
    FlashWidget *w = FlashWidget::self(p);
    if (!canvas || !w->model || w->width <= 0 || w->height <= 0) return;
    IFlashFrameBuffer *fb = nullptr;
    if (w->model->pvt->QueryInterface(w->model, XRTIID_FLASHFRAMEBUFFER, reinterpret_cast<void **>(&fb)) != XRT_SUCCESS)
        return;
    FlashFrameInfo info{};
    void *bits = nullptr;
    int32_t ox = 0, oy = 0;
    w->model->pvt->GetOffset(w->model, &ox, &oy);
    if (fb->pvt->GetInfo(fb, &info) == XRT_SUCCESS && info.width && info.height &&
        fb->pvt->LockBits(fb, &bits) == XRT_SUCCESS) {
        // The copy is the overlap of frame and widget from the top left: a 320x240 frame in a
        // 240x320 widget gives 240x240.
        const int cw = std::min<int>(int(info.width), w->width), ch = std::min<int>(int(info.height), w->height);
        std::vector<uint32_t> rgb(size_t(cw) * std::max(0, ch));
        for (int row = 0; row < ch; ++row) {
            const auto *line = static_cast<const uint8_t *>(bits) + size_t(row) * info.pitch;
            for (int col = 0; col < cw; ++col) {
                uint32_t c;
                // 565 pixels are widened to 8 bits per channel by repeating the top bits: red 31
                // becomes 31 << 3 | 31 >> 2 = 255 and green 63 becomes 63 << 2 | 63 >> 4 = 255, so
                // white stays white. Other formats are read as 32-bit words with the top byte
                // dropped.
                if (info.bitsPerPixel == 16) {
                    uint16_t v;
                    std::memcpy(&v, line + 2 * col, 2);
                    const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
                    c = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
                } else {
                    std::memcpy(&c, line + 4 * col, 4);
                }
                rgb[size_t(row) * cw + col] = c & 0xFFFFFF;
            }
        }
        // Unlocking before the blit lets the lock count fall back, since the model refuses size
        // and format changes while it is nonzero.
        fb->pvt->UnlockBits(fb, bits);
        if (cw > 0 && ch > 0) canvas->pvt->Blit(canvas, x + ox, y + oy, cw, ch, rgb.data(), cw);
    }
    fb->pvt->Release(fb);
}

// A non-null object must answer the flash frame model id or the current model stays; a null object
// detaches the model.
XRTResult setModelOp(IWidget *p, IBase *object) {
    FlashWidget *w = FlashWidget::self(p);
    IFlashFrameModel *m = nullptr;
    if (object &&
        object->pvt->QueryInterface(object, XRTIID_FLASHFRAMEMODEL, reinterpret_cast<void **>(&m)) != XRT_SUCCESS)
        return XRT_ECLASSNOTSUPPORT;
    w->setModel(m); // takes the query's reference
    if (w->parent) w->parent->pvt->Invalidate(w->parent, p);
    return XRT_SUCCESS;
}

const IWidgetVtbl kTable = {FlashWidget::addRef,
                            FlashWidget::release,
                            queryInterface,
                            handleEvent,
                            getExtent,
                            setExtent,
                            getParent,
                            setParent,
                            draw,
                            setModelOp};

} // namespace

IWidget *createFlashWidget() {
    auto *w = new (std::nothrow) FlashWidget;
    if (!w) return nullptr;
    w->face.pvt = &kTable;
    return &w->face;
}

} // namespace moss::flash
