/* The Java application-session suite's property cases ("jams_IID_IProperty.1" to ".32"): each
 * launches a test MIDlet, waits for its event, takes the running session's jams_IProperty and
 * either reads one property and judges its value, or tries to write it and expects the write to be
 * refused (every session property is read-only). */
#include "SessionSuite.h"

namespace {

// Chooses how Session_RunPropertyCase starts a case. Both alert kinds go to RunAlertCase.
// LAUNCH_UNINSTALLED hands Session_Launch a null midlet. Every other kind goes through
// Session_Launch. The own flows of LAUNCH_SPECIAL rows (.13, .23, .25) are picked by case number,
// not by this value.
enum Launch {
    LAUNCH_INSTALLED,   /* the launch procedure */
    LAUNCH_UNINSTALLED, /* UninstalledApp1 without install */
    LAUNCH_ALERT,       /* Alert1, the test agent started after 1000 ms, the generic timeout */
    LAUNCH_ALERT_PERM,  /* as LAUNCH_ALERT with the permission timeout */
    LAUNCH_SPECIAL      /* a flow of its own */
};

// How RunCheck judges a value that was read. EXPECT_LAUNCH_JAD and EXPECT_LAUNCH_JAR compare
// against the suite's jadPath and jarPath. EXPECT_NUMBER passes only when the value parses to 7.
// Set rows and LAUNCH_SPECIAL rows carry EXPECT_EMPTY as filler, and RunCheck never judges it for
// them.
enum Expect { EXPECT_NON_EMPTY, EXPECT_EMPTY, EXPECT_EQUALS, EXPECT_LAUNCH_JAD, EXPECT_LAUNCH_JAR, EXPECT_NUMBER };

} // namespace

// One property case. The number is matched against the n given to Session_RunPropertyCase and also
// yields the delegate event code through CodeOf. Alert rows have their midlet and event fields
// ignored, because RunAlertCase prepares Alert1 and "alert" itself.
struct SessionPropCase {
    int number;
    const char *title;
    Launch launch;
    const char *midlet;
    const char *event;
    // The time limit Session_Launch gets for non-alert rows. Alert rows are timed instead by the
    // fixed 10000 ms timer that StartAgentStep arms.
    int32_t limitMs;
    const char *property;
    /* Set check when setValue is given: refused passes with refusedText, accepted fails. */
    const char *setValue;
    const char *refusedText;
    const char *acceptedText;
    /* Get check: a failed read gives getFailText (a pass when getFailPasses); otherwise the value
     * is judged. */
    uint8_t getFailPasses;
    const char *getFailText;
    Expect expect;
    const char *expected;
    const char *passText;
    const char *failText;
};

namespace {

// Shared by many rows: the default midlet, the ordinary start event, and the event of the
// permission-query rows (16 to 22).
const char kLfs[] = "LaunchAppForSession";
const char kStarted[] = "app_started";
const char kAsked[] = "permission_query";

// Leaves setValue, refusedText and acceptedText null, so RunCheck takes the read path for these
// rows.
#define GET_CASE(n, title, launch, midlet, event, limit, prop, failPasses, failText, expect, expected, pass, fail)     \
    {                                                                                                                  \
        n, title, launch, midlet, event, limit, prop, nullptr, nullptr, nullptr, failPasses, failText, expect,         \
            expected, pass, fail                                                                                       \
    }
// Fills every read field with zero, null or EXPECT_EMPTY; RunCheck returns after the Set, so none
// of them is read.
#define SET_CASE(n, title, launch, midlet, event, limit, prop, value, refused, accepted)                               \
    {                                                                                                                  \
        n, title, launch, midlet, event, limit, prop, value, refused, accepted, 0, nullptr, EXPECT_EMPTY, nullptr,     \
            nullptr, nullptr                                                                                           \
    }

// Looked up by a linear scan on number, so the row order does not matter. If a number appeared
// twice, the later row would win.
const SessionPropCase kPropCases[] = {
    GET_CASE(1, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get initial_java_classname", LAUNCH_INSTALLED,
             kLfs, kStarted, 8000, "initial_java_classname", 0,
             "jams_IProperty_Get returned %d for the initial_java_classname property", EXPECT_NON_EMPTY, nullptr,
             "jams_IProperty_Get retrieved the initial_java_classname as \" %s \"",
             "jams_IProperty_Get retrieved the initial_java_classname as \" %s \""),
    SET_CASE(2, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set initial_java_classname", LAUNCH_INSTALLED,
             kLfs, kStarted, 8000, "initial_java_classname", "fs:/mod/java_ams/category/00000000/Simple555.ids",
             "jams_IProperty_Set returned %d for the initial_java_classname property.The initial_java_classname is not "
             "settable",
             "jams_IProperty_Set returned %d for the initial_java_classname property"),
    GET_CASE(3, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get uninstalled_jad_uri (installed)",
             LAUNCH_INSTALLED, kLfs, kStarted, 8000, "uninstalled_jad_uri", 0,
             "jams_IProperty_Get returned %d for the uninstalled_jad_uri property", EXPECT_EMPTY, nullptr,
             "jams_IProperty_Get retrieved the empty uninstalled_jad_uri",
             "jams_IProperty_Get retrieved the uninstalled_jad_uri as \" %s \" "),
    GET_CASE(4, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get uninstalled_jad_uri (uninstalled)",
             LAUNCH_UNINSTALLED, nullptr, kStarted, 8000, "uninstalled_jad_uri", 0,
             "jams_IProperty_Get returned %d for the uninstalled_jad_uri property", EXPECT_LAUNCH_JAD, nullptr,
             "JAD URI \"%s\" is the same used to launch the app ",
             "JAD URI \" %s \" is NOT the same used to launch the app "),
    SET_CASE(5, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set uninstalled_jad_uri", LAUNCH_UNINSTALLED,
             nullptr, kStarted, 8000, "uninstalled_jad_uri", "fs:/shared/UninstalledApp1.jad",
             "jams_IProperty_Set returned %d. \" uninstalled_jad_uri \" is not settable",
             "jams_IProperty_Set returned %d. \" uninstalled_jad_uri \" must not be settable "),
    GET_CASE(6, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get uninstalled_jar_uri (installed)",
             LAUNCH_INSTALLED, kLfs, kStarted, 8000, "uninstalled_jar_uri", 0,
             "jams_IProperty_Get returned %d for the uninstalled_jar_uri property", EXPECT_EMPTY, nullptr,
             "jams_IProperty_Get retrieved the empty uninstalled_jar_uri",
             "jams_IProperty_Get retrieved the uninstalled_jar_uri as \" %s \" "),
    GET_CASE(7, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get uninstalled_jar_uri (uninstalled)",
             LAUNCH_UNINSTALLED, nullptr, kStarted, 8000, "uninstalled_jar_uri", 0,
             "jams_IProperty_Get returned %d for the uninstalled_jar_uri property", EXPECT_LAUNCH_JAR, nullptr,
             "JAR URI \"%s\" is the same used to launch the app ",
             "JAR URI \" %s \" is NOT the same used to launch the app "),
    SET_CASE(8, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set uninstalled_jar_uri", LAUNCH_UNINSTALLED,
             nullptr, kStarted, 8000, "uninstalled_jar_uri", "fs:/shared/UninstalledApp1.jar",
             "jams_IProperty_Set returned %d. \" uninstalled_jar_uri \" is not settable",
             "jams_IProperty_Set returned %d. \" uninstalled_jar_uri \" must not be settable "),
    GET_CASE(9, " jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get alert (empty)", LAUNCH_INSTALLED, kLfs,
             kStarted, 8000, "alert", 1, "jams_IProperty_Get returned %d for \" alert \" property", EXPECT_EMPTY,
             nullptr, "jams_IProperty_Get returned empty string",
             "jams_IProperty_Get returned non empty string \" %s \" "),
    GET_CASE(10, " jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get alert (non-empty)", LAUNCH_ALERT, "Alert1",
             "alert", 10000, "alert", 1, "jams_IProperty_Get returned %d for \" alert \" property", EXPECT_EQUALS,
             "ams://useralert", "jams_IProperty_Get returned \" %s \" ",
             "jams_IProperty_Get returned non empty string \" %s \" "),
    SET_CASE(11, " jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set alert", LAUNCH_INSTALLED, kLfs, kStarted,
             8000, "alert", "FALSE", "jams_IProperty_Set returned %d. \" alert \" is not settable",
             "jams_IProperty_Set returned %d. \" alert \" must not be settable "),
    GET_CASE(12, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get uri_request (empty)", LAUNCH_INSTALLED,
             kLfs, kStarted, 8000, "uri_request", 1, "jams_IProperty_Get returned %d for \" uri_request \" property",
             EXPECT_EMPTY, nullptr, "jams_IProperty_Get returned empty string",
             "jams_IProperty_Get returned non empty string \" %s \" "),
    GET_CASE(13, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get uri_request (multiple)", LAUNCH_SPECIAL,
             "MultipleUri", "uri_request", 5000, "uri_request", 0, nullptr, EXPECT_EMPTY, nullptr, nullptr, nullptr),
    SET_CASE(14, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set uri_request (multiple)", LAUNCH_INSTALLED,
             kLfs, kStarted, 5000, "uri_request", "FALSE",
             "jams_IProperty_Set returned %d. \" uri_request \" is not settable",
             "jams_IProperty_Set returned %d. \" uri_request \" must not be settable "),
    GET_CASE(15, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get perm_query_name (empty)", LAUNCH_INSTALLED,
             kLfs, kStarted, 8000, "perm_query_name", 1,
             "jams_IProperty_Get returned %d for \" perm_query_name \" property", EXPECT_EMPTY, nullptr,
             "jams_IProperty_Get returned empty string", "jams_IProperty_Get returned non empty string \" %s \" "),
    GET_CASE(16, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get perm_query_name (active)", LAUNCH_INSTALLED,
             "ConnectRequest1", kAsked, 5000, "perm_query_name", 0,
             "jams_IProperty_Get returned %d for the perm_query_name property", EXPECT_EQUALS,
             "javax.microedition.io.Connector.http", "The value of \" perm_query_name \" is \" %s \" ",
             "The value of \" perm_query_name \" is \" %s \"  "),
    SET_CASE(17, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set perm_query_name ", LAUNCH_INSTALLED,
             "ConnectRequest1", kAsked, 5000, "perm_query_name", "javax.microedition.io",
             "The \"perm_query_name\" property is not settable ",
             "The \"perm_query_name\" property must not be settable "),
    GET_CASE(18, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get perm_query_resource (empty)",
             LAUNCH_INSTALLED, kLfs, kStarted, 8000, "perm_query_resource", 1,
             "jams_IProperty_Get returned %d for \" perm_query_resource \" property", EXPECT_EMPTY, nullptr,
             "jams_IProperty_Get returned empty string", "jams_IProperty_Get returned non empty string \" %s \" "),
    GET_CASE(19, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get perm_query_name (active)", LAUNCH_INSTALLED,
             "ConnectRequest2", kAsked, 10000, "perm_query_resource", 0,
             "jams_IProperty_Get returned %d for the perm_query_resource property", EXPECT_NON_EMPTY, nullptr,
             "The value of \" perm_query_resource \" is \" %s \" ",
             "The value of \" perm_query_resource \" is \" %s \"  "),
    SET_CASE(20, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set perm_query_resource ", LAUNCH_INSTALLED,
             "ConnectRequest2", kAsked, 10000, "perm_query_resource", "javax.microedition.io",
             "The \"perm_query_resource\" property is not settable ",
             "The \"perm_query_resource\" property must not be settable "),
    GET_CASE(21, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get perm_query_group_num", LAUNCH_INSTALLED,
             "ConnectRequest2", kAsked, 10000, "perm_query_group_num", 0,
             "jams_IProperty_Get returned %d for the perm_query_group_num property", EXPECT_NUMBER, nullptr,
             "The value of \" perm_query_group_num \" is \" %d \" ",
             "The value of \" perm_query_group_num \" is \" %d \"  "),
    SET_CASE(22, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set perm_query_group_num ", LAUNCH_INSTALLED,
             "ConnectRequest2", kAsked, 10000, "perm_query_group_num", "9",
             "The \"perm_query_group_num\" property is not settable ",
             "The \"perm_query_group_num\" property must not be settable "),
    GET_CASE(23, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get app_session_id", LAUNCH_SPECIAL, kLfs,
             kStarted, 8000, "app_session_id", 0, nullptr, EXPECT_EMPTY, nullptr, nullptr, nullptr),
    SET_CASE(24, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set app_session_id ", LAUNCH_INSTALLED, kLfs,
             kStarted, 8000, "app_session_id", "3", "The \"app_session_id\" property is not settable ",
             "The \"app_session_id\" property must not be settable "),
    GET_CASE(25, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get moss_class_id", LAUNCH_SPECIAL, kLfs,
             kStarted, 8000, "moss_class_id", 0, nullptr, EXPECT_EMPTY, nullptr, nullptr, nullptr),
    SET_CASE(26, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set moss_class_id ", LAUNCH_INSTALLED, kLfs,
             kStarted, 8000, "moss_class_id", "3", "The \"moss_class_id\" property is not settable ",
             "The \"moss_class_id\" property must not be settable "),
    GET_CASE(27, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get is_installed (FALSE)", LAUNCH_UNINSTALLED,
             nullptr, kStarted, 8000, "is_installed", 0, "jams_IProperty_Get returned %d for the is_installed property",
             EXPECT_EQUALS, "false", "The \" is_installed \" property returned %s ",
             "The \" is_installed \" property returned %s "),
    GET_CASE(28, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get is_installed (TRUE) ", LAUNCH_INSTALLED,
             kLfs, kStarted, 8000, "is_installed", 0, "jams_IProperty_Get returned %d for the is_installed property",
             EXPECT_EQUALS, "true", "The \" is_installed \" property returned %s ",
             "The \" is_installed \" property returned %s "),
    SET_CASE(29, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set is_installed ", LAUNCH_INSTALLED, kLfs,
             kStarted, 8000, "is_installed", "true", "The \"is_installed\" property is not settable ",
             "The \"is_installed\" property must not be settable "),
    GET_CASE(30, "jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get has_alert (FALSE) ", LAUNCH_INSTALLED, kLfs,
             kStarted, 8000, "has_alert", 0, "jams_IProperty_Get returned %d for the has_alert property", EXPECT_EQUALS,
             "false", "The \" has_alert \" property returned %s ", "The \" has_alert \" property returned %s "),
    GET_CASE(31, " jams_IAppSession_QueryInterface(jams_IID_IProperty) - Get has_alert (TRUE)", LAUNCH_ALERT_PERM,
             "Alert1", "alert", 10000, "has_alert", 1, "jams_IProperty_Get returned %d for \" has_alert \" property",
             EXPECT_EQUALS, "true", "jams_IProperty_Get returned true", "jams_IProperty_Get returned  \"%s\""),
    SET_CASE(32, " jams_IAppSession_QueryInterface(jams_IID_IProperty) - Set has_alert", LAUNCH_ALERT_PERM, "Alert1",
             "alert", 10000, "has_alert", "FALSE", "The \"has_alert\" property is not settable ",
             "The \"has_alert\" property must not be settable "),
};

#undef GET_CASE
#undef SET_CASE

/* Delegate event codes: .1 to .14 from 0x7100, .15 on from 0x710F. */
uint16_t CodeOf(int n)
{
    // Worked values: n=1 gives 0x7100, n=14 gives 0x710D, n=15 gives 0x710F and n=32 gives 0x7120,
    // so 0x710E is never produced.
    return (uint16_t)(n <= 14 ? 0x7100 + (n - 1) : 0x7100 + n);
}

// Releases through the object's own pvt->Release and then nulls the caller's pointer. A null
// pointer is skipped, and a second call on the same pointer does nothing.
template <typename T> void ReleaseHeld(T *&object)
{
    if (object) {
        object->pvt->Release(object);
        object = nullptr;
    }
}

/* The check of a plain case on the session's properties. */
void RunCheck(SessionSuite *suite, const SessionPropCase *pc)
{
    // A non-null setValue picks the write path. A successful Set fails the case because the
    // property should be read-only, and both texts print the returned code.
    if (pc->setValue) {
        const XRTResult r = jams_IProperty_Set(suite->props, pc->property, pc->setValue);
        if (r != XRT_SUCCESS) {
            PASS(suite, pc->refusedText, (int)r);
        } else {
            FAIL(suite, pc->acceptedText, (int)r);
        }
        return;
    }
    // Session_Get is given the buffer size, so a read value is bounded by kTextMax.
    char value[kTextMax];
    const XRTResult r = Session_Get(suite->props, pc->property, value, sizeof(value));
    // A failed read ends the check here without judging the value. Whether that is a pass depends
    // only on getFailPasses.
    if (r != XRT_SUCCESS) {
        if (pc->getFailPasses) {
            PASS(suite, pc->getFailText, (int)r);
        } else {
            FAIL(suite, pc->getFailText, (int)r);
        }
        return;
    }
    // Starts false, so an Expect value that no case handles ends in FAIL.
    XRTBool good = 0;
    switch (pc->expect) {
    case EXPECT_NON_EMPTY:
        good = value[0] != 0;
        break;
    case EXPECT_EMPTY:
        good = value[0] == 0;
        break;
    case EXPECT_EQUALS:
        good = Session_StrEq(value, pc->expected);
        break;
    case EXPECT_LAUNCH_JAD:
        good = Session_StrEq(value, suite->jadPath);
        break;
    case EXPECT_LAUNCH_JAR:
        good = Session_StrEq(value, suite->jarPath);
        break;
    // Parsed in base 10 and compared with 7; the texts take %d, so this branch reports and returns
    // on its own. For example, "7" passes, while "" or "abc" parse to 0 and fail.
    case EXPECT_NUMBER: {
        const int number = (int)H->strtol(value, nullptr, 10);
        if (number == 7) {
            PASS(suite, pc->passText, number);
        } else {
            FAIL(suite, pc->failText, number);
        }
        return;
    }
    }
    // The pass and fail texts are formatted with the read string. For EXPECT_EMPTY rows that is
    // the empty string.
    if (good) {
        PASS(suite, pc->passText, value);
    } else {
        FAIL(suite, pc->failText, value);
    }
}

// The onEvent of plain cases. When Session_Verify reports false, this returns without checking or
// calling Session_EndCase.
void PlainOnEvent(SessionSuite *suite)
{
    if (!Session_Verify(suite, 1, nullptr)) {
        return;
    }
    // Reads suite->prop, which Session_RunPropertyCase sets again after Session_Launch has
    // prepared the case.
    RunCheck(suite, suite->prop);
    Session_EndCase(suite);
}

/* ---- the alert cases (.10, .31, .32) ---- */

void AlertCaseOnEvent(SessionSuite *suite)
{
    // The rec1 handler for alert cases: it runs the row's ordinary check and then removes the
    // "uri_request" delegate.
    if (!Session_Verify(suite, 1, nullptr)) {
        return;
    }
    // Case .10 reads "alert", and .31 and .32 read or write "has_alert", through the same RunCheck
    // as plain cases.
    RunCheck(suite, suite->prop);
    /* Record 2 consumes "uri_request" events with code 0: end of case would leave it, so it goes
     * here, for every alert case. */
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "uri_request", "unregister", &suite->rec2);
    }
    // Zeroing rec2 after unregistering leaves no clsId or event code behind for the next case.
    H->memset(&suite->rec2, 0, sizeof(suite->rec2));
    Session_EndCase(suite);
}

// Chosen for LAUNCH_ALERT_PERM rows. It does the same rec2 cleanup as AlertCaseOnEvent before
// Session_PermissionTimeout takes over, so a timed-out case does not leave the delegate
// registered.
void AlertPermissionTimeout(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "uri_request", "unregister", &suite->rec2);
    }
    H->memset(&suite->rec2, 0, sizeof(suite->rec2));
    Session_PermissionTimeout(context);
}

// The LAUNCH_ALERT counterpart of AlertPermissionTimeout; it differs only in handing over to
// Session_GenericTimeout.
void AlertGenericTimeout(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "uri_request", "unregister", &suite->rec2);
    }
    H->memset(&suite->rec2, 0, sizeof(suite->rec2));
    Session_GenericTimeout(context);
}

// Runs 1000 ms after a successful launch. It starts the test agent and only then arms
// suite->timeout for 10000 ms, so the case limit counts from the agent start.
void StartAgentStep(void *context)
{
    SessionSuite *suite = (SessionSuite *)context;
    ISHELL_StartApplet(suite->base.shell, XRTCLSID_TESTAGENT, nullptr);
    ISHELL_SetTimer(suite->base.shell, 10000, suite->timeout, suite);
}

// Runs alert cases (.10, .31, .32) without Session_Launch. It registers two delegates, launches
// Alert1, delays the agent start by a timer and yields until an event or a timeout.
void RunAlertCase(SessionSuite *suite, const SessionPropCase *pc)
{
    IELKLOG_Start(SESSION_LOG(suite), 0, 1, pc->title);
    suite->yielded = 0;
    // The vendor, name and event are fixed here, so the row's midlet and event fields have no
    // effect on alert cases.
    Session_Prepare(suite, "Unknown", "Alert1", "alert");
    // Set after Session_Prepare so that AlertCaseOnEvent finds the current row.
    suite->prop = pc;
    // The same choice is later armed by StartAgentStep through suite->timeout.
    suite->timeout = pc->launch == LAUNCH_ALERT ? AlertGenericTimeout : AlertPermissionTimeout;
    suite->onRec1 = AlertCaseOnEvent;
    // With no app found, the case is closed by hand: held objects are released, caseEnded is set
    // and the test resumed, all without Session_EndCase.
    if (suite->notFound) {
        FAIL(suite, "The Input Midlet \" %s \" with the vendor name \" %s \" not found", suite->name, suite->vendor);
        Session_ReleaseHeld(suite);
        suite->caseEnded = 1;
        IELKEXT_ResumeTest((IELKExt *)(void *)suite);
        return;
    }
    // rec1 takes the case's own code for "alert" (0x7109 for .10, 0x711F for .31, 0x7120 for .32).
    // rec2 takes the "uri_request" events with code 0.
    suite->rec1.clsId = XRTCLSID_TESTAGENT;
    suite->rec1.eventCode = CodeOf(pc->number);
    suite->rec2.clsId = XRTCLSID_TESTAGENT;
    suite->rec2.eventCode = 0;
    if (suite->control) {
        jams_IAppControl_SetDelegate(suite->control, "alert", "", &suite->rec1);
        jams_IAppControl_SetDelegate(suite->control, "uri_request", "ams", &suite->rec2);
    }
    // Only the permission variant names a second awaited event.
    if (pc->launch == LAUNCH_ALERT_PERM) {
        H->strlcpy(suite->eventName2, "uri_request", kTextMax);
    }
    // With no control, XRT_EFAILED is used, so the missing control is logged through the same
    // failure text as a refused launch.
    const XRTResult r = suite->control ? jams_IAppControl_LaunchApp(suite->control, suite->app, 1) : XRT_EFAILED;
    if (r != XRT_SUCCESS) {
        FAIL(suite, "The jams_IAppControl_LaunchApp returned %d", (int)r);
        // rec2 is unregistered before ending, as on every other exit after registration.
        if (suite->control) {
            jams_IAppControl_SetDelegate(suite->control, "uri_request", "unregister", &suite->rec2);
        }
        Session_EndCase(suite);
        return;
    }
    // The yield hands control back; the case resumes in StartAgentStep, AlertCaseOnEvent or the
    // chosen timeout.
    ISHELL_SetTimer(suite->base.shell, 1000, StartAgentStep, suite);
    IELKEXT_Yield((IELKExt *)(void *)suite);
}

/* ---- .13: several requests ---- */

void MultipleUriOnEvent(SessionSuite *suite)
{
    // The first event for .13 only restarts the wait: the generic timer is cancelled and re-armed
    // for 5000 ms, and secondPhase marks that the next event does the reads.
    ISHELL_CancelTimer(suite->base.shell, Session_GenericTimeout, suite);
    if (!suite->secondPhase) {
        suite->secondPhase = 1;
        ISHELL_SetTimer(suite->base.shell, 5000, Session_GenericTimeout, suite);
        return;
    }
    // From the second event on, the session must verify before its queued URIs are read.
    if (!Session_Verify(suite, 1, nullptr)) {
        return;
    }
    char value[kTextMax];
    // "uri_request" is read three times in a row. It must give "elk:1", then "elk:2", then an
    // empty string once both requests have been taken. The else-if chain stops at the first
    // failure, so later reads are skipped.
    XRTResult r = Session_Get(suite->props, "uri_request", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "First jams_IProperty_Get returned %d for the uri_request property", (int)r);
    } else if (!Session_StrEq(value, "elk:1")) {
        FAIL(suite, "first jams_IProperty_GetProperty for \"uri_request\" is not\"elk:1\". It is \"  %s \" ", value);
    } else if ((r = Session_Get(suite->props, "uri_request", value, sizeof(value))) != XRT_SUCCESS) {
        FAIL(suite, "Second  jams_IProperty_Get returned %d for the uri_request property", (int)r);
    } else if (!Session_StrEq(value, "elk:2")) {
        FAIL(suite, "Second jams_IProperty_GetProperty for \"uri_request\" is not\"elk:2\". It is \"  %s \" ", value);
    } else if ((r = Session_Get(suite->props, "uri_request", value, sizeof(value))) != XRT_SUCCESS) {
        FAIL(suite, "Third  jams_IProperty_Get returned %d for the uri_request property", (int)r);
    } else if (value[0]) {
        // A third read that is not empty fails with no text.
        FAIL(suite, "");
    } else {
        PASS(suite, "Success");
    }
    if (suite->control) {
        // Unregisters rec1 with the "elk" filter, the same filter Session_RunPropertyCase set for
        // case 13.
        jams_IAppControl_SetDelegate(suite->control, "uri_request", "elk,unregister", &suite->rec1);
    }
    Session_EndCase(suite);
}

/* ---- .23 and .25: two launches whose values must differ ---- */

void SecondLaunchOnEvent(SessionSuite *suite)
{
    // The second event of .23 or .25. The first value was stored in firstValue; the second app's
    // value must differ from it.
    const SessionPropCase *pc = suite->prop;
    // Only .23 and .25 reach here, so this flag just chooses between the moss_class_id and
    // app_session_id texts.
    const XRTBool classId = pc->number == 25;
    ISHELL_CancelTimer(suite->base.shell, suite->timeout, suite);
    // Both references are dropped before they are fetched again, so the second session and its
    // property interface replace them without the old ones staying held.
    ReleaseHeld(suite->session2);
    ReleaseHeld(suite->props);
    // The && chain stops at the first failed step, so QueryInterface is never called on a null
    // session.
    const XRTBool ok =
        suite->control &&
        jams_IAppControl_GetAppSession(suite->control, suite->sessionId, &suite->session2) == XRT_SUCCESS &&
        suite->session2 &&
        jams_IAppSession_QueryInterface(suite->session2, jams_XRTIID_IProperty, &suite->props) == XRT_SUCCESS &&
        suite->props;
    if (!ok) {
        FAIL(suite, "jams_IAppControl_GetAppSession / jams_IAppSession_QueryInterface failed for second app");
    } else if (Session_Get(suite->props, pc->property, suite->secondValue, kTextMax) != XRT_SUCCESS) {
        FAIL(suite, classId ? "jams_IProperty_Get failed for moss_class_id property for second app"
                            : "jams_IProperty_Get failed for app_session_id property for second app");
    } else if (!Session_StrEq(suite->firstValue, suite->secondValue)) {
        PASS(suite, classId ? "first moss_class_id is NOT equal to the second."
                            : "first app_session_id is NOT equal to the second.");
    } else {
        FAIL(suite,
             classId ? "first moss_class_id is equal to the second." : "first app_session_id is equal to the second.");
    }
    Session_EndCase(suite);
}

// Both events of .23 and .25 arrive here. secondPhase sends the second one to SecondLaunchOnEvent.
void FirstLaunchOnEvent(SessionSuite *suite)
{
    const SessionPropCase *pc = suite->prop;
    if (suite->secondPhase) {
        SecondLaunchOnEvent(suite);
        return;
    }
    if (!Session_Verify(suite, 1,
                        "jams_IAppControl_GetAppSession / jams_IAppSession_QueryInterface failed for first app")) {
        return;
    }
    // The value is kept in the suite because it must survive until the second event. A failed read
    // ends the case with no text.
    if (Session_Get(suite->props, pc->property, suite->firstValue, kTextMax) != XRT_SUCCESS) {
        FAIL(suite, "");
        Session_EndCase(suite);
        return;
    }
    // The held app is released before FindApp overwrites the pointer.
    ReleaseHeld(suite->app);
    // Both .23 and .25 use MultipleUri as the second app.
    if (!suite->control ||
        jams_IAppControl_FindApp(suite->control, "Unknown", "MultipleUri", &suite->app) != XRT_SUCCESS || !suite->app) {
        FAIL(suite, "The input midlet not found for second app");
        Session_EndCase(suite);
        return;
    }
    // The launch result is not checked. The 8000 ms generic timer bounds the wait if no event
    // follows.
    jams_IAppControl_LaunchApp(suite->control, suite->app, 1);
    ISHELL_SetTimer(suite->base.shell, 8000, Session_GenericTimeout, suite);
    suite->yielded = 1;
    IELKEXT_Yield((IELKExt *)(void *)suite);
    // Set after the yield call; any event that arrives while secondPhase is set goes to
    // SecondLaunchOnEvent.
    suite->secondPhase = 1;
    /* The first session is killed with the second at the end of the case. */
    ReleaseHeld(suite->props);
    // Only .25 drops the app reference here.
    if (pc->number == 25) {
        ReleaseHeld(suite->app);
    }
}

} // namespace

// Entry point of a property case by number. An n with no row returns silently, without logging or
// ending a case.
void Session_RunPropertyCase(IELKExt *ext, int n)
{
    SessionSuite *suite = SessionOf(ext);
    const SessionPropCase *pc = nullptr;
    // No break, so with duplicate numbers the last matching row is used.
    for (const SessionPropCase &candidate : kPropCases) {
        if (candidate.number == n) {
            pc = &candidate;
        }
    }
    if (!pc) {
        return;
    }
    // RunAlertCase sets this again after its Session_Prepare; plain cases set it again below,
    // after Session_Launch.
    suite->prop = pc;
    if (pc->launch == LAUNCH_ALERT || pc->launch == LAUNCH_ALERT_PERM) {
        RunAlertCase(suite, pc);
        return;
    }
    // Positional fields: title, midlet (null for LAUNCH_UNINSTALLED), event, code, two null slots
    // of which filter is one (case .13 sets it), time limit and handler.
    LaunchPlan plan = {pc->title,   pc->launch == LAUNCH_UNINSTALLED ? nullptr : pc->midlet,
                       pc->event,   CodeOf(n),
                       nullptr,     nullptr,
                       pc->limitMs, PlainOnEvent};
    // The special flows are picked by number. Case .13 adds the "elk" filter that
    // MultipleUriOnEvent later unregisters.
    if (n == 13) {
        plan.filter = "elk";
        plan.onEvent = MultipleUriOnEvent;
    } else if (n == 23 || n == 25) {
        plan.onEvent = FirstLaunchOnEvent;
    }
    Session_Launch(suite, &plan, nullptr);
    /* Session_Launch prepares the case afresh: the property case is set again behind it. */
    suite->prop = pc;
}
