/* The Java application-session suite's module: identity, test list, event hook, the module's
 * signal, and the launch machinery every case uses (preparation, launch, verification start, end of
 * case, timeouts). */
#include "SessionSuite.h"

#include "XRTElkFactory.h"

namespace {

// Module name that GetTestList copies into the caller's buffer, truncated to ELK_MODNAME_MAX, and
// that ELKMOD_IDENTITY names at the end of the file.
const char kModuleName[] = "jams_IAppSession";
// OnEvent claims a key event only when its wParam equals this code; every other key is left
// unhandled.
const uint16_t kSelectKey = 0xE035;
const uint16_t kKeyEvent = 0x100;
// Events from 0x7100 through 0x7132 go to onRec1 or onRec2, depending on which delegate record
// carries the same event code.
const uint16_t kFirstCaseEvent = 0x7100;
const uint16_t kLastCaseEvent = 0x7132;
// Events 0x7133 through 0x7135 index wordHandlers by their offset from this value; for example,
// 0x7134 selects wordHandlers[1].
const uint16_t kFirstWordEvent = 0x7133;
const uint16_t kLastWordEvent = 0x7135;

// clang-format off
#define PROPERTY_CASE(n)                                                                                  \
    void Prop##n(IELKExt *ext) { Session_RunPropertyCase(ext, n); }
// Each expansion defines PropN, which forwards the fixed number N to Session_RunPropertyCase so
// that all 32 property cases fit the ELKTestFn signature the table needs.
PROPERTY_CASE(1) PROPERTY_CASE(2) PROPERTY_CASE(3) PROPERTY_CASE(4) PROPERTY_CASE(5) PROPERTY_CASE(6)
PROPERTY_CASE(7) PROPERTY_CASE(8) PROPERTY_CASE(9) PROPERTY_CASE(10) PROPERTY_CASE(11) PROPERTY_CASE(12)
PROPERTY_CASE(13) PROPERTY_CASE(14) PROPERTY_CASE(15) PROPERTY_CASE(16) PROPERTY_CASE(17) PROPERTY_CASE(18)
PROPERTY_CASE(19) PROPERTY_CASE(20) PROPERTY_CASE(21) PROPERTY_CASE(22) PROPERTY_CASE(23) PROPERTY_CASE(24)
PROPERTY_CASE(25) PROPERTY_CASE(26) PROPERTY_CASE(27) PROPERTY_CASE(28) PROPERTY_CASE(29) PROPERTY_CASE(30)
PROPERTY_CASE(31) PROPERTY_CASE(32)
#undef PROPERTY_CASE
    // clang-format on

    struct CaseRow {
    // GetTestList copies this into the ELK entry with strlcpy, so a name longer than ELK_NAME_MAX
    // is cut short.
    const char *name;
    ELKTestFn run;
};

/* The test list in run order; every case is of kind 3 (ends with IELKEXT_ResumeTest). */
const CaseRow kCases[] = {
    {"Install_once", Case_InstallOnce},
    {"AddRef.1", Case_AddRef1},
    {"Release.1", Case_Release1},
    {"Release.2", Case_Release2},
    {"QueryInterface.1", Case_QueryInterface1},
    {"QueryInterface.2", Case_QueryInterface2},
    {"QueryInterface.3", Case_QueryInterface3},
    {"QueryInterface.4", Case_QueryInterface4},
    {"SetPermissionQuery.1", Case_SetPermissionQuery1},
    {"SetPermissionQuery.2", Case_SetPermissionQuery2},
    {"SetPermissionQuery.3", Case_SetPermissionQuery3},
    {"SetPermissionQuery.4", Case_SetPermissionQuery4},
    {"jams_IID_IProperty.1", Prop1},
    {"jams_IID_IProperty.2", Prop2},
    {"jams_IID_IProperty.3", Prop3},
    {"jams_IID_IProperty.4", Prop4},
    {"jams_IID_IProperty.5", Prop5},
    {"jams_IID_IProperty.6", Prop6},
    {"jams_IID_IProperty.7", Prop7},
    {"jams_IID_IProperty.8", Prop8},
    {"jams_IID_IProperty.9", Prop9},
    {"jams_IID_IProperty.10", Prop10},
    {"jams_IID_IProperty.11", Prop11},
    {"jams_IID_IProperty.12", Prop12},
    {"jams_IID_IProperty.13", Prop13},
    {"jams_IID_IProperty.14", Prop14},
    {"jams_IID_IProperty.15", Prop15},
    {"jams_IID_IProperty.16", Prop16},
    {"jams_IID_IProperty.17", Prop17},
    {"jams_IID_IProperty.18", Prop18},
    {"jams_IID_IProperty.19", Prop19},
    {"jams_IID_IProperty.20", Prop20},
    {"jams_IID_IProperty.21", Prop21},
    {"jams_IID_IProperty.22", Prop22},
    {"jams_IID_IProperty.23", Prop23},
    {"jams_IID_IProperty.24", Prop24},
    {"jams_IID_IProperty.25", Prop25},
    {"jams_IID_IProperty.26", Prop26},
    {"jams_IID_IProperty.27", Prop27},
    {"jams_IID_IProperty.28", Prop28},
    {"jams_IID_IProperty.29", Prop29},
    {"jams_IID_IProperty.30", Prop30},
    {"jams_IID_IProperty.31", Prop31},
    {"jams_IID_IProperty.32", Prop32},
    {"GetApp.1", Case_GetApp1},
    {"GetApp.2", Case_GetApp2},
    {"Kill.1", Case_Kill1},
    {"HandleAlert.1", Case_HandleAlert1},
    {"HandleAlert.2", Case_HandleAlert2},
};
// The table holds 12 named cases before the property block, 32 property cases and 5 after it, so
// this evaluates to 49; it must stay within uint16_t, the type of the loop index and of
// list->count.
const uint16_t kCaseCount = (uint16_t)(sizeof(kCases) / sizeof(kCases[0]));

// Takes the pointer by reference, releases through the object's vtable and nulls the caller's
// field, so a second call on the same field does nothing; Abort relies on this after
// Session_EndCase may already have released the same fields.
template <typename T> void ReleaseHeld(T *&object)
{
    if (object) {
        object->pvt->Release(object);
        object = nullptr;
    }
}

// Sole entry of the list when the application-control class is not supported; it records the
// module as unsupported instead of failed.
void ReportUnsupported(IELKExt *ext)
{
    SessionSuite *suite = SessionOf(ext);
    IELKLOG_Start(SESSION_LOG(suite), 0, 1, "Report ELKjams_IAppSession unsupported");
    IELKLOG_SetResultF(SESSION_LOG(suite), ELKLOG_UNSUPPORTED, 3, "");
}

// Runs each time the suite's signal is raised, with the suite as context. It schedules the stored
// callback only when a notify function is set, so a cleared callback makes a raise do nothing. It
// then enables the signal control again.
void OnSignal(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    if (suite->callback.pfnNotify) {
        ISHELL_ScheduleCallback(suite->base.shell, &suite->callback);
    }
    ISignalCtl_Enable(suite->signalCtl);
}

// Builds the test list in four steps: it probes the application-control class, creates the signal
// factory and signal, unregisters stale delegates, and then fills one entry per kCases row. A null
// return means no list; a class that is not supported yields a one-entry list instead.
ELKTestList *GetTestList(IELKExt *ext, char *nameBuf)
{
    if (!ext) {
        return nullptr;
    }
    SessionSuite *suite = SessionOf(ext);
    IShell *shell = suite->base.shell;
    IELKLOG_WriteModVersion(SESSION_LOG(suite), nullptr);
    ELKTestList *list = (ELKTestList *)XRT_MALLOC(sizeof(ELKTestList));
    if (!list) {
        return nullptr;
    }
    if (nameBuf) {
        H->strlcpy(nameBuf, kModuleName, ELK_MODNAME_MAX);
    }

    // The probe only tells "class not supported" apart from other creation failures; the instance
    // is released as soon as it succeeds.
    jams_IAppControl *probe = nullptr;
    const XRTResult r = ISHELL_CreateInstance(shell, jams_XRTCLSID_AppControl, &probe);
    if (r == XRT_ECLASSNOTSUPPORT) {
        ELKTestEntry *entry = (ELKTestEntry *)XRT_MALLOC(sizeof(ELKTestEntry));
        if (!entry) {
            SESSION_TRACE("ERROR: Cannot create test list");
            XRT_FREE(list);
            return nullptr;
        }
        entry->run = ReportUnsupported;
        // Unlike the real cases, this entry is not of the waiting kind, because ReportUnsupported
        // finishes inside its own call.
        entry->kind = ELK_KIND_AUTO;
        entry->repeat = 1;
        H->strlcpy(entry->name, "ReportUnsupported", ELK_NAME_MAX);
        list->count = 1;
        list->entries = entry;
        return list;
    }
    if (r != XRT_SUCCESS || !probe) {
        SESSION_TRACE("ERROR: Failed to create jams_XRTCLSID_AppControl (err=%d)", (int)r);
        XRT_FREE(list);
        return nullptr;
    }
    jams_IAppControl_Release(probe);

    // The factory, signal and control stored here stay in the suite for its lifetime and are
    // released by Abort.
    if (ISHELL_CreateInstance(shell, XRTCLSID_SIGNALCBFACTORY, &suite->signalFactory) != XRT_SUCCESS ||
        !suite->signalFactory) {
        SESSION_TRACE("ERROR: Failed to create ISignalCBFactory");
        XRT_FREE(list);
        return nullptr;
    }
    // OnSignal receives the suite as its context pointer.
    if (ISignalCBFactory_CreateSignal(suite->signalFactory, OnSignal, suite, &suite->signal, &suite->signalCtl) !=
            XRT_SUCCESS ||
        !suite->signal) {
        SESSION_TRACE("ERROR: Failed to create signal");
        XRT_FREE(list);
        return nullptr;
    }

    /* Delegates an earlier run may have left behind. */
    jams_IAppControl *control = nullptr;
    if (ISHELL_CreateInstance(shell, jams_XRTCLSID_AppControl, &control) != XRT_SUCCESS || !control) {
        SESSION_TRACE("JAMS CURRENTLY NOT SUPPORTED ON THIS PLATFORM");
        XRT_FREE(list);
        return nullptr;
    }
    // These records name the test agent and a fixed code. SetDelegate is called with "unregister"
    // for each of them, and the results are ignored.
    const jams_DelegateRecord stopped = {XRTCLSID_TESTAGENT, 0x7004};
    const jams_DelegateRecord background = {XRTCLSID_TESTAGENT, 0x7006};
    jams_IAppControl_SetDelegate(control, "app_stopped", "unregister", &stopped);
    jams_IAppControl_SetDelegate(control, "app_requests_background", "unregister", &background);
    jams_IAppControl_Release(control);

    // There is one entry per kCases row; with 49 rows this is 49 times sizeof(ELKTestEntry).
    ELKTestEntry *entries = (ELKTestEntry *)XRT_MALLOC(sizeof(ELKTestEntry) * kCaseCount);
    if (!entries) {
        XRT_FREE(list);
        return nullptr;
    }
    for (uint16_t i = 0; i < kCaseCount; ++i) {
        entries[i].run = kCases[i].run;
        // Each case returns before it is finished and later resumes ELK through Session_EndCase or
        // Session_Launch, which is why every entry is of the waiting kind.
        entries[i].kind = ELK_KIND_AUTO_WAIT;
        entries[i].repeat = 1;
        H->strlcpy(entries[i].name, kCases[i].name, ELK_NAME_MAX);
    }
    list->count = kCaseCount;
    list->entries = entries;
    return list;
}

// Tears down in order: it first cancels any pending scheduled callback and the timers registered
// with the suite as context, so nothing fires into freed objects. It then releases the case
// objects, the install-once objects and finally the signal objects.
void Abort(IELKExt *ext)
{
    SessionSuite *suite = SessionOf(ext);
    if (suite->callback.pfnCancel) {
        suite->callback.pfnCancel(&suite->callback);
    }
    ISHELL_CancelTimer(suite->base.shell, nullptr, suite);
    Session_ReleaseHeld(suite);
    InstallOnce *once = &suite->once;
    ReleaseHeld(once->props);
    ReleaseHeld(once->installer);
    ReleaseHeld(once->app);
    ReleaseHeld(once->control);
    // The control is detached before the signal, the control itself and the factory are released.
    if (suite->signalCtl) {
        ISignalCtl_Detach(suite->signalCtl);
    }
    ReleaseHeld(suite->signal);
    ReleaseHeld(suite->signalCtl);
    ReleaseHeld(suite->signalFactory);
}

// The return value tells ELK whether the event was handled. A case-range event is ignored (returns
// 0) when no record matches it or the case has already ended. rec1 is checked before rec2, so if
// both hold the same code, onRec1 runs.
XRTBool OnEvent(IELKExt *ext, uint16_t evt, uint16_t wParam, XRTDWord dwParam)
{
    SessionSuite *suite = SessionOf(ext);
    if (evt == kKeyEvent) {
        return wParam == kSelectKey;
    }
    if (evt >= kFirstCaseEvent && evt <= kLastCaseEvent) {
        SessionEventFn fn = nullptr;
        if (suite->rec1.eventCode == evt && suite->onRec1) {
            fn = suite->onRec1;
        } else if (suite->rec2.eventCode == evt && suite->onRec2) {
            fn = suite->onRec2;
        }
        if (!fn || suite->caseEnded) {
            return 0;
        }
        // The session ID must be stored before the handler runs, because Session_Verify fetches
        // the session by this value.
        suite->sessionId = wParam;
        fn(suite);
        return 1;
    }
    if (evt >= kFirstWordEvent && evt <= kLastWordEvent) {
        SessionWordFn fn = suite->wordHandlers[evt - kFirstWordEvent];
        if (fn && !suite->caseEnded) {
            fn(suite, wParam, dwParam);
        }
        // A word-range event is reported as handled even when there is no handler or the case has
        // ended.
        return 1;
    }
    return 0;
}

// Skips records whose class or code is zero; Prepare and EndCase zero every record, so a record
// that was never registered is not sent.
void Unregister(jams_IAppControl *control, const char *eventName, jams_DelegateRecord *record)
{
    if (record->clsId != 0 && record->eventCode != 0) {
        jams_IAppControl_SetDelegate(control, eventName, "unregister", record);
    }
}

} // namespace

XRTBool Session_StrEq(const char *a, const char *b)
{
    return H->strcmp(a, b) == 0;
}

// Clears the buffer, asks for the property, and then forces a terminator at the last byte so the
// result ends within size bytes whatever Get wrote. size must be nonzero, since buffer[size - 1]
// is written.
XRTResult Session_Get(jams_IProperty *props, const char *name, char *buffer, uint32_t size)
{
    H->memset(buffer, 0, size);
    const XRTResult r = jams_IProperty_Get(props, name, buffer, size, 0);
    buffer[size - 1] = 0;
    return r;
}

// Sets what OnSignal schedules on the next raise; passing a null fn makes later raises schedule
// nothing.
void Session_SetCallback(SessionSuite *suite, XRTCallbackFn fn, void *data)
{
    suite->callback.pfnNotify = fn;
    suite->callback.pNotifyData = data;
}

// Releases only the per-case objects; the install-once objects and the signal objects stay until
// Abort.
void Session_ReleaseHeld(SessionSuite *suite)
{
    ReleaseHeld(suite->control);
    ReleaseHeld(suite->app);
    ReleaseHeld(suite->session);
    ReleaseHeld(suite->session2);
    ReleaseHeld(suite->props);
}

// Resets all per-case state so that nothing from the previous case survives. The control's
// creation result is not checked, so control may stay null, and later steps test it. Records are
// zeroed so that Unregister skips them until a case fills them in.
void Session_Prepare(SessionSuite *suite, const char *vendor, const char *name, const char *eventName)
{
    suite->caseEnded = 0;
    suite->notFound = 0;
    suite->secondPhase = 0;
    suite->alertReceived = 0;
    Session_ReleaseHeld(suite);
    ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &suite->control);
    H->memset(&suite->rec1, 0, sizeof(suite->rec1));
    H->memset(&suite->rec2, 0, sizeof(suite->rec2));
    H->memset(&suite->recStarted, 0, sizeof(suite->recStarted));
    H->strlcpy(suite->vendor, vendor, kTextMax);
    H->strlcpy(suite->name, name, kTextMax);
    suite->jadPath[0] = 0;
    suite->jarPath[0] = 0;
    suite->eventName2[0] = 0;
    H->strlcpy(suite->eventName, eventName, kTextMax);
    suite->sessionId = 0;
    suite->timeout = nullptr;
    suite->onRec1 = nullptr;
    suite->onRec2 = nullptr;
    suite->wordHandlers[0] = suite->wordHandlers[1] = suite->wordHandlers[2] = nullptr;
    suite->continuation = nullptr;
    Session_SetCallback(suite, nullptr, nullptr);
    // An empty vendor or name skips the lookup and leaves app null; Launch's uninstalled path
    // passes both empty for this reason. notFound is set when there is no control or FindApp
    // fails.
    if (vendor[0] && name[0]) {
        if (!suite->control || jams_IAppControl_FindApp(suite->control, vendor, name, &suite->app) != XRT_SUCCESS) {
            suite->notFound = 1;
        }
    }
}

// Ends the running case once: the caseEnded flag turns repeated calls, from a timeout and an event
// for example, into no-ops. A fresh control instance is used for unregistering because
// suite->control may be null. Sessions are killed before Session_ReleaseHeld drops them, and ELK
// is resumed last, after all cleanup.
void Session_EndCase(SessionSuite *suite)
{
    if (suite->caseEnded) {
        return;
    }
    suite->caseEnded = 1;
    /* Nothing of this case may fire into the next one. */
    ISHELL_CancelTimer(suite->base.shell, nullptr, suite);
    Session_SetCallback(suite, nullptr, nullptr);
    jams_IAppControl *temp = nullptr;
    ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &temp);
    if (temp) {
        Unregister(temp, suite->eventName, &suite->rec1);
        // rec2 is unregistered here under "uri_request", whereas Session_RemoveRecord2 uses
        // eventName2.
        Unregister(temp, "uri_request", &suite->rec2);
        Unregister(temp, "app_started", &suite->recStarted);
    }
    if (suite->session) {
        jams_IAppSession_Kill(suite->session, nullptr);
    }
    if (suite->session2) {
        jams_IAppSession_Kill(suite->session2, nullptr);
    }
    Session_ReleaseHeld(suite);
    if (temp) {
        jams_IAppControl_Release(temp);
    }
    H->memset(&suite->rec1, 0, sizeof(suite->rec1));
    H->memset(&suite->rec2, 0, sizeof(suite->rec2));
    H->memset(&suite->recStarted, 0, sizeof(suite->recStarted));
    // yielded is set only by Session_Launch just before IELKEXT_Yield, so the test agent applet is
    // restarted only for cases that actually yielded.
    if (suite->yielded) {
        ISHELL_StartApplet(suite->base.shell, XRTCLSID_TESTAGENT, nullptr);
        suite->yielded = 0;
    }
    IELKEXT_ResumeTest((IELKExt *)(void *)suite);
}

// Walks the control's sessions by index from 0 until GetAppSessionAt fails or returns null,
// killing and releasing each one, and then ends the case.
void Session_KillAll(SessionSuite *suite)
{
    if (suite->control) {
        jams_IAppSession *session = nullptr;
        for (uint32_t i = 0; jams_IAppControl_GetAppSessionAt(suite->control, i, &session) == XRT_SUCCESS && session;
             ++i) {
            jams_IAppSession_Kill(session, nullptr);
            jams_IAppSession_Release(session);
            session = nullptr;
        }
    }
    Session_EndCase(suite);
}

// rec2 is zeroed even when it was never registered, so a later EndCase skips it.
void Session_RemoveRecord2(SessionSuite *suite)
{
    if (suite->rec2.clsId != 0 && suite->rec2.eventCode != 0 && suite->control) {
        jams_IAppControl_SetDelegate(suite->control, suite->eventName2, "unregister", &suite->rec2);
    }
    H->memset(&suite->rec2, 0, sizeof(suite->rec2));
}

// Timer callback whose context is the suite: it logs the event that did not arrive and ends the
// case.
void Session_GenericTimeout(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    FAIL(suite, "Timer expired.The event \" %s \" is not sent within the specified time", suite->eventName);
    Session_EndCase(suite);
}

// secondPhase chooses which awaited event the failure names. rec2 is removed under eventName2
// first; because that zeroes rec2, the following EndCase does not unregister it again under
// "uri_request".
void Session_PermissionTimeout(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    FAIL(suite, "Timer expired.The event \" %s \" is not sent within the specified time",
         suite->secondPhase ? suite->eventName2 : suite->eventName);
    Session_RemoveRecord2(suite);
    Session_EndCase(suite);
}

// The launch order is: prepare, register record 1, run beforeLaunch, launch, arm the timer, then
// yield. A plan with a null name selects the uninstalled launch, which waits for "app_started"
// with empty vendor and name; otherwise the MIDlet is looked up under vendor "Unknown".
void Session_Launch(SessionSuite *suite, const LaunchPlan *plan, SessionStepFn beforeLaunch)
{
    IELKLOG_Start(SESSION_LOG(suite), 0, 1, plan->title);
    const XRTBool uninstalled = plan->name == nullptr;
    suite->yielded = 0;
    Session_Prepare(suite, uninstalled ? "" : "Unknown", uninstalled ? "" : plan->name,
                    uninstalled ? "app_started" : plan->eventName);
    suite->timeout = plan->timeout ? plan->timeout : Session_GenericTimeout;
    suite->onRec1 = plan->onEvent;
    if (suite->notFound) {
        FAIL(suite, "The Input Midlet \" %s \" with the vendor name \" %s \" not found", suite->name, suite->vendor);
        Session_ReleaseHeld(suite);
        // No delegate or timer exists yet, so this path ends the case directly instead of through
        // Session_EndCase; setting caseEnded still makes OnEvent ignore late events.
        suite->caseEnded = 1;
        IELKEXT_ResumeTest((IELKExt *)(void *)suite);
        return;
    }
    suite->rec1.clsId = XRTCLSID_TESTAGENT;
    suite->rec1.eventCode = plan->code;
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, suite->eventName, plan->filter, &suite->rec1);
    }
    if (beforeLaunch) {
        beforeLaunch(suite);
    }
    XRTResult r;
    if (uninstalled) {
        H->strlcpy(suite->jadPath, "fs:/~/UninstalledApp1.jad", kTextMax);
        H->strlcpy(suite->jarPath, "fs:/~/UninstalledApp1.jar", kTextMax);
        r = suite->control ? jams_IAppControl_LaunchUninstalledApp(suite->control, suite->jadPath, suite->jarPath,
                                                                   "UninstalledApp1")
                           : XRT_EFAILED;
        if (r != XRT_SUCCESS) {
            FAIL(suite, "The jams_IAppControl_LaunchUninstalledApp returned %d", (int)r);
            Session_EndCase(suite);
            return;
        }
    } else {
        r = suite->control ? jams_IAppControl_LaunchApp(suite->control, suite->app, 1) : XRT_EFAILED;
        if (r != XRT_SUCCESS) {
            FAIL(suite, "The jams_IAppControl_LaunchApp returned %d", (int)r);
            Session_EndCase(suite);
            return;
        }
    }
    // A limitMs of zero or below falls back to 8000 ms; for example, limitMs 0 arms the timer for
    // 8000 ms.
    ISHELL_SetTimer(suite->base.shell, plan->limitMs > 0 ? plan->limitMs : 8000, suite->timeout, suite);
    suite->yielded = 1;
    IELKEXT_Yield((IELKExt *)(void *)suite);
}

// Called from the event handler once the event has arrived. It cancels only this case's timeout
// and drops any session or properties held earlier, so fetching them again does not keep two
// references. A false result means the case has already ended, and the caller must stop.
XRTBool Session_Verify(SessionSuite *suite, XRTBool withProps, const char *failText)
{
    ISHELL_CancelTimer(suite->base.shell, suite->timeout, suite);
    ReleaseHeld(suite->session);
    ReleaseHeld(suite->props);
    XRTBool ok = suite->control &&
                 jams_IAppControl_GetAppSession(suite->control, suite->sessionId, &suite->session) == XRT_SUCCESS &&
                 suite->session;
    if (ok && withProps) {
        ok = jams_IAppSession_QueryInterface(suite->session, jams_XRTIID_IProperty, &suite->props) == XRT_SUCCESS &&
             suite->props;
    }
    if (!ok) {
        // A null failText falls back to the generic message that names both calls.
        FAIL(suite, "%s",
             failText ? failText : "jams_IAppControl_GetAppSession / jams_IAppSession_QueryInterface failed");
        Session_EndCase(suite);
        return 0;
    }
    return 1;
}

// Ties the module's class ID and kernel applet class ID from the header to kModuleName.
ELKMOD_IDENTITY(XRTCLSID_ELKSESSIONTESTS_TESTMODULE, XRTCLSID_ELKSESSIONTESTS_KERNELAPPLET, 0 /* no user-mode applet */,
                kModuleName)

ELKMOD_TEST_MODULE(SessionSuite, GetTestList, Abort, OnEvent)
