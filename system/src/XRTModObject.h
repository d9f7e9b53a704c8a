/* What the three module-object variants (XRTModGen, ModuleBaseImpl, xmodimpl) share: a record that
 * starts with the function-table pointer, the count and the shell (one reference held), and the
 * operations on that prefix. Each variant keeps its own entry, record and create function. */
#ifndef XRT_MODOBJECT_H
#define XRT_MODOBJECT_H

#include "XRTInternal.h"
#include "xrt/IApplet.h"
#include "xrt/IShell.h"
#include "xrt/XRTHelpers.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The prefix every variant's record starts with. */
typedef struct XRTModObject {
    const IModuleVtbl *pvt;
    int32_t refs;
    IShell *shell;
} XRTModObject;

/* Called once, when the last reference goes, before the shell is released. */
typedef void (*XRTModFreeHook)(IModule *module);
/* A variant's CreateInstance (the table entry); out is known to be there. */
typedef XRTResult (*XRTModCreateFn)(IModule *module, IShell *shell, XRTClsId cls, void **out);

/* A zero-filled record of `bytes` (at least the prefix) with count 1 and the shell held; the
 * caller sets pvt. Null when there is no memory. The block is labelled with the caller's source
 * and line (XRTMODOBJECT_NEW passes them), so a leak names the variant that made it. */
XRT_INTERNAL XRTModObject *XRTModObject_New(size_t bytes, IShell *shell, const char *file, int line);
#define XRTMODOBJECT_NEW(bytes, shell) XRTModObject_New((bytes), (shell), __FILE_NAME__, __LINE__)
/* The entry of a variant whose table lives inside its record, `tableOffset` bytes in: a missing
 * out answers XRT_EFAILED; out is cleared; a missing shell or helper table answers XRT_EFAILED;
 * the helper table is kept in g_xrtHelpers; no memory: XRT_ENOMEMORY. `file` and `line` label the
 * record (XRTMODOBJECT_LOAD passes the caller's). */
XRT_INTERNAL XRTResult XRTModObject_Load(IShell *shell, const XRTHelpers *helpers, IModule **out, size_t bytes,
                                         size_t tableOffset, XRTModCreateFn create, const char *file, int line);
#define XRTMODOBJECT_LOAD(shell, helpers, out, type, create)                                                           \
    XRTModObject_Load((shell), (helpers), (out), sizeof(type), offsetof(type, vtbl), (create), __FILE_NAME__, __LINE__)

/* Fills a table with the shared AddRef, Release (no free hook) and FreeResources, and `create`. */
XRT_INTERNAL void XRTModObject_FillTable(IModuleVtbl *table, XRTModCreateFn create);

XRT_INTERNAL uint32_t XRTModObject_AddRef(IModule *self);
XRT_INTERNAL uint32_t XRTModObject_Release(IModule *self);
/* Release with a hook run once at the last reference (may be null). */
XRT_INTERNAL uint32_t XRTModObject_ReleaseWith(IModule *self, XRTModFreeHook hook);
XRT_INTERNAL void XRTModObject_FreeResources(IModule *self);

#ifdef __cplusplus
}
#endif

#endif
