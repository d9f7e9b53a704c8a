/* The identity of the framework tests' deliverable: its class IDs and module name; its test modules
 * are the scripted ones. */
#include "ElkScriptedModule.h"
#include "XRTElkFactory.h"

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
    return Scripts().userApplet;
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
    /* Every module the book scripts is one of this deliverable's test modules. */
    return CreateScriptedModule(cls, shell, module, out);
}

} // extern "C"
