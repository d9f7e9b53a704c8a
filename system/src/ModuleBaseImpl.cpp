/* ModuleBaseImpl: the small module object variant with one free module word. */
#include "ModuleBaseImpl.h"

#include "XRTModObject.h"

namespace {

XRTResult ModBase_CreateInstance(IModule *self, IShell *shell, XRTClsId cls, void **out)
{
    if (!out) {
        return XRT_ENOOUTPTR;
    }
    return ModuleBaseImpl_CreateInstance(self, shell, cls, out);
}

} // namespace

extern "C" XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out)
{
    /* The record is zero-filled: the module word starts at 0. */
    return XRTMODOBJECT_LOAD(shell, helpers, out, ModuleBaseImpl, ModBase_CreateInstance);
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
