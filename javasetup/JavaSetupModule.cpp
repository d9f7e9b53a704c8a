/* The module's class factory: the installer and the batch installer, nothing else. */
#include "JavaSetupInternal.h"
#include "XRTModGen.h"

extern "C" XRTResult XRTMod_ClassFactory(XRTClsId cls, IShell *shell, IModule *, void **out)
{
    if (!out) return XRT_EFAILED;
    *out = 0;
    switch (cls) {
    case XRTCLSID_JAVASETUP:
        return JavaSetup_New(shell, (IJavaSetup **)out);
    case XRTCLSID_MULTIPLEJAVAINSTALL:
        return MultipleJavaInstall_New(shell, (IMultipleJavaInstall **)out);
    default:
        return XRT_EFAILED;
    }
}
