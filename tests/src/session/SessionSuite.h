/* The Java application-session suite ("jams_IAppSession"), the test module of elksessiontests: what
 * its files share.
 *
 * A case launches a test MIDlet through the application control, registers delegates that send the
 * MIDlet's events ("app_started", "alert", "uri_request", "permission_query") to the test agent,
 * which hands them back to ELK and so to this module's event hook with the session ID; ELK steps
 * aside (IELKEXT_Yield) while the MIDlet runs. The case then takes the session named by the event
 * and checks its operations and properties. One case runs at a time: its state lives in the module
 * object and is set afresh by each case's preparation. */
#ifndef ELKSESSIONTESTS_SESSIONSUITE_H
#define ELKSESSIONTESTS_SESSIONSUITE_H

#include "ELKExt.h"
#include "elk/ITestAgent.h"
#include "jams/IAppControl.h"
#include "jams/IInstall.h"
#include "jams/IMIDletAlert.h"
#include "jams/IProperty.h"
#include "xrt/ISignal.h"
#include "xrt/XRT.h"

/* The class IDs elksessiontests answers for (its module information file declares the same classes). */
#define XRTCLSID_ELKSESSIONTESTS_TESTMODULE   0x01099C7Eu
#define XRTCLSID_ELKSESSIONTESTS_KERNELAPPLET 0x0106C67Cu
/* no user-mode applet */

#define H g_xrtHelpers

#define SESSION_TRACE(...)                                                                                             \
    do {                                                                                                               \
        g_xrtHelpers->dbgprintf("*dbgprintf-%d* %s:%d", 4, "ELKjams_IAppSession", __LINE__);                           \
        g_xrtHelpers->dbgprintf(__VA_ARGS__);                                                                          \
    } while (0)

enum { kTextMax = 64, kFailureListMax = 1000, kOnceEntries = 10 };

typedef struct SessionSuite SessionSuite;

/* What a case does when its registered event arrives (the session ID is stored first). */
typedef void (*SessionEventFn)(SessionSuite *suite);
/* Handlers of events 0x7133 to 0x7135: (module, 16-bit word, 32-bit word). */
typedef void (*SessionWordFn)(SessionSuite *suite, uint16_t wParam, XRTDWord dwParam);
typedef void (*SessionStepFn)(SessionSuite *suite);

/* The first-time install of the test MIDlets. */
typedef struct InstallOnce {
    char jadPath[kTextMax];
    char jarPath[kTextMax];
    char name[kTextMax];
    char vendor[kTextMax];
    jams_IAppControl *control;
    jams_IApp *app;
    jams_IInstall *installer;
    jams_IProperty *props;
    uint8_t failed;
    int32_t index;
    char failures[kFailureListMax + 1];
} InstallOnce;

struct SessionPropCase;

struct SessionSuite {
    ELKExtObject base;
    ISignalCBFactory *signalFactory;
    ISignal *signal;
    ISignalCtl *signalCtl;
    XRTCallback callback; /* what the next raise of the signal runs */

    /* case state */
    jams_IAppControl *control;
    jams_IApp *app;
    jams_IAppSession *session;
    jams_IAppSession *session2;
    jams_IProperty *props;
    jams_DelegateRecord rec1;
    jams_DelegateRecord rec2;
    jams_DelegateRecord recStarted; /* HandleAlert.2's "app_started" delegate */
    char vendor[kTextMax];
    char name[kTextMax];
    char jadPath[kTextMax];
    char jarPath[kTextMax];
    char eventName[kTextMax];
    char eventName2[kTextMax];
    XRTTimerFn timeout;
    uint8_t yielded;
    uint8_t notFound;
    uint8_t secondPhase;
    uint8_t alertReceived;
    uint8_t caseEnded;
    uint16_t sessionId;
    SessionEventFn onRec1;              /* the verification of record 1's event */
    SessionEventFn onRec2;              /* ... and of record 2's */
    SessionWordFn wordHandlers[3];      /* events 0x7133, 0x7134, 0x7135 */
    SessionStepFn continuation;         /* run once the MIDlet has started (HandleAlert.2) */
    const struct SessionPropCase *prop; /* the running property case */
    char firstValue[kTextMax];
    char secondValue[kTextMax];

    InstallOnce once;
};

static inline SessionSuite *SessionOf(IELKExt *ext)
{
    return (SessionSuite *)(void *)ext;
}

#define SESSION_LOG(s) ((s)->base.log)
#define PASS(s, ...)   IELKLOG_SetResultF(SESSION_LOG(s), ELKLOG_SUCCESS, 3, __VA_ARGS__)
#define FAIL(s, ...)   IELKLOG_SetResultF(SESSION_LOG(s), ELKLOG_FAILED, 3, __VA_ARGS__)

/* How a case launches its MIDlet. */
typedef struct LaunchPlan {
    const char *title;
    const char *name; /* MIDlet of vendor "Unknown"; null: the uninstalled launch */
    const char *eventName;
    uint16_t code;
    const char *filter; /* delegate filter of record 1; null for none */
    XRTTimerFn timeout; /* null: the generic timeout */
    int32_t limitMs;
    SessionEventFn onEvent; /* record 1's verification */
} LaunchPlan;

/* ---- machinery (SessionSuite.cpp) ---- */
void Session_Prepare(SessionSuite *suite, const char *vendor, const char *name, const char *eventName);
/* The launch procedure; `beforeLaunch` runs between registering record 1 and launching. */
void Session_Launch(SessionSuite *suite, const LaunchPlan *plan, SessionStepFn beforeLaunch);
/* Takes the session of the stored ID (and its properties when asked); false after a logged
 * failure that ended the case. */
XRTBool Session_Verify(SessionSuite *suite, XRTBool withProps, const char *failText);
void Session_EndCase(SessionSuite *suite);
void Session_KillAll(SessionSuite *suite);
void Session_RemoveRecord2(SessionSuite *suite);
void Session_ReleaseHeld(SessionSuite *suite);
void Session_SetCallback(SessionSuite *suite, XRTCallbackFn fn, void *data);
void Session_GenericTimeout(void *context);
void Session_PermissionTimeout(void *context);
XRTBool Session_StrEq(const char *a, const char *b);
XRTResult Session_Get(jams_IProperty *props, const char *name, char *buffer, uint32_t size);

/* ---- cases ---- */
void Case_InstallOnce(IELKExt *ext);
void Case_AddRef1(IELKExt *ext);
void Case_Release1(IELKExt *ext);
void Case_Release2(IELKExt *ext);
void Case_QueryInterface1(IELKExt *ext);
void Case_QueryInterface2(IELKExt *ext);
void Case_QueryInterface3(IELKExt *ext);
void Case_QueryInterface4(IELKExt *ext);
void Case_SetPermissionQuery1(IELKExt *ext);
void Case_SetPermissionQuery2(IELKExt *ext);
void Case_SetPermissionQuery3(IELKExt *ext);
void Case_SetPermissionQuery4(IELKExt *ext);
void Case_GetApp1(IELKExt *ext);
void Case_GetApp2(IELKExt *ext);
void Case_Kill1(IELKExt *ext);
void Case_HandleAlert1(IELKExt *ext);
void Case_HandleAlert2(IELKExt *ext);
/* The property case "jams_IID_IProperty.<n>". */
void Session_RunPropertyCase(IELKExt *ext, int n);

#endif
