/* XRTAppGen: the generic applet base.
 *
 * An applet object owns its reference count, the shell, the module that created it and a display,
 * and forwards every event to a handler the deliverable supplies. One allocation: the generic
 * fields below, the deliverable's applet data up to the requested size, then the three-entry
 * function table (rounded up to pointer alignment). */
#ifndef XRT_APPGEN_H
#define XRT_APPGEN_H

#include "XRTInternal.h"
#include "xrt/IApplet.h"
#include "xrt/IDisplay.h"
#include "xrt/IShell.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct XRTAppGen XRTAppGen;

/* (applet, event, word, double word) -> handled. */
typedef XRTBool (*XRTAppEventFn)(XRTAppGen *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
/* Last code of the deliverable that sees the applet's data; runs before anything is released. */
typedef void (*XRTAppFreeFn)(XRTAppGen *app);

struct XRTAppGen {
    const IAppletVtbl *pvt;
    XRTClsId clsId;
    int32_t refs;
    IShell *shell;     /* one reference held */
    IModule *module;   /* one reference held */
    IDisplay *display; /* XRTCLSID_DISPLAY, one reference held */
    XRTAppEventFn handleEvent;
    XRTAppFreeFn freeHook;
    /* the deliverable's applet data follows, up to the requested size */
};

/* Creates an applet. size counts the whole object; a size smaller than XRTAppGen has
 * sizeof(XRTAppGen) added. Answers false when size is negative or out missing (out untouched),
 * when shell or module is missing, the memory or the display cannot be had (out null; nothing
 * held). */
XRT_INTERNAL XRTBool XRTAppGen_New(int16_t size, XRTClsId cls, IShell *shell, IModule *module, IApplet **out,
                                   XRTAppEventFn handler, XRTAppFreeFn freeHook);

#ifdef __cplusplus
}
#endif

#endif
