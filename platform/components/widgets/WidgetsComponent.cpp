// The widget toolkit's classes: the root container and the canvas.
#include "Canvas.h"
#include "RootContainer.h"

#include "core/ComponentRegistry.h"
#include "core/Platform.h"

namespace moss::widgets {

namespace {

// A null out is XRT_EBADPARM; a null object from create is reported as XRT_ENOMEMORY.
XRTResult makeRootContainer(const ComponentContext &, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = RootContainer::create();
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

// Each canvas is created over the platform's screen; the same null handling applies.
XRTResult makeCanvas(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = Canvas::create(ctx.platform.screen());
    return *out ? XRT_SUCCESS : XRT_ENOMEMORY;
}

} // namespace

// Both classes are registered by class id and by short name.
MOSS_REGISTER_COMPONENT(XRTCLSID_ROOTCONTAINER, "rootcontainer", makeRootContainer);
MOSS_REGISTER_COMPONENT(XRTCLSID_CANVAS, "canvas", makeCanvas);

} // namespace moss::widgets
