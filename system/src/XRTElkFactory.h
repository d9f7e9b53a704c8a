/* The class factory every ELK deliverable puts behind its module object, and the hooks it meets
 * the deliverable and the ELK framework through.
 *
 * A deliverable answers for three class IDs: its ELK test module, the kernel-mode ELK applet and
 * the user-mode ELK applet (0 when it has none). Requests for either applet ID create an ELK
 * applet on the applet base; every other class ID goes to the test module's create function,
 * which answers XRT_EFAILED for IDs that are not its own. */
#ifndef XRT_ELKFACTORY_H
#define XRT_ELKFACTORY_H

#include "XRTAppGen.h"
#include "XRTInternal.h"
#include "xrt/IApplet.h"
#include "xrt/IShell.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- supplied by each ELK deliverable ---- */
XRT_INTERNAL XRTClsId ELKMod_TestModuleClsId(void);
XRT_INTERNAL XRTClsId ELKMod_KernelAppletClsId(void);
XRT_INTERNAL XRTClsId ELKMod_UserAppletClsId(void); /* 0: the deliverable has no user-mode applet */
/* The test module's display name ("Platform"); read by the framework for the module list. */
XRT_INTERNAL const char *ELKMod_ModuleName(void);
/* Creates the test module for its own class ID; any other ID: XRT_EFAILED, out null. */
XRT_INTERNAL XRTResult ELKMod_CreateTestModule(XRTClsId cls, IShell *shell, IModule *module, void **out);

/* Optional: non-zero makes the tests menu add the registry's "elk:" modules to the module list the
 * first time it opens, so that a deliverable shipping several test modules offers them all. The
 * framework's default answers 0 (the list holds the deliverable's own test module). */
XRT_INTERNAL XRTBool ELKMod_DiscoverInTestsMenu(void);

/* Optional: when the deliverable reads its identity at run time and what it read names no test
 * module name, a text saying what is wrong with it (shown with ELK's "Load modules failed"); null
 * when there is nothing to say. The framework's default answers null. */
XRT_INTERNAL const char *ELKMod_IdentityProblem(void);

/* ---- supplied by the ELK framework ---- */
/* Size of the whole ELK applet record (applet base included), for XRTAppGen_New. */
XRT_INTERNAL int16_t ELKApp_RecordSize(void);
/* The ELK applet's event handler. */
XRT_INTERNAL XRTBool ELKApp_HandleEvent(XRTAppGen *app, uint16_t evt, uint16_t wParam, XRTDWord dwParam);
/* Records the class ID the applet was created for (the applet's own class ID). */
XRT_INTERNAL void ELKApp_SetOwnClsId(XRTAppGen *app, XRTClsId cls);

/* ---- provided here ---- */
/* The ELK class factory: (class ID, shell, module, out) -> result code. Out is cleared first;
 * a missing out answers XRT_ENOOUTPTR. A deliverable on XRTModGen gets it as
 * XRTMod_ClassFactory; one on another module variant calls it from its own create function. */
XRT_INTERNAL XRTResult ELKMod_ClassFactory(XRTClsId cls, IShell *shell, IModule *module, void **out);

#ifdef __cplusplus
}
#endif

/* Defines the four identity hooks of a deliverable from constants, in one line, with the class IDs
 * from the deliverable's own header (0 for no user-mode applet):
 *   ELKMOD_IDENTITY(XRTCLSID_ELKPLATFORMTESTS_TESTMODULE, XRTCLSID_ELKPLATFORMTESTS_KERNELAPPLET,
 *                   XRTCLSID_ELKPLATFORMTESTS_USERAPPLET, "Platform")
 * The test module's create function is the deliverable's own. */
#ifdef __cplusplus
#define ELKMOD_EXTERN_C extern "C"
#else
#define ELKMOD_EXTERN_C
#endif
#define ELKMOD_IDENTITY(testModuleClsId, kernelAppletClsId, userAppletClsId, moduleName)                               \
    ELKMOD_EXTERN_C XRTClsId ELKMod_TestModuleClsId(void)                                                              \
    {                                                                                                                  \
        return (testModuleClsId);                                                                                      \
    }                                                                                                                  \
    ELKMOD_EXTERN_C XRTClsId ELKMod_KernelAppletClsId(void)                                                            \
    {                                                                                                                  \
        return (kernelAppletClsId);                                                                                    \
    }                                                                                                                  \
    ELKMOD_EXTERN_C XRTClsId ELKMod_UserAppletClsId(void)                                                              \
    {                                                                                                                  \
        return (userAppletClsId);                                                                                      \
    }                                                                                                                  \
    ELKMOD_EXTERN_C const char *ELKMod_ModuleName(void)                                                                \
    {                                                                                                                  \
        return (moduleName);                                                                                           \
    }

#endif
