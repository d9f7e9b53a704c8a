/* xmodimpl: the smallest module object variant (the unit-test module deliverable).
 *
 * Function-table pointer, count and the shell (AddRef'ed), with the four-entry function table
 * inside the same allocation. CreateInstance is the deliverable's own xmodimpl_CreateInstance. */
#ifndef XRT_XMODIMPL_H
#define XRT_XMODIMPL_H

#include "XRTInternal.h"
#include "xrt/IApplet.h"
#include "xrt/IShell.h"
#include "xrt/XRTHelpers.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct xmodimpl {
    const IModuleVtbl *pvt;
    int32_t refs;
    IShell *shell;
    IModuleVtbl vtbl;
} xmodimpl;

/* The module entry (exported). Out is cleared first; a missing out, shell or helper table
 * answers XRT_EFAILED; no memory: XRT_ENOMEMORY. */
XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out);

/* Supplied by the deliverable: (module, shell, class ID, out) -> result code. */
XRT_INTERNAL XRTResult xmodimpl_CreateInstance(IModule *module, IShell *shell, XRTClsId cls, void **out);

#ifdef __cplusplus
}
#endif

#endif
