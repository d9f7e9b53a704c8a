/* XRTModGen: the generic module object and the module entry of older-kind deliverables. */
#include "XRTModGen.h"

#include "XRTLayout.h"
#include "XRTModObject.h"

namespace {

// Routes the last release through the shared release with this module's free hook, which runs
// before the shell reference is dropped.
uint32_t ModGen_Release(IModule *self)
{
    return XRTModObject_ReleaseWith(self, ((XRTModGen *)(void *)self)->freeHook);
}

// A null out is refused before any hook runs. A create hook, when set, wins over
// XRTMod_ClassFactory, and either one's result is passed back unchanged.
XRTResult ModGen_CreateInstance(IModule *self, IShell *shell, XRTClsId cls, void **out)
{
    if (!out) {
        return XRT_ENOOUTPTR;
    }
    XRTModGen *mod = (XRTModGen *)(void *)self;
    if (mod->createHook) {
        return mod->createHook(cls, shell, self, out);
    }
    return XRTMod_ClassFactory(cls, shell, self, out);
}

} // namespace

extern "C" XRTResult XRTModGen_New(int16_t size, IShell *shell, const XRTHelpers *helpers, IModule **out,
                                   XRTModCreateHook createHook, XRTModFreeHook freeHook)
{
    // These first checks leave out as it was. Out is cleared only after them, so a missing helper
    // table or a failed allocation reports null.
    if (!out || !shell) {
        return XRT_EFAILED;
    }
    if (size < 0) {
        return XRT_EBADPARM;
    }
    *out = nullptr;
    if (!helpers) {
        return XRT_EFAILED;
    }
    // This must be stored before allocating, because XRTModObject_New allocates through
    // g_xrtHelpers.
    g_xrtHelpers = helpers;

    // With 8-byte pointers, a body of generic+3 puts the table at the next multiple of 8, and the
    // block is that offset plus one IModuleVtbl.
    const size_t body = XRTLayout_BodySize(size, sizeof(XRTModGen));
    const size_t tableOffset = XRTLayout_TableOffset(body);
    unsigned char *block = (unsigned char *)(void *)XRTMODOBJECT_NEW(tableOffset + sizeof(IModuleVtbl), shell);
    if (!block) {
        return XRT_ENOMEMORY;
    }
    IModuleVtbl *vtbl = (IModuleVtbl *)(void *)(block + tableOffset);
    XRTModObject_FillTable(vtbl, ModGen_CreateInstance);
    // Overrides the shared Release that FillTable installs, so the last release runs this module's
    // free hook.
    vtbl->Release = ModGen_Release;

    XRTModGen *mod = (XRTModGen *)(void *)block;
    mod->pvt = vtbl;
    mod->createHook = createHook;
    mod->freeHook = freeHook;
    *out = (IModule *)(void *)mod;
    return XRT_SUCCESS;
}

extern "C" XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out)
{
    // The size is exactly the generic fields, so it is used as given with no padding added.
    return XRTModGen_New((int16_t)sizeof(XRTModGen), shell, helpers, out, nullptr, nullptr);
}
