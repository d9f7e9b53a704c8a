/* The identity of the framework tests' deliverable: its class IDs and module name, and a test
 * module that is a scripted one. */
#include "ElkFakePlatform.h"

using namespace elk_testing;

extern "C" {

XRTClsId ELKMod_TestModuleClsId(void)
{
    return kOwnModule;
}

XRTClsId ELKMod_KernelAppletClsId(void)
{
    return kKernelApplet;
}

XRTClsId ELKMod_UserAppletClsId(void)
{
    return FakePlatform::current().userApplet;
}

const char *ELKMod_ModuleName(void)
{
    return kOwnModuleName;
}

XRTResult ELKMod_CreateTestModule(XRTClsId cls, IShell *shell, IModule *module, void **out)
{
    if (!out) {
        return XRT_EFAILED;
    }
    *out = nullptr;
    if (cls != kOwnModule) {
        return XRT_EFAILED;
    }
    return CreateScriptedModule(cls, shell, module, out);
}

} // extern "C"
