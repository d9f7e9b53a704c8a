// msgfoldertests' class factory and its test module object: setup, teardown and reference counting.
#include "MsgFolderTest.h"

#include <mod/IMod.h>
#include <mod/ModImports.h>
#include <mod/ModString.h>
#include <rdx/RdxTestModule.h>

namespace {

typedef RdxTestModuleCounting<MsgFolderTest, XRT_ECLASSNOTSUPPORT> Counting;

// Removes whatever the suite left in the store while the store is still held, then frees the test
// data and scratch block and drops every interface. Each step checks its own field, so this also
// unwinds a module that `setup` only partly built, which is why `setup` calls it on failure.
XRTResult teardown(IRdxTestModule *p)
{
    MsgFolderTest *t = (MsgFolderTest *)p;
    // `MsgFolderTest_RemoveAll` needs both `store` and `webutil`, so it must run before either is
    // released below.
    if (t->store) {
        XRTResult err = MsgFolderTest_RemoveAll(t);
        if (err) MsgFolder_Trace(__LINE__, "MsgStoreFolderTest_Delete Failed with Err : %d ", (int)err);
    }
    MsgFolderTest_FreeTestData(t);
    if (t->scratch) MOD_FREE(t->env, t->scratch);
    XRT_RELEASEIF(t->webutil);
    XRT_RELEASEIF(t->store);
    XRT_RELEASEIF(t->records);
    for (int k = 0; k < MSGFOLDER_KINDS; ++k) {
        XRT_RELEASEIF(t->registrations[k]);
        // Each control is detached before its reference is dropped, in the same order
        // `caseOnChange` uses when it replaces one.
        if (t->signalCtls[k]) {
            ISignalCtl_Detach(t->signalCtls[k]);
            XRT_RELEASEIF(t->signalCtls[k]);
        }
    }
    XRT_RELEASEIF(t->harness);
    return XRT_SUCCESS;
}

const char *getName(IRdxTestModule *)
{
    return "msgfoldertests";
}

// Each step runs only if the ones before it succeeded, and any failure hands the module to
// `teardown`. A harness passed to an earlier call is released, so calling setup again keeps only
// the newest one.
XRTResult setup(IRdxTestModule *p, IRdxHarness *harness)
{
    MsgFolderTest *t = (MsgFolderTest *)p;
    if (!harness) return XRT_EBADPARM;
    IRdxHarness_AddRef(harness);
    XRT_RELEASEIF(t->harness);
    t->harness = harness;

    IRdxHarness_LogLine(harness, "Creating IMessageStore instance...");
    XRTResult err = HostEnvironment_CreateInstance(t->env, pim_XRTCLSID_CMessageStore, &t->store);
    if (err) {
        MsgFolder_Log(t, "pim_XRTCLSID_CMessageStore CI Failed with Err : %d", (int)err);
        MsgFolder_Trace(__LINE__, "CI Failed with Err : %d", (int)err);
    }
    if (!err) {
        IRdxHarness_LogLine(harness, "Creating IRecordStore instance... ");
        err = IMessageStore_QueryInterface(t->store, PIM_IID_RECORDSTORE, &t->records);
        if (err) MsgFolder_Trace(__LINE__, "pim_XRTIID_IRecordStore QI Failed with Err : %d ", (int)err);
    }
    if (!err) {
        err = HostEnvironment_CreateInstance(t->env, XRTCLSID_WEBUTIL, &t->webutil);
        if (err) MsgFolder_Log(t, "XRTCLSID_WEBUTIL CI Failed with Err : %d", (int)err);
    }
    if (!err) {
        // A failed clean-up or data read is only traced and setup goes on. Only registering the
        // cases or allocating the scratch block can still fail it.
        XRTResult cleanup = MsgFolderTest_RemoveAll(t);
        if (cleanup) MsgFolder_Trace(__LINE__, "MessageStore Delete All Failed with Err : %d ", (int)cleanup);
        XRTResult data = MsgFolderTest_ReadTestData(t);
        if (data) MsgFolder_Trace(__LINE__, "ReadTestData Failed with Err : %d ", (int)data);
        err = IRdxHarness_RegisterCases(harness, g_msgFolderCases);
        if (!err) err = MOD_REALLOC(t->env, MSGFOLDER_SCRATCH_SIZE, &t->scratch);
    }
    if (err) teardown(p);
    return err;
}

const IRdxTestModuleVtbl kTestModuleTable = {
    Counting::AddRef, Counting::Release, Counting::QueryInterface, getName, setup, teardown};

} // namespace

// The module starts with one reference and holds a reference on `env` until it is released. `*out`
// is zeroed first, so it is null whenever this fails.
XRTResult MsgFolderTest_New(HostEnvironment *env, void **out)
{
    if (!out) return XRT_ENOOUTPTR;
    *out = 0;
    MsgFolderTest *t = 0;
    XRTResult err = MOD_REALLOC(env, (int32_t)sizeof(MsgFolderTest), &t);
    if (err) return err;
    t->pvt = &kTestModuleTable;
    t->references = 1;
    t->env = env;
    HostEnvironment_AddRef(env);
    *out = t;
    return XRT_SUCCESS;
}

XRTResult Mod_ClassFactory(HostEnvironment *env, XRTClsId cls, IBase *, void **out)
{
    // Any other class ID is refused here, before anything is allocated.
    if (cls != XRTCLSID_MSGFOLDERTESTS) return XRT_ECLASSNOTSUPPORT;
    return MsgFolderTest_New(env, out);
}
