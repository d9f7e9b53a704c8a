/* The Java application-session suite's cases other than the session-property cases: the
 * first-time install of the test MIDlets, reference counting and interfaces of a session,
 * permission queries, the session's application, killing, and alerts. */
#include "SessionSuite.h"

namespace {

// The ten test MIDlets, walked in this order by once->index for the first-time install.
const char *const kOnceList[kOnceEntries] = {
    "Alert1",          "Alert2",    "ConnectRequest1",     "ConnectRequest2", "ConnectRequest3",
    "ConnectRequest4", "KillApp_1", "LaunchAppForSession", "MultipleUri",     "UninstalledApp1",
};

// Releases through the object's own table and clears the caller's pointer, taken by reference, so
// a second call on the same field releases nothing.
template <typename T> void ReleaseHeld(T *&object)
{
    if (object) {
        object->pvt->Release(object);
        object = nullptr;
    }
}

// The plan shared by the cases that launch LaunchAppForSession and act on its app_started event;
// only the title, the event code and the handler vary.
LaunchPlan SessionLaunch(const char *title, uint16_t code, SessionEventFn onEvent)
{
    LaunchPlan plan = {title, "LaunchAppForSession", "app_started", code, nullptr, nullptr, 8000, onEvent};
    return plan;
}

/* ---- first-time install ---- */

void OnceEntryStep(SessionSuite *suite);

// Every pointer is cleared after release, so OnceEntryStep and Case_InstallOnce can call this
// again before creating new objects.
void OnceReleaseObjects(InstallOnce *once)
{
    ReleaseHeld(once->props);
    ReleaseHeld(once->installer);
    ReleaseHeld(once->app);
    ReleaseHeld(once->control);
}

// Gives the case its verdict, releases the install objects, marks the case ended and resumes the
// test. The suite pointer is handed back as the IELKExt.
void OnceVerdict(SessionSuite *suite, const char *allInstalledText)
{
    InstallOnce *once = &suite->once;
    if (once->failed) {
        // The failure list is printed whole, with its trailing " , ".
        FAIL(suite, "All the installations were not succesful.The failed midlets are %s", once->failures);
    } else {
        PASS(suite, "%s", allInstalledText);
    }
    OnceReleaseObjects(once);
    suite->caseEnded = 1;
    IELKEXT_ResumeTest((IELKExt *)(void *)suite);
}

// Marks the install as failed and adds the entry's name and a three-character separator to the
// list.
void OnceRecordFailure(SessionSuite *suite)
{
    InstallOnce *once = &suite->once;
    once->failed = 1;
    /* The list holds 1000 characters; a name that no longer fits is left out rather than cut. */
    const size_t used = H->strlen(once->failures);
    const size_t adding = H->strlen(once->name) + 3;
    // With 990 characters used and an 8-letter name, adding is 11 and 1001 passes the limit, so
    // the name is left out while failed still stays set.
    if (used + adding <= kFailureListMax) {
        H->strcat(once->failures, once->name);
        H->strcat(once->failures, " , ");
    }
}

// Moves to the next entry, or ends the case once all the entries have been handled.
void OnceAdvance(SessionSuite *suite)
{
    InstallOnce *once = &suite->once;
    once->index++;
    if (once->index < kOnceEntries) {
        OnceEntryStep(suite);
        return;
    }
    OnceVerdict(suite, "All the installations were succesful");
}

// An entry counts as a success only when the installer's properties exist and midp_status_code
// reads exactly "900"; a failed read counts as a failure.
XRTBool OnceStatusIsSuccess(InstallOnce *once)
{
    if (!once->props) {
        return 0;
    }
    char status[128];
    return Session_Get(once->props, "midp_status_code", status, sizeof(status)) == XRT_SUCCESS &&
           Session_StrEq(status, "900");
}

// The last step of an entry: the status is checked and the walk moves on either way.
void OnceAppDone(void *data)
{
    SessionSuite *suite = (SessionSuite *)data;
    if (!OnceStatusIsSuccess(&suite->once)) {
        OnceRecordFailure(suite);
    }
    OnceAdvance(suite);
}

// Runs after VerifyJar; a good status leads on to CreateApp.
void OnceJarDone(void *data)
{
    SessionSuite *suite = (SessionSuite *)data;
    InstallOnce *once = &suite->once;
    if (!OnceStatusIsSuccess(once)) {
        OnceRecordFailure(suite);
        OnceAdvance(suite);
        return;
    }
    // The next step is registered before the call that is handed suite->signal. When that call
    // fails at once, the entry is counted as failed and the walk moves on without waiting.
    Session_SetCallback(suite, OnceAppDone, suite);
    if (jams_IInstall_CreateApp(once->installer, &once->app, suite->signal) != XRT_SUCCESS) {
        OnceRecordFailure(suite);
        OnceAdvance(suite);
    }
}

void OnceJadDone(void *data)
{
    SessionSuite *suite = (SessionSuite *)data;
    InstallOnce *once = &suite->once;
    // The status lives on the installer's property interface, so it is queried again here; the
    // previous one is released first. With no installer, props stays null and the status check
    // fails.
    ReleaseHeld(once->props);
    if (once->installer) {
        jams_IInstall_QueryInterface(once->installer, jams_XRTIID_IProperty, &once->props);
    }
    if (!OnceStatusIsSuccess(once)) {
        OnceRecordFailure(suite);
        OnceAdvance(suite);
        return;
    }
    Session_SetCallback(suite, OnceJarDone, suite);
    if (jams_IInstall_VerifyJar(once->installer, once->jarPath, suite->signal) != XRT_SUCCESS) {
        OnceRecordFailure(suite);
        OnceAdvance(suite);
    }
}

// Starts one entry: it releases the previous entry's objects, builds the fs:/~/ paths for the JAD
// and JAR, and creates a new control and installer.
void OnceEntryStep(SessionSuite *suite)
{
    InstallOnce *once = &suite->once;
    IShell *shell = suite->base.shell;
    OnceReleaseObjects(once);
    const char *name = kOnceList[once->index];
    H->snprintf(once->jadPath, kTextMax, "fs:/~/%s.jad", name);
    H->snprintf(once->jarPath, kTextMax, "fs:/~/%s.jar", name);
    H->strlcpy(once->name, name, kTextMax);
    H->strlcpy(once->vendor, "Unknown", kTextMax);
    ISHELL_CreateInstance(shell, jams_XRTCLSID_AppControl, &once->control);
    ISHELL_CreateInstance(shell, jams_XRTCLSID_Install, &once->installer);
    // An app that FindApp returns is already installed. It is skipped without a mark and the next
    // entry is started by recursion, up to ten levels deep.
    if (once->control && jams_IAppControl_FindApp(once->control, once->vendor, once->name, &once->app) == XRT_SUCCESS &&
        once->app) {
        once->index++;
        if (once->index < kOnceEntries) {
            OnceEntryStep(suite);
        } else {
            // This text is given whenever the last entry is already installed, even when earlier
            // entries were installed in this run; a recorded failure still fails the case.
            OnceVerdict(suite, "All apps  installed");
        }
        return;
    }
    // Whatever FindApp left in app is released before the install path reuses the field.
    ReleaseHeld(once->app);
    Session_SetCallback(suite, OnceJadDone, suite);
    // A missing installer, or a VerifyJad that fails at once, fails the entry and moves on without
    // waiting for a callback.
    if (!once->installer ||
        jams_IInstall_VerifyJad(once->installer, once->jadPath, nullptr, 0, suite->signal) != XRT_SUCCESS) {
        OnceRecordFailure(suite);
        OnceAdvance(suite);
    }
}

/* ---- reference counting and interfaces ---- */

void AddRefOnEvent(SessionSuite *suite)
{
    // When Session_Verify returns false, the handler returns with nothing more done here.
    if (!Session_Verify(suite, 0, "jams_IAppControl_GetAppSession failed")) {
        return;
    }
    // AddRef's return is taken as the new count; a count of exactly 1 fails the case.
    if (jams_IAppSession_AddRef(suite->session) == 1) {
        FAIL(suite, "jams_IAppSession_AddRef refcount is not greater than 1");
    } else {
        PASS(suite, "jams_IAppSession_AddRef refcount is greater than 1");
    }
    // Releases until the count reaches 0, so every reference, the suite's own included, is
    // dropped; hence suite->session is cleared, not released.
    while (jams_IAppSession_Release(suite->session) != 0) {
    }
    suite->session = nullptr;
    Session_EndCase(suite);
}

void Release1OnEvent(SessionSuite *suite)
{
    if (!Session_Verify(suite, 0, nullptr)) {
        return;
    }
    jams_IAppSession_Kill(suite->session, nullptr);
    // The session is killed without a signal first; the one Release that follows must then bring
    // the count to 0.
    if (jams_IAppSession_Release(suite->session) == 0) {
        PASS(suite, "jams_IApp_Release refcount is 0");
    } else {
        FAIL(suite, "jams_IApp_Release refcount not 0");
    }
    suite->session = nullptr;
    Session_EndCase(suite);
}

void Release2OnEvent(SessionSuite *suite)
{
    if (!Session_Verify(suite, 0, "jams_IAppControl_GetAppSession failed")) {
        return;
    }
    // Passes when Release returns one less than AddRef did, for example 3 then 2. The suite keeps
    // its reference, so session is not cleared here.
    const uint32_t added = jams_IAppSession_AddRef(suite->session);
    const uint32_t released = jams_IAppSession_Release(suite->session);
    if (released == added - 1) {
        PASS(suite, "jams_IAppControl_Release decremented the refcount of jams_IAppSession instance");
    } else {
        FAIL(suite, "");
    }
    Session_EndCase(suite);
}

// One QueryInterface case: code is the event code that selects the row, iid is asked for, and the
// three texts report an error (formatted with the result), a non-null object or a null object.
struct QueryRow {
    const char *title;
    uint32_t iid;
    const char *errorText;
    const char *nonNullText;
    const char *nullText;
    uint16_t code;
};

const QueryRow kQueries[] = {
    {" jams_IAppSession_QueryInterface - XRTIID_IQI", jams_XRTIID_IAppSession,
     "jams_IAppSession_QueryInterface returned %d for XRTIID_IBase",
     "jams_IAppSession_QueryInterface returned NON NULL jams_IAppSession instance",
     "jams_IAppSession_QueryInterface returned NULL jams_IAppSession instance", 0x7127},
    {" jams_IAppSession_QueryInterface - XRTIID_IQI", XRTIID_IQI,
     "jams_IAppSession_QueryInterface returned %d for XRTIID_IQI",
     "jams_IAppSession_QueryInterface returned NON NULL IQI instance",
     "jams_IAppSession_QueryInterface returned NULL IQI instance", 0x7128},
    {" jams_IAppSession_QueryInterface - jams_IID_IProperty", jams_XRTIID_IAppSessionJSR82,
     "jams_IAppSession_QueryInterface returned %d for jams_XRTIID_IAppSessionJSR82",
     "jams_IAppSession_QueryInterface returned NON NULL jams_IAppSessionJSR82 instance",
     "jams_IAppSession_QueryInterface returned NULL jams_IAppSessionJSR82 instance", 0x7129},
    {" jams_IAppSession_QueryInterface - jams_IID_IProperty", jams_XRTIID_IProperty,
     "jams_IAppSession_QueryInterface returned %d for jams_XRTIID_IProperty",
     "jams_IAppSession_QueryInterface returned NON NULL IProperty instance",
     "jams_IAppSession_QueryInterface returned NULL IProperty instance", 0x712A},
};

void QueryOnEvent(SessionSuite *suite)
{
    const QueryRow *row = nullptr;
    // The row is found by the event code of record 1; the codes 0x7127 to 0x712A are distinct, so
    // at most one row matches.
    for (const QueryRow &candidate : kQueries) {
        if (candidate.code == suite->rec1.eventCode) {
            row = &candidate;
        }
    }
    if (!row || !Session_Verify(suite, 0, "jams_IAppControl_GetAppSession  failed")) {
        return;
    }
    void *got = nullptr;
    const XRTResult r = jams_IAppSession_QueryInterface(suite->session, row->iid, &got);
    if (r != XRT_SUCCESS) {
        FAIL(suite, row->errorText, (int)r);
    } else if (got) {
        PASS(suite, "%s", row->nonNullText);
    } else {
        FAIL(suite, "%s", row->nullText);
    }
    // Any interface returned is released through its base, whichever iid was asked for.
    if (got) {
        IBASE_Release(got);
    }
    Session_EndCase(suite);
}

void QueryCase(IELKExt *ext, const QueryRow &row)
{
    const LaunchPlan plan = SessionLaunch(row.title, row.code, QueryOnEvent);
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

/* ---- permission flows ---- */

struct PermissionRow {
    const char *title;
    const char *midlet;
    uint16_t firstCode;
    uint16_t secondCode;
    int32_t answer;
};

const PermissionRow kPermissions[] = {
    {"jams_IAppSession_SetPermissionQuery - Granted.", "ConnectRequest3", 0x712D, 0x712E, JAMS_PERMISSION_GRANTED},
    {" jams_IAppSession_SetPermissionQuery - Denied.", "ConnectRequest4", 0x712F, 0x7130, JAMS_PERMISSION_DENIED},
    {" jams_IAppSession_SetPermissionQuery - Aborted.", "ConnectRequest4", 0x7131, 0x7130, JAMS_PERMISSION_ABORTED},
};

// The running case is identified by record 1's event code against each row's firstCode.
const PermissionRow *RunningPermission(SessionSuite *suite)
{
    for (const PermissionRow &row : kPermissions) {
        if (row.firstCode == suite->rec1.eventCode) {
            return &row;
        }
    }
    return nullptr;
}

void PermissionEndWithRecord2(SessionSuite *suite)
{
    Session_RemoveRecord2(suite);
    Session_EndCase(suite);
}

void PermissionAsked(SessionSuite *suite)
{
    const PermissionRow *row = RunningPermission(suite);
    // Set before anything can end the case, so PermissionUriArrived can tell that the query came
    // before the URI.
    suite->secondPhase = 1;
    if (!row || !Session_Verify(suite, 1, nullptr)) {
        /* Session_Verify has ended the case; record 2 is removed by its end. */
        return;
    }
    const XRTResult r = jams_IAppSession_SetPermissionQuery(suite->session, row->answer);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IAppSession_SetPermissionQuery returned %d", (int)r);
        PermissionEndWithRecord2(suite);
        return;
    }
    // After answering, the URI has 5000 to arrive before Session_PermissionTimeout. The session
    // and properties are dropped here and fetched again by sessionId when the URI comes.
    ISHELL_SetTimer(suite->base.shell, 5000, Session_PermissionTimeout, suite);
    ReleaseHeld(suite->session);
    ReleaseHeld(suite->props);
}

void PermissionUriArrived(SessionSuite *suite)
{
    // The timer is cancelled first in both branches, so a late timeout cannot add a second
    // verdict.
    ISHELL_CancelTimer(suite->base.shell, Session_PermissionTimeout, suite);
    // Without the second phase, the URI came before any query, which fails with its own text.
    if (suite->secondPhase) {
        ReleaseHeld(suite->session);
        ReleaseHeld(suite->props);
        const XRTBool ok =
            suite->control &&
            jams_IAppControl_GetAppSession(suite->control, suite->sessionId, &suite->session) == XRT_SUCCESS &&
            suite->session &&
            jams_IAppSession_QueryInterface(suite->session, jams_XRTIID_IProperty, &suite->props) == XRT_SUCCESS &&
            suite->props;
        if (!ok) {
            FAIL(suite, "jams_IAppControl_GetAppSession / jams_IAppSession_QueryInterface failed");
        } else {
            char value[kTextMax];
            const XRTResult r = Session_Get(suite->props, "uri_request", value, sizeof(value));
            if (r != XRT_SUCCESS) {
                FAIL(suite, "jams_IProperty_Get returned %d for \"uri_request\" property", (int)r);
            } else if (Session_StrEq(value, "elk:passed")) {
                PASS(suite, "\"uri_request\" delegate received \" %s \" ", value);
            } else {
                FAIL(suite, "\"uri_request\" delegate received \" %s \" ", value);
            }
        }
    } else {
        FAIL(suite,
             "The permission_query delegate hasnt received an event but the uri_request delegate received an event");
    }
    // Record 2 is removed and the references dropped before the case ends.
    Session_RemoveRecord2(suite);
    ReleaseHeld(suite->session);
    ReleaseHeld(suite->props);
    Session_EndCase(suite);
}

// Called by Session_Launch as the extra step for permission cases. It points record 2 at the test
// agent with the row's second code (0 when no row matches), routes it to PermissionUriArrived and
// registers it as the "uri_request" delegate with "elk".
void RegisterUriRecord(SessionSuite *suite)
{
    const PermissionRow *row = RunningPermission(suite);
    suite->rec2.clsId = XRTCLSID_TESTAGENT;
    suite->rec2.eventCode = row ? row->secondCode : 0;
    suite->onRec2 = PermissionUriArrived;
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "uri_request", "elk", &suite->rec2);
    }
    H->strlcpy(suite->eventName2, "uri_request", kTextMax);
}

void PermissionCase(IELKExt *ext, const PermissionRow &row)
{
    // Unlike SessionLaunch, this plan names the row's MIDlet, waits on permission_query, and puts
    // Session_PermissionTimeout and 10000 in its fifth and sixth value slots.
    const LaunchPlan plan = {row.title,     row.midlet,     "permission_query",
                             row.firstCode, nullptr,        Session_PermissionTimeout,
                             10000,         PermissionAsked};
    Session_Launch(SessionOf(ext), &plan, RegisterUriRecord);
}

/* SetPermissionQuery.4: the query is interrupted; the MIDlet asks again. */
void InterruptedAsked(SessionSuite *suite)
{
    // Runs on each permission_query event. The first one answers INTERRUPTED; the second, when the
    // MIDlet asks again, passes.
    ISHELL_CancelTimer(suite->base.shell, Session_PermissionTimeout, suite);
    if (suite->secondPhase) {
        PASS(suite, "");
        Session_EndCase(suite);
        return;
    }
    suite->secondPhase = 1;
    ReleaseHeld(suite->props);
    // Needs suite->session to be set already; Case_SetPermissionQuery4 sets it to the newest
    // session through KeepLastSession.
    if (!suite->session ||
        jams_IAppSession_QueryInterface(suite->session, jams_XRTIID_IProperty, &suite->props) != XRT_SUCCESS ||
        !suite->props) {
        FAIL(suite, "jams_IAppControl_GetAppSession / jams_IAppSession_QueryInterface failed");
        Session_EndCase(suite);
        return;
    }
    const XRTResult r = jams_IAppSession_SetPermissionQuery(suite->session, JAMS_PERMISSION_INTERRUPTED);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IAppSession_SetPermissionQuery returned %d", (int)r);
        Session_EndCase(suite);
        return;
    }
    ISHELL_SetTimer(suite->base.shell, 5000, Session_PermissionTimeout, suite);
    // Only the properties are dropped; the session is kept for the second query.
    ReleaseHeld(suite->props);
}

/* After the launch: the newest session is the MIDlet just launched. */
void KeepLastSession(SessionSuite *suite)
{
    // Nothing is done when the launch has already ended the case.
    if (!suite->control || suite->caseEnded) {
        return;
    }
    jams_IAppSession *last = nullptr;
    jams_IAppSession *session = nullptr;
    // Walks the sessions from index 0 until a call fails or returns null, releasing each one but
    // the latest. With no sessions, last stays null.
    for (uint32_t i = 0; jams_IAppControl_GetAppSessionAt(suite->control, i, &session) == XRT_SUCCESS && session; ++i) {
        ReleaseHeld(last);
        last = session;
        session = nullptr;
    }
    if (last) {
        jams_IProperty *props = nullptr;
        if (jams_IAppSession_QueryInterface(last, jams_XRTIID_IProperty, &props) == XRT_SUCCESS && props) {
            char id[16];
            // The id is read only for the trace, and the result is not checked.
            Session_Get(props, "app_session_id", id, sizeof(id));
            SESSION_TRACE("Last IAppSession is %s", id);
            jams_IProperty_Release(props);
        }
    }
    ReleaseHeld(suite->session);
    // The latest session replaces the suite's and may be null.
    suite->session = last;
}

/* ---- the session's application, kill and alerts ---- */

void GetApp1OnEvent(SessionSuite *suite)
{
    if (!Session_Verify(suite, 1, nullptr)) {
        return;
    }
    jams_IApp *got = nullptr;
    XRTResult r = jams_IAppSession_GetApp(suite->session, &got);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IAppSession_GetApp returned %d ", (int)r);
    } else {
        int32_t same = 0;
        // With no launched app held in suite->app, the comparison counts as failed; only same == 1
        // passes.
        r = suite->app ? jams_IApp_Equals(suite->app, got, &same) : XRT_EFAILED;
        if (r != XRT_SUCCESS) {
            FAIL(suite, "jams_IApp_Equals failed  ");
        } else if (same == 1) {
            PASS(suite, "jams_IApp instance is equal to the one used to launch the app. ");
        } else {
            FAIL(suite, "jams_IApp instance is NOT equal to the one used to launch the app.");
        }
    }
    ReleaseHeld(got);
    Session_EndCase(suite);
}

// GetApp.2 launches with no MIDlet named in its plan, and passes when GetApp succeeds with a null
// app.
void GetApp2OnEvent(SessionSuite *suite)
{
    if (!Session_Verify(suite, 1, nullptr)) {
        return;
    }
    jams_IApp *got = nullptr;
    const XRTResult r = jams_IAppSession_GetApp(suite->session, &got);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IAppSession_GetApp returned %d ", (int)r);
    } else if (!got) {
        PASS(suite, "jams_IApp instance is NULL ");
    } else {
        FAIL(suite, "jams_IApp instance is NOT NULL");
    }
    ReleaseHeld(got);
    Session_EndCase(suite);
}

void KillDone(void *data)
{
    SessionSuite *suite = (SessionSuite *)data;
    char value[kTextMax];
    // Uses the property interface held from before the kill; once the kill is done, moss_class_id
    // must read exactly "0".
    const XRTResult r = suite->props ? Session_Get(suite->props, "moss_class_id", value, sizeof(value)) : XRT_EFAILED;
    if (r != XRT_SUCCESS) {
        FAIL(suite, "The jams_IProperty_Get  returned %d for \"moss_class_id\" property  ", (int)r);
    } else if (Session_StrEq(value, "0")) {
        PASS(suite, "The \"moss_class_id\" property returned \" %s \" ", value);
    } else {
        FAIL(suite, "The \"moss_class_id\" property returned \" %s \" ", value);
    }
    Session_EndCase(suite);
}

void KillOnEvent(SessionSuite *suite)
{
    if (!Session_Verify(suite, 1, nullptr)) {
        return;
    }
    // As with the install steps, KillDone is registered before the call that takes the signal; a
    // kill that fails at once ends the case here.
    Session_SetCallback(suite, KillDone, suite);
    if (jams_IAppSession_Kill(suite->session, suite->signal) != XRT_SUCCESS) {
        FAIL(suite, "");
        Session_EndCase(suite);
    }
}

void HandleAlert1OnEvent(SessionSuite *suite)
{
    if (!Session_Verify(suite, 1, nullptr)) {
        return;
    }
    const XRTResult r = jams_IAppSession_HandleAlert(suite->session);
    // The success test is inverted: with no alert pending, HandleAlert must fail, so an error
    // result passes.
    if (r != XRT_SUCCESS) {
        PASS(suite, "jams_IAppSession_HandleAlert returned %d", (int)r);
    } else {
        FAIL(suite, "jams_IAppSession_HandleAlert returned %d", (int)r);
    }
    Session_EndCase(suite);
}

/* HandleAlert.2: Alert2 starts, raises its alert, and once the alert is handled asks for a URI. */
void AlertTimeout(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    FAIL(suite, "Timeout");
    Session_KillAll(suite);
}

// Fires before the app has started, so the case is ended rather than its apps killed.
void StartTimeout(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    FAIL(suite, "Timeout waiting for app to start");
    Session_EndCase(suite);
}

void AlertRaised(SessionSuite *suite, uint16_t wParam, XRTDWord dwParam)
{
    // Events with dwParam 0 are ignored and the alert timer keeps running.
    if (dwParam == 0) {
        return;
    }
    ISHELL_CancelTimer(suite->base.shell, nullptr, suite);
    // The event's word gives the session id; the session is fetched again by it.
    suite->sessionId = wParam;
    ReleaseHeld(suite->session);
    if (!suite->control ||
        jams_IAppControl_GetAppSession(suite->control, suite->sessionId, &suite->session) != XRT_SUCCESS ||
        !suite->session) {
        FAIL(suite, "jams_IAppControl_GetAppSession failed");
        Session_KillAll(suite);
        return;
    }
    const XRTResult r = jams_IAppSession_HandleAlert(suite->session);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IAppSession_HandleAlert returned %d", (int)r);
        Session_KillAll(suite);
        return;
    }
    // alertReceived is set only after HandleAlert succeeds; a new 10000 timer then waits for the
    // URI request.
    suite->alertReceived = 1;
    ISHELL_SetTimer(suite->base.shell, 10000, AlertTimeout, suite);
}

// Passes only when the alert was handled before the URI came. The apps are killed on either
// outcome.
void UriAfterAlert(SessionSuite *suite, uint16_t, XRTDWord)
{
    ISHELL_CancelTimer(suite->base.shell, nullptr, suite);
    if (suite->alertReceived) {
        PASS(suite, "");
    } else {
        FAIL(suite, "Alert not received before URI request");
    }
    Session_KillAll(suite);
}

// Runs as the continuation once Alert2 has started. It starts the MIDlet alert applet, binds
// handler slots 1 and 2 to events 0x7134 and 0x7135, and registers the alert and uri_request
// delegates.
void AlertSetUp(SessionSuite *suite)
{
    ISHELL_StartApplet(suite->base.shell, jams_XRTCLSID_MIDletAlert, nullptr);
    suite->alertReceived = 0;
    suite->wordHandlers[1] = AlertRaised;
    suite->rec1.clsId = XRTCLSID_TESTAGENT;
    suite->rec1.eventCode = 0x7134;
    suite->wordHandlers[2] = UriAfterAlert;
    suite->rec2.clsId = XRTCLSID_TESTAGENT;
    suite->rec2.eventCode = 0x7135;
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "alert", "", &suite->rec1);
        jams_IAppControl_SetDelegate(suite->control, "uri_request", "elk", &suite->rec2);
    }
    ISHELL_SetTimer(suite->base.shell, 10000, AlertTimeout, suite);
}

// Bound to slot 0 for the app_started event. It removes that delegate and clears its record and
// slot, so a later start event is not handled again.
void AppStarted(SessionSuite *suite, uint16_t wParam, XRTDWord)
{
    ISHELL_CancelTimer(suite->base.shell, StartTimeout, suite);
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "app_started", "unregister", &suite->recStarted);
    }
    H->memset(&suite->recStarted, 0, sizeof(suite->recStarted));
    suite->wordHandlers[0] = nullptr;
    suite->sessionId = wParam;
    ReleaseHeld(suite->session);
    if (!suite->control ||
        jams_IAppControl_GetAppSession(suite->control, suite->sessionId, &suite->session) != XRT_SUCCESS ||
        !suite->session) {
        FAIL(suite, "jams_IAppControl_GetAppSession failed");
        Session_KillAll(suite);
        return;
    }
    SESSION_TRACE("ELKJAMS_IAPPSESSION: App started - running test");
    // The continuation set by the case, AlertSetUp for HandleAlert.2, runs only once the session
    // has been fetched.
    if (suite->continuation) {
        suite->continuation(suite);
    }
}

} // namespace

// Resets all the install state before the walk, so a rerun starts at index 0 with an empty failure
// list.
void Case_InstallOnce(IELKExt *ext)
{
    SessionSuite *suite = SessionOf(ext);
    IELKLOG_Start(SESSION_LOG(suite), 0, 1, "ELKjams_IAppSession_FirstTimeInstall. First time install");
    suite->caseEnded = 0;
    suite->yielded = 0;
    InstallOnce *once = &suite->once;
    OnceReleaseObjects(once);
    once->jadPath[0] = once->jarPath[0] = once->name[0] = once->vendor[0] = 0;
    once->failures[0] = 0;
    once->failed = 0;
    once->index = 0;
    OnceEntryStep(suite);
}

void Case_AddRef1(IELKExt *ext)
{
    // Each plain session case differs only in title, event code (0x7121 to 0x712B) and handler.
    const LaunchPlan plan = SessionLaunch("jams_IAppSession_AddRef - Check return.", 0x7124, AddRefOnEvent);
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

void Case_Release1(IELKExt *ext)
{
    const LaunchPlan plan = SessionLaunch("jams_IAppSession_Release - Check return..", 0x7125, Release1OnEvent);
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

void Case_Release2(IELKExt *ext)
{
    const LaunchPlan plan = SessionLaunch("jams_IAppSession_Release - Check return..", 0x7126, Release2OnEvent);
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

void Case_QueryInterface1(IELKExt *ext)
{
    QueryCase(ext, kQueries[0]);
}
void Case_QueryInterface2(IELKExt *ext)
{
    QueryCase(ext, kQueries[1]);
}
void Case_QueryInterface3(IELKExt *ext)
{
    QueryCase(ext, kQueries[2]);
}
void Case_QueryInterface4(IELKExt *ext)
{
    QueryCase(ext, kQueries[3]);
}

void Case_SetPermissionQuery1(IELKExt *ext)
{
    PermissionCase(ext, kPermissions[0]);
}
void Case_SetPermissionQuery2(IELKExt *ext)
{
    PermissionCase(ext, kPermissions[1]);
}
void Case_SetPermissionQuery3(IELKExt *ext)
{
    PermissionCase(ext, kPermissions[2]);
}

void Case_SetPermissionQuery4(IELKExt *ext)
{
    SessionSuite *suite = SessionOf(ext);
    const LaunchPlan plan = {" jams_IAppSession_SetPermissionQuery - Interrupted.",
                             "ConnectRequest4",
                             "permission_query",
                             0x7132,
                             nullptr,
                             Session_PermissionTimeout,
                             10000,
                             InterruptedAsked};
    Session_Launch(suite, &plan, nullptr);
    // Runs after Session_Launch returns, to pick the newest session for InterruptedAsked.
    KeepLastSession(suite);
}

void Case_GetApp1(IELKExt *ext)
{
    const LaunchPlan plan = SessionLaunch("jams_IAppSession_GetApp - Gets an installed app. ", 0x7121, GetApp1OnEvent);
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

void Case_GetApp2(IELKExt *ext)
{
    // The MIDlet slot is null here, unlike every plan built by SessionLaunch.
    const LaunchPlan plan = {"jams_IAppSession_GetApp - Gets an uninstalled app.",
                             nullptr,
                             "app_started",
                             0x7122,
                             nullptr,
                             nullptr,
                             8000,
                             GetApp2OnEvent};
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

void Case_Kill1(IELKExt *ext)
{
    const LaunchPlan plan = SessionLaunch("jams_IAppSession_Kill - Running app. ", 0x7123, KillOnEvent);
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

void Case_HandleAlert1(IELKExt *ext)
{
    const LaunchPlan plan = SessionLaunch("jams_IAppSession_HandleAlert - No alert.", 0x712B, HandleAlert1OnEvent);
    Session_Launch(SessionOf(ext), &plan, nullptr);
}

// HandleAlert.2 launches Alert2 itself rather than through Session_Launch, and binds its own
// app_started record 0x7133.
void Case_HandleAlert2(IELKExt *ext)
{
    SessionSuite *suite = SessionOf(ext);
    IELKLOG_Start(SESSION_LOG(suite), 0, 1, "jams_IAppSession_HandleAlert - ams://useralert alert.");
    suite->yielded = 0;
    Session_Prepare(suite, "Unknown", "Alert2", "alert");
    suite->continuation = AlertSetUp;
    suite->wordHandlers[0] = AppStarted;
    suite->recStarted.clsId = XRTCLSID_TESTAGENT;
    suite->recStarted.eventCode = 0x7133;
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "app_started", nullptr, &suite->recStarted);
    }
    jams_IApp *app = nullptr;
    XRTResult r = suite->control ? jams_IAppControl_FindApp(suite->control, "Unknown", "Alert2", &app) : XRT_EFAILED;
    if (r != XRT_SUCCESS || !app) {
        FAIL(suite, "Failed to get app (vendor = %s, name = %s)", "Unknown", "Alert2");
        ReleaseHeld(app);
        Session_EndCase(suite);
        return;
    }
    r = jams_IAppControl_LaunchApp(suite->control, app, 1);
    // The app is needed only for the launch and is released right after it.
    jams_IApp_Release(app);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "Failed to launch app (vendor = %s, name = %s)", "Unknown", "Alert2");
        Session_EndCase(suite);
        return;
    }
    // Start has 10000 to arrive. The case yields only on this path; every failure above ends it at
    // once.
    ISHELL_SetTimer(suite->base.shell, 10000, StartTimeout, suite);
    suite->yielded = 1;
    IELKEXT_Yield(ext);
}
