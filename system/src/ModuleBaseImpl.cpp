/* ModuleBaseImpl: the small module object variant with one free module word. */
#include "ModuleBaseImpl.h"

namespace {

uint32_t ModBase_AddRef(IModule *self)
{
    ModuleBaseImpl *mod = (ModuleBaseImpl *)(void *)self;
    return (uint32_t)++mod->refs;
}

uint32_t ModBase_Release(IModule *self)
{
    ModuleBaseImpl *mod = (ModuleBaseImpl *)(void *)self;
    if (--mod->refs != 0) {
        return (uint32_t)mod->refs;
    }
    XRT_RELEASEIF(mod->shell);
    XRT_FREE(mod);
    return 0;
}

XRTResult ModBase_CreateInstance(IModule *self, IShell *shell, XRTClsId cls, void **out)
{
    if (!out) {
        return XRT_ENOOUTPTR;
    }
    return ModuleBaseImpl_CreateInstance(self, shell, cls, out);
}

void ModBase_FreeResources(IModule *) {}

} // namespace

extern "C" XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out)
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

    ModuleBaseImpl *mod = (ModuleBaseImpl *)XRT_MALLOC(sizeof(ModuleBaseImpl));
    if (!mod) {
        return XRT_ENOMEMORY;
    }
    mod->vtbl.AddRef = ModBase_AddRef;
    mod->vtbl.Release = ModBase_Release;
    mod->vtbl.CreateInstance = ModBase_CreateInstance;
    mod->vtbl.FreeResources = ModBase_FreeResources;
    mod->pvt = &mod->vtbl;
    mod->refs = 1;
    mod->shell = shell;
    mod->moduleWord = 0;
    ISHELL_AddRef(shell);
    *out = (IModule *)(void *)mod;
    return XRT_SUCCESS;
}

extern "C" uint32_t ModuleBaseImpl_GetModuleWord(IModule *module)
{
    return module ? ((ModuleBaseImpl *)(void *)module)->moduleWord : 0;
}

extern "C" void ModuleBaseImpl_SetModuleWord(IModule *module, uint32_t value)
{
    if (module) {
        ((ModuleBaseImpl *)(void *)module)->moduleWord = value;
    }
}
