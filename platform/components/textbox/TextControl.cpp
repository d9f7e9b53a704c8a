// The text box component (class XRTCLSID_TEXTCTL): the ITextCtl table over a TextModel drawn on the
// device screen.
#include "TextInspection.h"
#include "TextModel.h"
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"
#include "core/ScreenControl.h"
#include "core/WideText.h"

#include <xrt/IShell.h>
#include <xrt/ITextCtl.h>

#include <cstdint>
#include <new>

namespace moss::textbox {
namespace {

// Exposes a TextModel through the ITextCtl interface. Each table entry turns the interface pointer
// back into its TextControl and forwards the call to the model; the redraw, activation and
// rectangle entries come from ScreenControl. makeTextBox builds one object per request, with its
// model first covering the whole screen. Key events go to the model's scroll, and the box is shown
// again only when the view moved. inspectText recognises these objects by their table pointer.
struct TextControl : Counted<TextControl, ITextCtl> {
    ITextCtl face;
    uint32_t references = 1;
    Platform *platform;
    TextModel model;

    TextControl(const ITextCtlVtbl *table, Platform &p)
        : face{table}, platform(&p), model(p.screen().width(), p.screen().height()) {}
};

TextControl *ctl(ITextCtl *p) { return TextControl::self(p); }
using Operations = ScreenControl<TextControl, ITextCtl>;
constexpr auto show = &Operations::show;

// Only key events reach an active box. The result is 1 when the view moved and was shown again;
// any other key, or a scroll already at its end, returns 0 so the event stays unhandled.
XRTBool HandleEvent(ITextCtl *self, uint16_t evt, uint16_t wParam, XRTDWord) {
    TextControl *t = ctl(self);
    if (!t->model.active() || evt != EVT_KEY) return 0;
    if (!t->model.scroll(t->platform->screen(), wParam)) return 0;
    show(t);
    return 1;
}

void SetProperties(ITextCtl *self, uint32_t props) { ctl(self)->model.setProperties(props); }
uint32_t GetProperties(ITextCtl *self) { return ctl(self)->model.properties(); }

// A null title removes the title line, which gives its height back to the body.
XRTBool SetTitle(ITextCtl *self, const XRTWChar *title) {
    ctl(self)->model.setTitle(title ? std::optional<std::u16string>(std::u16string(title, wideLength(title)))
                                    : std::nullopt);
    return 1;
}

XRTBool SetText(ITextCtl *self, const XRTWChar *text, int32_t count) {
    std::u16string body;
    if (text) {
        // A count reads no further than the terminator: a count larger than the text is not trusted.
        size_t n = 0;
        // A negative count reads up to the terminator, and 0 gives an empty body. Example: "Pass
        // or Fail" with 4 keeps "Pass"; "short" with 500 stops after 5.
        const size_t limit = count < 0 ? SIZE_MAX : static_cast<size_t>(count);
        while (n < limit && text[n] != 0) ++n;
        body.assign(text, n);
    }
    // A null text leaves the body empty, and the model also scrolls back to the first line.
    ctl(self)->model.setText(std::move(body));
    return 1;
}

void SetFont(ITextCtl *self, int32_t font) { ctl(self)->model.setFont(font); }
void Reset(ITextCtl *self) { ctl(self)->model.reset(); }

// The address of this table is what identifies these objects in inspectText.
const ITextCtlVtbl kTable = {
    TextControl::addRef,
    TextControl::release,
    TextControl::queryInterface,
    HandleEvent,
    Operations::redraw,
    Operations::setActive,
    Operations::isActive,
    Operations::setRect,
    Operations::getRect,
    SetProperties,
    GetProperties,
    SetTitle,
    SetText,
    SetFont,
    Reset,
};

// The reference count starts at 1, and *out stays null on every failure.
XRTResult makeTextBox(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *t = new (std::nothrow) TextControl(&kTable, ctx.platform);
    if (!t) return XRT_ENOMEMORY;
    *out = &t->face;
    return XRT_SUCCESS;
}

} // namespace

const TextModel *inspectText(ITextCtl *text) {
    return text && text->pvt == &kTable ? &TextControl::self(text)->model : nullptr;
}

MOSS_REGISTER_COMPONENT(XRTCLSID_TEXTCTL, "text box", makeTextBox);

} // namespace moss::textbox
