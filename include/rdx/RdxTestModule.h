/* The reference counting every test module of the component-test harness shares.
 *
 * A module's object starts with its table, `volatile int32_t references` (1 when made) and the
 * HostEnvironment it holds a reference to:
 *
 *   typedef struct MyTest { const IRdxTestModuleVtbl *pvt; volatile int32_t references;
 *                           HostEnvironment *env; ... } MyTest;
 *   typedef RdxTestModuleCounting<MyTest, XRT_ECLASSNOTSUPPORT> Counting;
 *   const IRdxTestModuleVtbl kTable = {Counting::AddRef, Counting::Release, Counting::QueryInterface,
 *                                      getName, setup, teardown};
 *
 * The last Release tears the module down (through its table's Teardown), frees the object and lets
 * the environment go. QueryInterface answers the base and the test-module interface and refuses
 * any other ID with `Refusal`. Counting is atomic: the harness may release from another thread. */
#ifndef RDX_TEST_MODULE_H
#define RDX_TEST_MODULE_H

#include "IRdxTest.h"

#include <mod/HostEnvironment.h>
#include <mod/ModImports.h>

template <class Module, XRTResult Refusal> struct RdxTestModuleCounting {
    static uint32_t AddRef(IRdxTestModule *p)
    {
        return (uint32_t)atomic_Add(&((Module *)p)->references, 1);
    }
    static uint32_t Release(IRdxTestModule *p)
    {
        Module *t = (Module *)p;
        int32_t n = atomic_Add(&t->references, -1);
        if (n) return (uint32_t)n;
        IRdxTestModule_Teardown(p);
        HostEnvironment *env = t->env;
        MOD_FREE(env, t);
        HostEnvironment_Release(env);
        return 0;
    }
    static XRTResult QueryInterface(IRdxTestModule *p, XRTIid iid, void **out)
    {
        if (!out) return XRT_ENOOUTPTR;
        if (iid != XRTIID_BASE && iid != XRTIID_RdxTestModule) {
            *out = 0;
            return Refusal;
        }
        AddRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
};

#endif
