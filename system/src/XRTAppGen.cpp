/* XRTAppGen: the generic applet base every older-kind applet is built on. */
#include "XRTAppGen.h"

#include "XRTLayout.h"
#include "xrt/IDisplay.h"
#include "xrt/XRTHelpers.h"

namespace {

// A plain, non-atomic increment.
uint32_t AppGen_AddRef(IApplet *self)
{
    XRTAppGen *app = (XRTAppGen *)(void *)self;
    return (uint32_t)++app->refs;
}

// At zero the free hook runs first, while the applet's data and references are intact; then the
// display and module are released.
uint32_t AppGen_Release(IApplet *self)
{
    XRTAppGen *app = (XRTAppGen *)(void *)self;
    if (--app->refs != 0) {
        return (uint32_t)app->refs;
    }
    if (app->freeHook) {
        app->freeHook(app);
    }
    XRT_RELEASEIF(app->display);
    XRT_RELEASEIF(app->module);
    // The shell goes last, after the memory: keep it aside before the applet is freed.
    IShell *shell = app->shell;
    XRT_FREE(app);
    if (shell) {
        ISHELL_Release(shell);
    }
    return 0;
}

XRTBool AppGen_HandleEvent(IApplet *self, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    XRTAppGen *app = (XRTAppGen *)(void *)self;
    if (!app->handleEvent) {
        return 0;
    }
    return app->handleEvent(app, evt, wParam, dwParam);
}

} // namespace

extern "C" XRTBool XRTAppGen_New(int16_t size, XRTClsId cls, IShell *shell, IModule *module, IApplet **out,
                                 XRTAppEventFn handler, XRTAppFreeFn freeHook)
{
    // Returns before out is written; from here on out is cleared, so every later failure leaves it
    // null.
    if (size < 0 || !out) {
        return 0;
    }
    *out = nullptr;
    if (!shell || !module) {
        return 0;
    }

    // The body covers the header and the deliverable's data; the function table sits after it at
    // the returned offset, all in one allocation.
    const size_t body = XRTLayout_BodySize(size, sizeof(XRTAppGen));
    const size_t tableOffset = XRTLayout_TableOffset(body);
    unsigned char *block = (unsigned char *)XRT_MALLOC(tableOffset + sizeof(IAppletVtbl));
    if (!block) {
        return 0;
    }
    IAppletVtbl *vtbl = (IAppletVtbl *)(void *)(block + tableOffset);
    vtbl->AddRef = AppGen_AddRef;
    vtbl->Release = AppGen_Release;
    vtbl->HandleEvent = AppGen_HandleEvent;

    XRTAppGen *app = (XRTAppGen *)(void *)block;
    app->pvt = vtbl;
    app->clsId = cls;
    app->refs = 1;
    // Shell and module are stored without taking references; they are added only once the display
    // exists, so the failure path frees the block with nothing to release.
    app->shell = shell;
    app->module = module;
    app->handleEvent = handler;
    app->freeHook = freeHook;
    app->display = nullptr;

    void *display = nullptr;
    if (ISHELL_CreateInstance(shell, XRTCLSID_DISPLAY, &display) != XRT_SUCCESS || !display) {
        // A shell that failed but still handed something out keeps no hold on us through it.
        if (display) {
            IBASE_Release(display);
        }
        XRT_FREE(app);
        return 0;
    }
    app->display = (IDisplay *)display;

    // References are taken only after every step that can fail has succeeded.
    ISHELL_AddRef(shell);
    IMODULE_AddRef(module);
    *out = (IApplet *)(void *)app;
    return 1;
}
