// The Flash classes: player (0x01079787), widget (0x0107B12B) and frame model (0x01078CAC).
#include "FlashObjects.h"

#include "core/ComponentRegistry.h"
#include "core/Platform.h"

namespace moss::flash {

namespace {

// Each factory leaves out untouched when it is null and reports XRT_ENOMEMORY when the create call
// gives null.
XRTResult makePlayer(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = createPlayer(ctx.platform, ctx.caller);
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

// Widget and frame model take nothing from the context.
XRTResult makeWidget(const ComponentContext &, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = createFlashWidget();
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

XRTResult makeFrameModel(const ComponentContext &, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = createFrameModel();
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

} // namespace

// Registers each factory under its class id and name.
MOSS_REGISTER_COMPONENT(XRTCLSID_FLASHPLAYER, "flashplayer", makePlayer);
MOSS_REGISTER_COMPONENT(XRTCLSID_FLASHWIDGET, "flashwidget", makeWidget);
MOSS_REGISTER_COMPONENT(XRTCLSID_FLASHFRAMEMODEL, "flashframemodel", makeFrameModel);

} // namespace moss::flash
