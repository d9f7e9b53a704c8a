/* The shared part of the module-object variants (see XRTModObject.h). */
#include "XRTModObject.h"

// Requests below the prefix are raised to the prefix size. The block comes from the helper table's
// malloc and is labelled with the caller's file and line; a null result reports no memory.
extern "C" XRTModObject *XRTModObject_New(size_t bytes, IShell *shell, const char *file, int line)
{
    if (bytes < sizeof(XRTModObject)) {
        bytes = sizeof(XRTModObject);
    }
    XRTModObject *mod = (XRTModObject *)g_xrtHelpers->set_alloc_origin(g_xrtHelpers->malloc(bytes), file, line);
    if (!mod) {
        return nullptr;
    }
    // The new record owns one reference and one shell reference. XRTModObject_ReleaseWith gives
    // both back.
    mod->refs = 1;
    mod->shell = shell;
    ISHELL_AddRef(shell);
    return mod;
}

extern "C" uint32_t XRTModObject_AddRef(IModule *self)
{
    XRTModObject *mod = (XRTModObject *)(void *)self;
    return (uint32_t)++mod->refs;
}

// While references remain, this only returns the new count. At zero, the hook runs with the record
// and shell intact, then the shell is released and the block freed. Nothing may touch the record
// after a 0 return.
extern "C" uint32_t XRTModObject_ReleaseWith(IModule *self, XRTModFreeHook hook)
{
    XRTModObject *mod = (XRTModObject *)(void *)self;
    if (--mod->refs != 0) {
        return (uint32_t)mod->refs;
    }
    if (hook) {
        hook(self);
    }
    XRT_RELEASEIF(mod->shell);
    XRT_FREE(mod);
    return 0;
}

extern "C" uint32_t XRTModObject_Release(IModule *self)
{
    return XRTModObject_ReleaseWith(self, nullptr);
}

// No resources to free. The table still needs an entry for callers of IMODULE_FreeResources.
extern "C" void XRTModObject_FreeResources(IModule *)
{
}

// Sets every one of the four entries, so the table needs no earlier initialisation.
extern "C" void XRTModObject_FillTable(IModuleVtbl *table, XRTModCreateFn create)
{
    table->AddRef = XRTModObject_AddRef;
    table->Release = XRTModObject_Release;
    table->CreateInstance = create;
    table->FreeResources = XRTModObject_FreeResources;
}

// Unlike XRTModGen_New, a missing shell here still clears out, because out is cleared right after
// the out check.
extern "C" XRTResult XRTModObject_Load(IShell *shell, const XRTHelpers *helpers, IModule **out, size_t bytes,
                                       size_t tableOffset, XRTModCreateFn create, const char *file, int line)
{
    // Every later step needs all three: without them the entry would crash, so it refuses.
    if (!out) {
        return XRT_EFAILED;
    }
    *out = nullptr;
    if (!helpers || !shell) {
        return XRT_EFAILED;
    }
    g_xrtHelpers = helpers;

    XRTModObject *mod = XRTModObject_New(bytes, shell, file, line);
    if (!mod) {
        return XRT_ENOMEMORY;
    }
    // The table sits inside the record, at offsetof(type, vtbl) when XRTMODOBJECT_LOAD is used, so
    // no second allocation is needed.
    IModuleVtbl *table = (IModuleVtbl *)(void *)((unsigned char *)mod + tableOffset);
    XRTModObject_FillTable(table, create);
    mod->pvt = table;
    *out = (IModule *)(void *)mod;
    return XRT_SUCCESS;
}
