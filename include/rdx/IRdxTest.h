/* Component-test modules and the harness that runs them.
 *
 * A component-test module is a newer-kind class answering XRTIID_RdxTestModule. The harness creates
 * it, calls Setup with itself (the module registers its case table there), runs the cases one after
 * the other and calls Teardown. Each case ends by calling the harness's EndCase, either before it
 * returns or later from a callback (a timer, a signal); the harness runs the device until then.
 */
#ifndef RDX_IRDXTEST_H
#define RDX_IRDXTEST_H

#include "../xrt/XRTBase.h"

#define XRTIID_RdxTestModule 0x010302F7u /* the test module object */
#define XRTIID_RdxHarness    0x010302F8u /* the harness handed to Setup */
#define XRTCLSID_RDXHARNESS  0x010302F8u /* the platform's harness component */

typedef struct IRdxHarness IRdxHarness;
typedef struct IRdxTestModule IRdxTestModule;

/* A case: runs against the module object that registered it. */
typedef void (*RdxCaseFn)(IRdxTestModule *module);

/* One entry of a case table; the table ends with an entry whose name is null. */
typedef struct RdxCase {
    const char *name;
    RdxCaseFn run;
} RdxCase;

typedef struct IRdxHarnessVtbl {
    XRT_BASE_OPS(IRdxHarness);
    /* Takes the case table (not copied: it must outlive the run). 14 for a null table. */
    XRTResult (*RegisterCases)(IRdxHarness *self, const RdxCase *cases);
    /* One log line of the running case (or of setup). */
    XRTResult (*LogLine)(IRdxHarness *self, const char *text);
    /* One log line made printf-style (d i u x X c s lld %, width and precision). */
    XRTResult (*LogFormat)(IRdxHarness *self, const char *format, ...);
    /* Ends the running case: failed 0 passed, anything else failed. 1 when no case is running. */
    XRTResult (*EndCase)(IRdxHarness *self, int32_t failed);
} IRdxHarnessVtbl;
struct IRdxHarness {
    const IRdxHarnessVtbl *pvt;
};

typedef struct IRdxTestModuleVtbl {
    XRT_BASE_OPS(IRdxTestModule);
    const char *(*GetName)(IRdxTestModule *self);
    XRTResult (*Setup)(IRdxTestModule *self, IRdxHarness *harness);
    XRTResult (*Teardown)(IRdxTestModule *self);
} IRdxTestModuleVtbl;
struct IRdxTestModule {
    const IRdxTestModuleVtbl *pvt;
};

#define IRdxHarness_AddRef(p)           ((p)->pvt->AddRef(p))
#define IRdxHarness_Release(p)          ((p)->pvt->Release(p))
#define IRdxHarness_RegisterCases(p, t) ((p)->pvt->RegisterCases((p), (t)))
#define IRdxHarness_LogLine(p, s)       ((p)->pvt->LogLine((p), (s)))
#define IRdxHarness_LogFormat(p, ...)   ((p)->pvt->LogFormat((p), __VA_ARGS__))
#define IRdxHarness_EndCase(p, f)       ((p)->pvt->EndCase((p), (f)))

#define IRdxTestModule_AddRef(p)                   ((p)->pvt->AddRef(p))
#define IRdxTestModule_Release(p)                  ((p)->pvt->Release(p))
#define IRdxTestModule_QueryInterface(p, iid, out) ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define IRdxTestModule_GetName(p)                  ((p)->pvt->GetName(p))
#define IRdxTestModule_Setup(p, h)                 ((p)->pvt->Setup((p), (h)))
#define IRdxTestModule_Teardown(p)                 ((p)->pvt->Teardown(p))

#endif
