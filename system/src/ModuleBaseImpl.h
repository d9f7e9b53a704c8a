/* ModuleBaseImpl: the small module object variant (the Lua adapter deliverable).
 *
 * Function-table pointer, count, the shell (AddRef'ed) and one free 32-bit module word, with the
 * four-entry function table inside the same allocation. CreateInstance is the deliverable's own
 * ModuleBaseImpl_CreateInstance; there is no free hook. */
#ifndef XRT_MODULEBASEIMPL_H
#define XRT_MODULEBASEIMPL_H

#include "XRTInternal.h"
#include "xrt/IApplet.h"
#include "xrt/IShell.h"
#include "xrt/XRTHelpers.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ModuleBaseImpl {
    const IModuleVtbl *pvt;
    int32_t refs;
    IShell *shell;
    uint32_t moduleWord;
    IModuleVtbl vtbl;
} ModuleBaseImpl;

/* The module entry (exported). Out is cleared first; a missing out, shell or helper table
 * answers XRT_EFAILED; no memory: XRT_ENOMEMORY. */
XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out);

XRT_INTERNAL uint32_t ModuleBaseImpl_GetModuleWord(IModule *module);
XRT_INTERNAL void ModuleBaseImpl_SetModuleWord(IModule *module, uint32_t value);

/* Supplied by the deliverable: (module, shell, class ID, out) -> result code. */
XRT_INTERNAL XRTResult ModuleBaseImpl_CreateInstance(IModule *module, IShell *shell, XRTClsId cls, void **out);

#ifdef __cplusplus
}
#endif

#endif
