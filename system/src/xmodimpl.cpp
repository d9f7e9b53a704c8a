/* xmodimpl: the smallest module object variant. */
#include "xmodimpl.h"

namespace {

uint32_t XMod_AddRef(IModule *self)
{
    xmodimpl *mod = (xmodimpl *)(void *)self;
    return (uint32_t)++mod->refs;
}

uint32_t XMod_Release(IModule *self)
{
    xmodimpl *mod = (xmodimpl *)(void *)self;
    if (--mod->refs != 0) {
        return (uint32_t)mod->refs;
    }
    XRT_RELEASEIF(mod->shell);
    XRT_FREE(mod);
    return 0;
}

XRTResult XMod_CreateInstance(IModule *self, IShell *shell, XRTClsId cls, void **out)
{
    if (!out) {
        return XRT_ENOOUTPTR;
    }
    return xmodimpl_CreateInstance(self, shell, cls, out);
}

void XMod_FreeResources(IModule *) {}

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

    xmodimpl *mod = (xmodimpl *)XRT_MALLOC(sizeof(xmodimpl));
    if (!mod) {
        return XRT_ENOMEMORY;
    }
    mod->vtbl.AddRef = XMod_AddRef;
    mod->vtbl.Release = XMod_Release;
    mod->vtbl.CreateInstance = XMod_CreateInstance;
    mod->vtbl.FreeResources = XMod_FreeResources;
    mod->pvt = &mod->vtbl;
    mod->refs = 1;
    mod->shell = shell;
    ISHELL_AddRef(shell);
    *out = (IModule *)(void *)mod;
    return XRT_SUCCESS;
}
