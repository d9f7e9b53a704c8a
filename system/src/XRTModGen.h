/* XRTModGen: the generic module object of an older-kind deliverable.
 *
 * The platform calls XRTMod_Load once after loading the module and from then on asks the module
 * object for instances by class ID. The object is one allocation: the generic fields below, the
 * deliverable's own fields up to the requested size, and the four-entry function table right
 * behind them (rounded up to pointer alignment). */
#ifndef XRT_MODGEN_H
#define XRT_MODGEN_H

#include "XRTInternal.h"
#include "XRTModObject.h"
#include "xrt/IApplet.h"
#include "xrt/IShell.h"
#include "xrt/XRTHelpers.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (class ID, shell, module, out object) -> result code. */
typedef XRTResult (*XRTModCreateHook)(XRTClsId cls, IShell *shell, IModule *module, void **out);
/* XRTModFreeHook (called once at the last reference, before the shell is released): XRTModObject.h. */

typedef struct XRTModGen {
    const IModuleVtbl *pvt; /* the XRTModObject prefix: table, count, shell (one reference held) */
    int32_t refs;
    IShell *shell;
    XRTModCreateHook createHook;
    XRTModFreeHook freeHook;
    /* the deliverable's own fields follow, up to the requested size */
} XRTModGen;

/* Generic constructor. size counts the whole object; a size smaller than XRTModGen has
 * sizeof(XRTModGen) added, so a caller may name only its own fields.
 *   out or shell missing: XRT_EFAILED (out untouched); size negative: XRT_EBADPARM (out untouched);
 *   helpers missing: XRT_EFAILED (out null); no memory: XRT_ENOMEMORY (out null).
 * Stores helpers in g_xrtHelpers. Without a create hook, CreateInstance goes to
 * XRTMod_ClassFactory. */
XRT_INTERNAL XRTResult XRTModGen_New(int16_t size, IShell *shell, const XRTHelpers *helpers, IModule **out,
                                     XRTModCreateHook createHook, XRTModFreeHook freeHook);

/* The module entry, exported: XRTModGen_New with sizeof(XRTModGen) and no hooks. */
XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out);

/* Supplied by the deliverable (the ELK deliverables get it from XRTElkFactory): answers the
 * create requests of a module built without a create hook. Same arguments as the hook. */
XRT_INTERNAL XRTResult XRTMod_ClassFactory(XRTClsId cls, IShell *shell, IModule *module, void **out);

#ifdef __cplusplus
}
#endif

#endif
