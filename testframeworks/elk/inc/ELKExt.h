/* ELKExt: what an ELK test module builds itself with.
 *
 * A test module's create function calls ELKExt_New with the size of its own record (generic fields
 * of ELKExtObject first, or only its own fields: a smaller size has the generic fields added), its
 * list function, its abort function and an optional event hook. Its list function allocates an
 * ELKTestList with XRT_MALLOC, appends its cases with ELKExt_AddTest, copies its display name into
 * the name buffer and returns the list; ELK owns the list from then on.
 *
 * The deliverable supplies the identity hooks of system/src/XRTElkFactory.h (class IDs, module
 * name, test-module create function); the framework registers that module as its own.
 */
#ifndef ELK_ELKEXT_H
#define ELK_ELKEXT_H

#include "elk/IELKExt.h"
#include "elk/IELKLog.h"
#include "xrt/XRTHelpers.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The test module's list function: (object, 32-character name buffer) -> new list or null. */
typedef ELKTestList *(*ELKGetTestListFn)(IELKExt *self, char *nameBuf);
/* The test module's abort function: stop the running case, free what it holds. */
typedef void (*ELKAbortFn)(IELKExt *self);

/* Builds a test-module object; false with *out null on any failure (out missing: out untouched).
 * Holds one reference to shell and module (module may be null); creates the module's ELKLog and
 * a display. */
XRTBool ELKExt_New(int16_t size, XRTClsId cls, IShell *shell, IModule *module, IELKExt **out,
                   ELKGetTestListFn getTestList, ELKAbortFn abort, ELKEventHookFn hook);

/* The test-module create function of a deliverable whose test module is one record built by
 * ELKExt_New: answers its own class ID (the deliverable's identity) with a new object, anything
 * else with XRT_EFAILED and a null object; a missing out answers XRT_EFAILED. */
XRTResult ELKExt_CreateTestModule(XRTClsId cls, int16_t size, IShell *shell, IModule *module, void **out,
                                  ELKGetTestListFn getTestList, ELKAbortFn abort, ELKEventHookFn hook);

/* Appends a case (repeat count 1, no-title and no-header 0). Returns the list, or null when the
 * list is null, the kind is outside 0..13 or memory ran out (the list is then unchanged). */
ELKTestList *ELKExt_AddTest(ELKTestList *list, ELKTestFn run, ELKTestFn resume, int32_t kind, const char *name,
                            uint8_t holdVerdict, int32_t userValue);

/* Frees a test list and its entries (null is fine). */
void ELKExt_FreeTestList(ELKTestList *list);

/* The test module's log and shell, for the cases. */
#define ELKEXT_LOG(p)   (ELKEXT_OBJ(p)->log)
#define ELKEXT_SHELL(p) (ELKEXT_OBJ(p)->shell)

#ifdef __cplusplus
}
#endif

/* Defines the deliverable's ELKMod_CreateTestModule in one line:
 *   ELKMOD_TEST_MODULE(PlatformSuite, GetTestList, Abort, nullptr) */
#ifdef __cplusplus
#define ELKMOD_TEST_MODULE(SuiteRecord, getTestList, abortFn, hookFn)                                                  \
    extern "C" XRTResult ELKMod_CreateTestModule(XRTClsId cls, IShell *shell, IModule *module, void **out)             \
    {                                                                                                                  \
        return ELKExt_CreateTestModule(cls, (int16_t)sizeof(SuiteRecord), shell, module, out, (getTestList),           \
                                       (abortFn), (hookFn));                                                           \
    }
#else
#define ELKMOD_TEST_MODULE(SuiteRecord, getTestList, abortFn, hookFn)                                                  \
    XRTResult ELKMod_CreateTestModule(XRTClsId cls, IShell *shell, IModule *module, void **out)                        \
    {                                                                                                                  \
        return ELKExt_CreateTestModule(cls, (int16_t)sizeof(SuiteRecord), shell, module, out, (getTestList),           \
                                       (abortFn), (hookFn));                                                           \
    }
#endif

#endif
