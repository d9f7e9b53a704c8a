/* The Java install suite's module: identity, test list, abort, event hook and the module's signal.
 *
 * This file also fixes the deliverable's identity for the ELK framework: its class IDs (from its
 * header) and the module name. */
#include "InstallSuite.h"

#include "XRTElkFactory.h"

namespace {

// Copied into the caller's name buffer by GetTestList and given to ELKMOD_IDENTITY as the module's
// name.
const char kModuleName[] = "jams_IInstall";
// OnEvent claims an event only when its wParam equals this value and its event code equals
// kKeyEvent.
const uint16_t kSelectKey = 0xE035;
const uint16_t kKeyEvent = 0x100;

// One row of the test table; GetTestList copies each row into an ELKTestEntry and fixes repeat at
// 1.
struct CaseRow {
    const char *name;
    int32_t kind;
    ELKTestFn run;
};

/* The test list, in run order (kind 0 ends on return, kind 3 with IELKEXT_ResumeTest). */
const CaseRow kCases[] = {
    {"addref.1", 0, Case_AddRef1},
    {"release.1", 0, Case_Release1},
    {"release.2", 0, Case_Release2},
    {"queryinterface.1", 0, Case_QueryInterface1},
    {"queryinterface.2", 0, Case_QueryInterface2},
    {"queryinterface.3", 0, Case_QueryInterface3},
    {"verifyjad.1", 3, Case_VerifyJad1},
    {"verifyjad.2", 3, Case_VerifyJad2},
    {"verifyjad.3", 3, Case_VerifyJad3},
    {"verifyjad.4", 3, Case_VerifyJad4},
    {"verifyjad.5", 3, Case_VerifyJad5},
    {"verifyjad.6", 3, Case_VerifyJad6},
    {"verifyjad.7", 3, Case_VerifyJad7},
    {"verifyjad.8", 3, Case_VerifyJad8},
    {"verifyjad.88", 3, Case_VerifyJad88},
    {"verifyjad.9", 3, Case_VerifyJad9},
    {"verifyjar.1", 3, Case_VerifyJar1},
    {"verifyjar.2", 3, Case_VerifyJar2},
    {"verifyjar.4", 3, Case_VerifyJar4},
    {"verifyjar.5", 3, Case_VerifyJar5},
    {"verifyjar.6", 3, Case_VerifyJar6},
    {"verifyjar.7", 3, Case_VerifyJar7},
    {"verifyjar.8", 3, Case_VerifyJar8},
    {"verifyjar.9", 3, Case_VerifyJar9},
    {"CreateApp.1", 3, Case_CreateApp1},
    {"CreateApp.2", 3, Case_CreateApp2},
    {"QueryInterface.3_1", 3, Prop_1},
    {"QueryInterface.3_2", 0, Prop_2},
    {"QueryInterface.3_3", 0, Prop_3},
    {"QueryInterface.3_4", 3, Prop_4},
    {"QueryInterface.3_5", 3, Prop_5},
    {"QueryInterface.3_6", 3, Prop_6},
    {"QueryInterface.3_7", 0, Prop_7},
    {"QueryInterface.3_8", 0, Prop_8},
    {"QueryInterface.3_9", 3, Prop_9},
    {"QueryInterface.3_10", 0, Prop_10},
    {"QueryInterface.3_11", 0, Prop_11},
    {"QueryInterface.3_12", 3, Prop_12},
    {"QueryInterface.3_13", 3, Prop_13},
    {"QueryInterface.3_14", 0, Prop_14},
    {"QueryInterface.3_15", 0, Prop_15},
    {"QueryInterface.3_16", 0, Prop_16},
    {"QueryInterface.3_17", 3, Prop_17},
    {"QueryInterface.3_18", 3, Prop_18},
    {"QueryInterface.3_19", 0, Prop_19},
    {"QueryInterface.3_20", 0, Prop_20},
    {"QueryInterface.3_21", 0, Prop_21},
    {"QueryInterface.3_22", 3, Prop_22},
    {"QueryInterface.3_23", 0, Prop_23},
    {"QueryInterface.3_24", 0, Prop_24},
    {"QueryInterface.3_26", 0, Prop_26},
    {"QueryInterface.3_27", 0, Prop_27},
    {"QueryInterface.3_28", 0, Prop_28},
    {"QueryInterface.3_29", 3, Prop_29},
    {"QueryInterface.3_30", 3, Prop_30},
    {"QueryInterface.3_31", 3, Prop_31},
    {"QueryInterface.3_32", 3, Prop_32},
    {"QueryInterface.3_33", 0, Prop_33},
    {"QueryInterface.3_35", 3, Prop_35},
    {"QueryInterface.3_36", 3, Prop_36},
    {"QueryInterface.3_37", 3, Prop_37},
    {"QueryInterface.3_38", 0, Prop_38},
    {"QueryInterface.3_39", 0, Prop_39},
    {"QueryInterface.3_40", 3, Prop_40},
    {"QueryInterface.3_41", 3, Prop_41},
    {"QueryInterface.3_42", 3, Prop_42},
    {"QueryInterface.3_43", 0, Prop_43},
    {"QueryInterface.3_44", 3, Prop_44},
    {"QueryInterface.3_45", 3, Prop_45},
    {"QueryInterface.3_46", 0, Prop_46},
    {"QueryInterface.3_47", 3, Prop_47},
    {"QueryInterface.3_48", 3, Prop_48},
    {"QueryInterface.3_49", 3, Prop_49},
    {"QueryInterface.3_50", 0, Prop_50},
    {"GetAppProperty.1", 3, Case_GetAppProperty1},
    {"GetAppProperty.2", 3, Case_GetAppProperty2},
    {"GetPreviousApp.1", 3, Case_GetPreviousApp1},
    {"GetPreviousApp.2", 3, Case_GetPreviousApp2},
    {"GetPreviousApp.3", 0, Case_GetPreviousApp3},
    {"GetCertChain.1", 3, Case_GetCertChain1},
    {"GetCertChain.2", 3, Case_GetCertChain2},
    {"GetCertChain.3", 3, Case_GetCertChain3},
};
// The number of rows, 82 with the table as it stands; it sizes the entry array GetTestList
// allocates and becomes list->count.
const uint16_t kCaseCount = (uint16_t)(sizeof(kCases) / sizeof(kCases[0]));

// The single test of the list used when the application-control class is not supported: it logs a
// title, then an unsupported verdict with an empty message.
void ReportUnsupported(IELKExt *ext)
{
    InstallSuite *suite = SuiteOf(ext);
    TITLE(suite, "Report ELKjams_IInstall unsupported");
    IELKLOG_SetResultF(SUITE_LOG(suite), ELKLOG_UNSUPPORTED, 3, "");
}

/* The module's signal: run the recorded callback from the loop, then re-arm. */
void OnSignal(void *context)
{
    // The signal was created with the suite as its context, so the cast recovers the module
    // object.
    InstallSuite *suite = (InstallSuite *)context;
    // Only a recorded notify function is scheduled; with none, a raise of the signal just enables
    // the signal again.
    if (suite->callback.pfnNotify) {
        ISHELL_ScheduleCallback(suite->base.shell, &suite->callback);
    }
    ISignalCtl_Enable(suite->signalCtl);
}

// Allocates only the list header; count and entries are set later by UnsupportedList or
// GetTestList, and a null result is passed on by GetTestList.
ELKTestList *NewList(void)
{
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    return list;
}

// On allocation failure the list header is freed too, so the caller only has to pass on the null.
ELKTestList *UnsupportedList(ELKTestList *list)
{
    ELKTestEntry *entry = (ELKTestEntry *)XRT_MALLOC(sizeof(ELKTestEntry));
    if (!entry) {
        INSTALL_TRACE("ERROR: Cannot create test list");
        XRT_FREE(list);
        return nullptr;
    }
    entry->run = ReportUnsupported;
    entry->kind = ELK_KIND_AUTO;
    entry->repeat = 1;
    // The name is cut to ELK_NAME_MAX by strlcpy.
    H->strlcpy(entry->name, "ReportUnsupported", ELK_NAME_MAX);
    list->count = 1;
    list->entries = entry;
    return list;
}

/* Creates the module's platform objects in order; the first failure is traced and answers false
 * (what was made stays for Abort). */
XRTBool CreateObjects(InstallSuite *suite)
{
    IShell *shell = suite->base.shell;
    // Each step needs both a success code and a non-null pointer; a success with a null object is
    // traced and answered as a failure.
    if (ISHELL_CreateInstance(shell, XRTCLSID_SIGNALCBFACTORY, &suite->signalFactory) != XRT_SUCCESS ||
        !suite->signalFactory) {
        INSTALL_TRACE("ERROR: Failed to create ISignalCBFactory");
        return 0;
    }
    // The signal calls OnSignal with the suite as its context; the factory returns both the signal
    // and its control, and Abort detaches that control before releasing either.
    if (ISignalCBFactory_CreateSignal(suite->signalFactory, OnSignal, suite, &suite->signal, &suite->signalCtl) !=
            XRT_SUCCESS ||
        !suite->signal) {
        INSTALL_TRACE("ERROR: Failed to create signal");
        return 0;
    }
    if (ISHELL_CreateInstance(shell, jams_XRTCLSID_AppControl, &suite->control) != XRT_SUCCESS || !suite->control) {
        INSTALL_TRACE("ERROR: Failed to create jams_IAppControl");
        return 0;
    }
    if (ISHELL_CreateInstance(shell, XRTCLSID_JAVASETUP, &suite->javaSetup) != XRT_SUCCESS || !suite->javaSetup) {
        INSTALL_TRACE("ERROR: Failed to create IJavaSetup");
        return 0;
    }
    if (ISHELL_CreateInstance(shell, XRTCLSID_FILEMGR, &suite->fileMgr) != XRT_SUCCESS || !suite->fileMgr) {
        INSTALL_TRACE("ERROR: Failed to create IFileMgr");
        return 0;
    }
    return 1;
}

ELKTestList *GetTestList(IELKExt *ext, char *nameBuf)
{
    // A null module object gets no list, before anything is logged or allocated.
    if (!ext) {
        return nullptr;
    }
    InstallSuite *suite = SuiteOf(ext);
    IELKLOG_WriteModVersion(SUITE_LOG(suite), nullptr);
    ELKTestList *list = NewList();
    if (!list) {
        return nullptr;
    }
    // The module name is copied only when the framework gives a buffer, which must hold
    // ELK_MODNAME_MAX bytes.
    if (nameBuf) {
        H->strlcpy(nameBuf, kModuleName, ELK_MODNAME_MAX);
    }

    // The probe only tests whether the application-control class exists; it is released at once,
    // and CreateObjects makes the instance the cases keep.
    jams_IAppControl *probe = nullptr;
    const XRTResult r = ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &probe);
    // An unsupported class is not an error: the run gets the one-entry ReportUnsupported list
    // instead of the table, and no platform objects are made.
    if (r == XRT_ECLASSNOTSUPPORT) {
        return UnsupportedList(list);
    }
    if (r != XRT_SUCCESS || !probe) {
        INSTALL_TRACE("ERROR: Failed to create jams_XRTCLSID_AppControl (err=%d)", (int)r);
        XRT_FREE(list);
        return nullptr;
    }
    jams_IAppControl_Release(probe);

    // Objects made before a failing step stay in the suite until Abort releases them; only the
    // list header is freed here.
    if (!CreateObjects(suite)) {
        XRT_FREE(list);
        return nullptr;
    }
    ELKTestEntry *entries = (ELKTestEntry *)XRT_MALLOC(sizeof(ELKTestEntry) * kCaseCount);
    if (!entries) {
        XRT_FREE(list);
        return nullptr;
    }
    // The table order becomes the run order, and every entry runs once.
    for (uint16_t i = 0; i < kCaseCount; ++i) {
        entries[i].run = kCases[i].run;
        entries[i].kind = kCases[i].kind;
        entries[i].repeat = 1;
        H->strlcpy(entries[i].name, kCases[i].name, ELK_NAME_MAX);
    }
    list->count = kCaseCount;
    list->entries = entries;
    return list;
}

// Works with any interface whose function table is reached through pvt; nulling the field makes a
// second call on it do nothing, so Abort also copes with a partial CreateObjects.
template <typename T> void ReleaseHeld(T *&object)
{
    if (object) {
        object->pvt->Release(object);
        object = nullptr;
    }
}

void Abort(IELKExt *ext)
{
    InstallSuite *suite = SuiteOf(ext);
    // The pending callback is cancelled before any object a scheduled handler might use is
    // released.
    if (suite->callback.pfnCancel) {
        suite->callback.pfnCancel(&suite->callback);
    }
    // The direct driver's context is released before the suite's own objects.
    Direct_Release(&suite->ctx);
    // The control is detached while the signal is still held; the signal, its control and the
    // factory are then released in that order.
    if (suite->signalCtl) {
        ISignalCtl_Detach(suite->signalCtl);
    }
    ReleaseHeld(suite->signal);
    ReleaseHeld(suite->signalCtl);
    ReleaseHeld(suite->signalFactory);
    ReleaseHeld(suite->control);
    ReleaseHeld(suite->javaSetup);
    ReleaseHeld(suite->fileMgr);
    // Nulling the pointer matters because RunServiceCase frees caseData again at the start of the
    // next service case.
    XRT_FREE(suite->caseData);
    suite->caseData = nullptr;
}

XRTBool OnEvent(IELKExt *, uint16_t evt, uint16_t wParam, XRTDWord)
{
    return evt == kKeyEvent && wParam == kSelectKey;
}

} // namespace

void Suite_EndCase(InstallSuite *suite)
{
    // The flag, cleared by Suite_Begin, makes repeated calls from one case resume the framework
    // only once.
    if (suite->caseEnded) {
        return;
    }
    suite->caseEnded = 1;
    // The cast back to IELKExt is the inverse of SuiteOf and depends on base being the first
    // member of InstallSuite.
    IELKEXT_ResumeTest((IELKExt *)(void *)suite);
}

InstallSuite *Suite_Begin(IELKExt *ext, const char *title)
{
    InstallSuite *suite = SuiteOf(ext);
    // Clearing caseEnded here is what lets Suite_EndCase resume once for this new case.
    suite->caseEnded = 0;
    TITLE(suite, title);
    return suite;
}

void Suite_SetCallback(InstallSuite *suite, XRTCallbackFn fn, void *data)
{
    // Only the notify half of the record is set; OnSignal schedules the record on the next raise
    // of the signal, and Abort cancels it through pfnCancel.
    suite->callback.pfnNotify = fn;
    suite->callback.pNotifyData = data;
}

XRTBool Suite_StrEq(const char *a, const char *b)
{
    // An exact, case-sensitive comparison, so "TRUE" and "true" differ.
    return H->strcmp(a, b) == 0;
}

void Path_Of(char *out, const char *name, const char *ext)
{
    // The result is cut to kPathMax (64) bytes; for example name "MyIInstallMidlet" with ".jad"
    // gives "fs:/~/MyIInstallMidlet.jad", 26 characters.
    H->snprintf(out, kPathMax, "fs:/~/%s%s", name, ext);
}

// Binds the two class IDs of the header and kModuleName to this module, with zero for the
// user-mode applet.
ELKMOD_IDENTITY(XRTCLSID_ELKINSTALLTESTS_TESTMODULE, XRTCLSID_ELKINSTALLTESTS_KERNELAPPLET, 0 /* no user-mode applet */,
                kModuleName)

ELKMOD_TEST_MODULE(InstallSuite, GetTestList, Abort, OnEvent)
