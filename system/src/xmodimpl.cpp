/* xmodimpl: the smallest module object variant. */
#include "xmodimpl.h"

#include "XRTModObject.h"

namespace {

// Rejects a null out pointer before delegating, so xmodimpl_CreateInstance never receives one;
// every other argument passes through unchanged.
XRTResult XMod_CreateInstance(IModule *self, IShell *shell, XRTClsId cls, void **out)
{
    if (!out) {
        return XRT_ENOOUTPTR;
    }
    return xmodimpl_CreateInstance(self, shell, cls, out);
}

} // namespace

extern "C" XRT_EXPORT XRTResult XRTMod_Load(IShell *shell, const XRTHelpers *helpers, IModule **out)
{
    return XRTMODOBJECT_LOAD(shell, helpers, out, xmodimpl, XMod_CreateInstance);
}
