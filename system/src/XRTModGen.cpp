/* XRTModGen: the generic module object and the module entry of older-kind deliverables. */
#include "XRTModGen.h"

#include "XRTLayout.h"

namespace {

uint32_t ModGen_AddRef(IModule *self)
{
    XRTModGen *mod = (XRTModGen *)(void *)self;
    return (uint32_t)++mod->refs;
}

uint32_t ModGen_Release(IModule *self)
{
    XRTModGen *mod = (XRTModGen *)(void *)self;
    if (--mod->refs != 0) {
        return (uint32_t)mod->refs;
    }
    if (mod->freeHook) {
        mod->freeHook(self);
    }
    XRT_RELEASEIF(mod->shell);
    XRT_FREE(mod);
    return 0;
}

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

void ModGen_FreeResources(IModule *) {}

} // namespace

extern "C" XRTResult XRTModGen_New(int16_t size, IShell *shell, const XRTHelpers *helpers, IModule **out,
                                   XRTModCreateHook createHook, XRTModFreeHook freeHook)
{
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
    g_xrtHelpers = helpers;

    const size_t body = XRTLayout_BodySize(size, sizeof(XRTModGen));
    const size_t tableOffset = XRTLayout_TableOffset(body);
    unsigned char *block = (unsigned char *)XRT_MALLOC(tableOffset + sizeof(IModuleVtbl));
    if (!block) {
        return XRT_ENOMEMORY;
    }
    IModuleVtbl *vtbl = (IModuleVtbl *)(void *)(block + tableOffset);
    vtbl->AddRef = ModGen_AddRef;
    vtbl->Release = ModGen_Release;
    vtbl->CreateInstance = ModGen_CreateInstance;
    vtbl->FreeResources = ModGen_FreeResources;

    XRTModGen *mod = (XRTModGen *)(void *)block;
    mod->pvt = vtbl;
    mod->createHook = createHook;
    mod->freeHook = freeHook;
    mod->refs = 1;
    mod->shell = shell;
    ISHELL_AddRef(shell);
    *out = (IModule *)(void *)mod;
    return XRT_SUCCESS;
}

extern "C" XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out)
{
    return XRTModGen_New((int16_t)sizeof(XRTModGen), shell, helpers, out, nullptr, nullptr);
}
