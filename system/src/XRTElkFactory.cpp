/* The ELK class factory: the two ELK applet IDs make ELK applets, every other ID goes to the
 * deliverable's test module. */
#include "XRTElkFactory.h"

#include "XRTModGen.h"

extern "C" XRTResult ELKMod_ClassFactory(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    if (!out) {
        return XRT_ENOOUTPTR;
    }
    *out = nullptr;
    // A deliverable without a user-mode applet reports 0, so a request for class 0 makes an applet.
    if (cls != ELKMod_KernelAppletClsId() && cls != ELKMod_UserAppletClsId()) {
        return ELKMod_CreateTestModule(cls, shell, module, out);
    }
    IApplet *applet = nullptr;
    if (!XRTAppGen_New(ELKApp_RecordSize(), cls, shell, module, &applet, ELKApp_HandleEvent, nullptr)) {
        return XRT_EFAILED;
    }
    ELKApp_SetOwnClsId((XRTAppGen *)(void *)applet, cls);
    *out = applet;
    return XRT_SUCCESS;
}

/* For the ELK deliverables built on XRTModGen: their module object's class factory. */
extern "C" XRTResult XRTMod_ClassFactory(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    return ELKMod_ClassFactory(cls, shell, module, out);
}
