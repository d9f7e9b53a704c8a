/* JavaSetup: one MIDlet suite through the Java application manager, step by step (see
 * javasetup/IJavaSetup.h). Everything runs on the platform's event loop; the completion handler is
 * entered only through the platform's delivery of the object's own signal. */
#include "JavaSetupInternal.h"

#include "jams/IApp.h"
#include "jams/IInstall.h"
#include "jams/IProperty.h"
#include "xrt/IFileMgr.h"
#include "xrt/ISignal.h"
#include "xrt/XRTHelpers.h"

// Bytes moved per read/write pair when copying the JAR; a 300-byte JAR takes reads of 128, 128 and
// 44 bytes, then a read of 0 ends the loop.
#define JAVASETUP_COPY_CHUNK    128
// Size of the buffers that receive the "jar_filename" and "extended_error" property texts.
#define JAVASETUP_PROPERTY_SIZE 128

// One install run per object: the paths are owned copies, the shell is held from creation to final
// release, and installer, properties, app, both signals and the file manager belong to the current
// run. The installer reports the end of each step by raising ownSignal, which runs
// JavaSetup_OnStepDone. The client learns of progress only through clientSignal.
typedef struct JavaSetup {
    const IJavaSetupVtbl *pvt;
    uint32_t refs;
    IShell *shell;
    char *jadPath;
    char *jarPath;
    int32_t state;
    int32_t error;
    ISignal *clientSignal;
    jams_IInstall *installer;
    jams_IProperty *properties;
    jams_IApp *app;
    ISignal *ownSignal;
    ISignalCtl *ownSignalCtl;
    IFileMgr *fileMgr;
} JavaSetup;

static void JavaSetup_RunStep(JavaSetup *me);

static uint32_t JavaSetup_AddRef(IJavaSetup *po)
{
    JavaSetup *me = (JavaSetup *)po;
    return ++me->refs;
}

// Drops every object of the current run but keeps the shell and the paths. The control is detached
// before it is released so the completion handler never runs again for this object.
static void JavaSetup_ReleaseHeld(JavaSetup *me)
{
    XRT_RELEASEIF(me->clientSignal);
    XRT_RELEASEIF(me->installer);
    XRT_RELEASEIF(me->properties);
    XRT_RELEASEIF(me->app);
    XRT_RELEASEIF(me->ownSignal);
    if (me->ownSignalCtl) {
        ISignalCtl_Detach(me->ownSignalCtl);
        XRT_RELEASEIF(me->ownSignalCtl);
    }
    XRT_RELEASEIF(me->fileMgr);
}

// Frees both path copies and the run's objects, then always answers success. State and error keep
// their values, so GetState and GetError still report the last run.
static XRTResult JavaSetup_Reset(IJavaSetup *po)
{
    JavaSetup *me = (JavaSetup *)po;
    if (me->jadPath) {
        XRT_FREE(me->jadPath);
        me->jadPath = 0;
    }
    if (me->jarPath) {
        XRT_FREE(me->jarPath);
        me->jarPath = 0;
    }
    JavaSetup_ReleaseHeld(me);
    return XRT_SUCCESS;
}

// At zero references, Reset frees the run's objects first, the shell reference second, and the
// record last, since Reset needs neither the shell nor freed memory.
static uint32_t JavaSetup_Release(IJavaSetup *po)
{
    JavaSetup *me = (JavaSetup *)po;
    if (--me->refs > 0) return me->refs;
    JavaSetup_Reset(po);
    XRT_RELEASEIF(me->shell);
    XRT_FREE(me);
    return 0;
}

// For the installer and application interfaces this answers success even when that object does not
// exist yet, leaving *out null, so callers must test the pointer and not only the result.
static XRTResult JavaSetup_QueryInterface(IJavaSetup *po, XRTIid iid, void **out)
{
    JavaSetup *me = (JavaSetup *)po;
    if (!out) return XRT_EBADPARM;
    *out = 0;
    if (iid == XRTIID_IQI || iid == XRTIID_JAVASETUP) {
        JavaSetup_AddRef(po);
        *out = me;
        return XRT_SUCCESS;
    }
    if (iid == jams_XRTIID_IInstall) {
        if (me->installer) {
            jams_IInstall_AddRef(me->installer);
            *out = me->installer;
        }
        return XRT_SUCCESS;
    }
    if (iid == jams_XRTIID_IApp) {
        if (me->app) {
            jams_IApp_AddRef(me->app);
            *out = me->app;
        }
        return XRT_SUCCESS;
    }
    return XRT_ECLASSNOTSUPPORT;
}

/* Stores a copy of path in *slot, releasing the copy held before. A null path clears the slot. */
static XRTResult JavaSetup_SetPath(char **slot, const char *path)
{
    // The copy is made before the old one is freed, so passing the slot's own string works, and an
    // allocation failure leaves the previous path in place.
    char *copy = 0;
    if (path) {
        copy = XRT_STRDUP(path);
        if (!copy) return XRT_ENOMEMORY;
    }
    if (*slot) XRT_FREE(*slot);
    *slot = copy;
    return XRT_SUCCESS;
}

static XRTResult JavaSetup_SetJad(IJavaSetup *po, const char *jadPath)
{
    return JavaSetup_SetPath(&((JavaSetup *)po)->jadPath, jadPath);
}

static XRTResult JavaSetup_SetJar(IJavaSetup *po, const char *jarPath)
{
    return JavaSetup_SetPath(&((JavaSetup *)po)->jarPath, jarPath);
}

/* Copies the installed JAR ("jar_filename" of the new application) back to the JAR path given. */
static void JavaSetup_CopyJar(JavaSetup *me)
{
    // Every failure here is traced and returns without touching state or error, so a failed copy
    // does not fail the install. The file manager is created on first use and kept until the run's
    // objects are released.
    jams_IProperty *appProperties = 0;
    char jarFilename[JAVASETUP_PROPERTY_SIZE];
    IFile *from = 0;
    IFile *to = 0;
    if (!me->fileMgr && ISHELL_CreateInstance(me->shell, XRTCLSID_FILEMGR, &me->fileMgr) != XRT_SUCCESS) {
        XRT_TRACE("ERROR: Failed to create XRTCLSID_FILEMGR");
        me->fileMgr = 0;
    }
    if (!me->fileMgr) return;
    if (!me->app || jams_IApp_QueryInterface(me->app, jams_XRTIID_IProperty, &appProperties) != XRT_SUCCESS ||
        !appProperties) {
        XRT_TRACE("ERROR: Failed to get newly install app's jams_IProperty instance");
        return;
    }
    if (jams_IProperty_Get(appProperties, "jar_filename", jarFilename, sizeof jarFilename, 0) != XRT_SUCCESS) {
        XRT_TRACE("ERROR: Failed to get jar_filename so the JAR file can't be copied");
        jams_IProperty_Release(appProperties);
        return;
    }
    // The installed JAR's own name comes from the new application's properties, not from the paths
    // given to this object.
    from = IFILEMGR_OpenFile(me->fileMgr, jarFilename, XRT_OFM_READ);
    // With no JAR path there is no destination, and the step below traces it as an open failure.
    to = me->jarPath ? IFILEMGR_OpenFile(me->fileMgr, me->jarPath, XRT_OFM_CREATE) : 0;
    if (!from || !to) {
        XRT_TRACE("ERROR: Failed to open JAR or create new JAR");
    } else {
        char chunk[JAVASETUP_COPY_CHUNK];
        int32_t n;
        while ((n = IFILE_Read(from, chunk, sizeof chunk)) > 0)
            IFILE_Write(to, chunk, (uint32_t)n);
    }
    XRT_RELEASEIF(from);
    XRT_RELEASEIF(to);
    jams_IProperty_Release(appProperties);
}

// Ends the run after a step could not even start; error keeps the code the failing call returned.
// The client signal is raised directly because the own signal will not fire for that step.
static void JavaSetup_StepFailed(JavaSetup *me)
{
    me->state = IJAVASETUP_STATE_FINISHED;
    if (me->clientSignal) ISignal_Set(me->clientSignal);
}

// Starts the asynchronous call for the current state, handing it the own signal so completion
// arrives in JavaSetup_OnStepDone. The other states only trace and change nothing, leaving the
// caller's state as it was.
static void JavaSetup_RunStep(JavaSetup *me)
{
    switch (me->state) {
    case IJAVASETUP_STATE_VERIFYING_JAD:
        me->error = jams_IInstall_VerifyJad(me->installer, me->jadPath, 0, 0, me->ownSignal);
        if (me->error != XRT_SUCCESS) {
            XRT_TRACE("ERROR: jams_IInstall_VerifyJad returned %d (%s)", (int)me->error,
                      me->jadPath ? me->jadPath : "");
            JavaSetup_StepFailed(me);
        }
        break;
    case IJAVASETUP_STATE_VERIFYING_JAR:
        me->error = jams_IInstall_VerifyJar(me->installer, me->jarPath, me->ownSignal);
        if (me->error != XRT_SUCCESS) {
            XRT_TRACE("ERROR: jams_IInstall_VerifyJar returned %d (%s)", (int)me->error,
                      me->jarPath ? me->jarPath : "");
            JavaSetup_StepFailed(me);
        }
        break;
    case IJAVASETUP_STATE_CREATING_APP:
        // A successful call fills me->app, which QueryInterface and JavaSetup_CopyJar later use.
        me->error = jams_IInstall_CreateApp(me->installer, &me->app, me->ownSignal);
        if (me->error != XRT_SUCCESS) {
            XRT_TRACE("ERROR: jams_IInstall_CreateApp returned %d (%s)", (int)me->error,
                      me->jarPath ? me->jarPath : "");
            JavaSetup_StepFailed(me);
        }
        break;
    case IJAVASETUP_STATE_IDLE:
        XRT_TRACE("ERROR: Must call IJavaSetup_Start");
        break;
    case IJAVASETUP_STATE_JAD_VERIFIED:
    case IJAVASETUP_STATE_JAR_VERIFIED:
        XRT_TRACE("ERROR: Must call IJavaSetup_Resume");
        break;
    case IJAVASETUP_STATE_FINISHED:
        XRT_TRACE("ERROR: State if IJAVASETUP_STATE_FINISHED");
        break;
    default:
        XRT_TRACE("ERROR: Unknown state");
        break;
    }
}

/* Runs when the platform raises the object's own signal: a step has ended. */
static void JavaSetup_OnStepDone(void *context)
{
    // The step's outcome is the "extended_error" property read as a number: "0" advances the
    // state, while "5" sets error 5 and ends the run. Without properties the error is XRT_EFAILED.
    JavaSetup *me = (JavaSetup *)context;
    char extendedError[JAVASETUP_PROPERTY_SIZE];
    XRTResult got;
    extendedError[0] = '\0';
    got = me->properties ? jams_IProperty_Get(me->properties, "extended_error", extendedError, sizeof extendedError, 0)
                         : XRT_EFAILED;
    /* An unreadable extended error is an error of its own: the install cannot be judged. */
    me->error = got == XRT_SUCCESS ? XRT_HELPERS->atoi(extendedError) : got;
    if (me->error != 0) {
        me->state = IJAVASETUP_STATE_FINISHED;
        XRT_TRACE("ERROR: Install failed (%s)", me->jarPath ? me->jarPath : "");
    } else {
        // The copy runs while the state still says CREATING_APP, before the switch below marks the
        // run finished.
        if (me->state == IJAVASETUP_STATE_CREATING_APP) JavaSetup_CopyJar(me);
        switch (me->state) {
        case IJAVASETUP_STATE_VERIFYING_JAD:
            me->state = IJAVASETUP_STATE_JAD_VERIFIED;
            break;
        case IJAVASETUP_STATE_VERIFYING_JAR:
            me->state = IJAVASETUP_STATE_JAR_VERIFIED;
            break;
        case IJAVASETUP_STATE_CREATING_APP:
            me->state = IJAVASETUP_STATE_FINISHED;
            break;
        default:
            XRT_TRACE("ERROR: Unexpected state finished (%d)", (int)me->state);
            break;
        }
    }
    /* Re-arm first, then tell the client: the client may resume from its handler at once. */
    if (me->ownSignalCtl) ISignalCtl_Enable(me->ownSignalCtl);
    if (me->clientSignal) ISignal_Set(me->clientSignal);
}

// A JAD path makes the run start with JAD verification; with only a JAR path it starts with JAR
// verification. With neither, it answers XRT_EFAILED and changes nothing. A failure after this
// point leaves the verifying state set, no client signal held, and no step running.
static XRTResult JavaSetup_Start(IJavaSetup *po, ISignal *clientSignal)
{
    JavaSetup *me = (JavaSetup *)po;
    ISignalCBFactory *factory = 0;
    XRTResult r;
    if (!clientSignal) return XRT_EBADPARM;
    if (me->jadPath)
        me->state = IJAVASETUP_STATE_VERIFYING_JAD;
    else if (me->jarPath)
        me->state = IJAVASETUP_STATE_VERIFYING_JAR;
    else
        return XRT_EFAILED;

    /* A second start replaces what the first one made. */
    XRT_RELEASEIF(me->clientSignal);
    XRT_RELEASEIF(me->installer);
    XRT_RELEASEIF(me->properties);
    XRT_RELEASEIF(me->app);
    XRT_RELEASEIF(me->ownSignal);
    if (me->ownSignalCtl) {
        ISignalCtl_Detach(me->ownSignalCtl);
        XRT_RELEASEIF(me->ownSignalCtl);
    }

    // A fresh installer for each run; its property interface is what OnStepDone reads after each
    // step.
    r = ISHELL_CreateInstance(me->shell, jams_XRTCLSID_Install, &me->installer);
    if (r != XRT_SUCCESS || !me->installer) {
        me->installer = 0;
        XRT_TRACE("ERROR: Failed to create jams_XRTCLSID_Install");
        return r != XRT_SUCCESS ? r : XRT_EFAILED;
    }
    r = jams_IInstall_QueryInterface(me->installer, jams_XRTIID_IProperty, &me->properties);
    if (r != XRT_SUCCESS || !me->properties) {
        me->properties = 0;
        XRT_TRACE("ERROR: Failed to query jams_XRTIID_IProperty");
        return r != XRT_SUCCESS ? r : XRT_EFAILED;
    }
    r = ISHELL_CreateInstance(me->shell, XRTCLSID_SIGNALCBFACTORY, &factory);
    if (r != XRT_SUCCESS || !factory) {
        XRT_TRACE("ERROR: Failed to create ISignalCBFactory");
        return r != XRT_SUCCESS ? r : XRT_EFAILED;
    }
    // The handler gets this object as its context. The factory is needed only to create the
    // signal, so it is released at once while the signal and its control are kept.
    r = ISignalCBFactory_CreateSignal(factory, JavaSetup_OnStepDone, me, &me->ownSignal, &me->ownSignalCtl);
    ISignalCBFactory_Release(factory);
    if (r != XRT_SUCCESS) {
        XRT_RELEASEIF(me->ownSignal);
        XRT_RELEASEIF(me->ownSignalCtl);
        XRT_TRACE("ERROR: Failed to create signal");
        return r;
    }
    // The client signal is taken only after every object has been made, so a failed start never
    // raises it.
    clientSignal->pvt->AddRef(clientSignal);
    me->clientSignal = clientSignal;
    JavaSetup_RunStep(me);
    return XRT_SUCCESS;
}

// Moves from a verified state to the next step: JAD_VERIFIED to VERIFYING_JAR, JAR_VERIFIED to
// CREATING_APP. In a state where a step is under way it only traces, and RunStep then issues that
// same step again; the answer is still success.
static XRTResult JavaSetup_Resume(IJavaSetup *po)
{
    JavaSetup *me = (JavaSetup *)po;
    if (me->state == IJAVASETUP_STATE_IDLE || me->state == IJAVASETUP_STATE_FINISHED) {
        XRT_TRACE("ERROR: Can't resume an install that is not started or is finished");
        return XRT_EFAILED;
    }
    if (me->state == IJAVASETUP_STATE_JAD_VERIFIED)
        me->state = IJAVASETUP_STATE_VERIFYING_JAR;
    else if (me->state == IJAVASETUP_STATE_JAR_VERIFIED)
        me->state = IJAVASETUP_STATE_CREATING_APP;
    else
        XRT_TRACE("ERROR: Unexpected state %d", (int)me->state);
    JavaSetup_RunStep(me);
    return XRT_SUCCESS;
}

// A null out pointer is ignored and the call still succeeds.
static XRTResult JavaSetup_GetState(IJavaSetup *po, int32_t *state)
{
    if (state) *state = ((JavaSetup *)po)->state;
    return XRT_SUCCESS;
}

// The error is either a code from an installer call or the parsed extended error of the last
// finished step.
static XRTResult JavaSetup_GetError(IJavaSetup *po, int32_t *error)
{
    if (error) *error = ((JavaSetup *)po)->error;
    return XRT_SUCCESS;
}

// Positional initializer: the order must match the slots of IJavaSetupVtbl.
static const IJavaSetupVtbl gJavaSetupVtbl = {
    JavaSetup_AddRef, JavaSetup_Release, JavaSetup_QueryInterface, JavaSetup_SetJad,   JavaSetup_SetJar,
    JavaSetup_Start,  JavaSetup_Resume,  JavaSetup_GetState,       JavaSetup_GetError, JavaSetup_Reset};

// The helper allocator zero-fills, so paths, objects and error start null or 0 without explicit
// stores. The creator receives the only reference, and the shell gains one that Release gives
// back.
XRTResult JavaSetup_New(IShell *shell, IJavaSetup **out)
{
    JavaSetup *me;
    if (!out) return XRT_EBADPARM;
    *out = 0;
    if (!shell) return XRT_EBADPARM;
    me = (JavaSetup *)XRT_MALLOC(sizeof(JavaSetup));
    if (!me) {
        XRT_TRACE("Out of memory");
        return XRT_ENOMEMORY;
    }
    me->pvt = &gJavaSetupVtbl;
    me->refs = 1;
    me->state = IJAVASETUP_STATE_IDLE;
    me->shell = shell;
    ISHELL_AddRef(shell);
    *out = (IJavaSetup *)me;
    return XRT_SUCCESS;
}
