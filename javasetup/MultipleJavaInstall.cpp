/* MultipleJavaInstall: installs a list of MIDlet suites one after the other through one IJavaSetup
 * (see javasetup/IMultipleJavaInstall.h). Everything runs on the platform's event loop. */
#include "JavaSetupInternal.h"

#include "jams/IAppControl.h"
#include "xrt/ISignal.h"
#include "xrt/XRTHelpers.h"

// The delay before taking the next entry after one is found already installed.
#define MJI_SKIP_DELAY_MS 50

// Holds copies of the strings given to AddApp; any of them may be null when the caller passed
// null.
typedef struct MjiEntry {
    char *jadPath;
    char *jarPath;
    char *vendor;
    char *name;
} MjiEntry;

typedef struct MultipleJavaInstall {
    const IMultipleJavaInstallVtbl *pvt;
    uint32_t refs;
    IShell *shell;
    // Held from Start on, and raised when the walk through the list ends.
    ISignal *clientSignal;
    // Passed to the installer's Start; each raise runs Mji_OnInstallerSignal with this object as
    // context.
    ISignal *ownSignal;
    ISignalCtl *ownSignalCtl;
    jams_IAppControl *appControl;
    // A single installer serves the whole list.
    IJavaSetup *setup;
    // Keeps the first nonzero error among the entries; later errors never replace it.
    int32_t result;
    MjiEntry entries[IMULTIPLEJAVAINSTALL_MAX_APPS];
    // The index of the entry the walk takes next; only entries below count are used.
    int32_t next;
    int32_t count;
} MultipleJavaInstall;

static void Mji_NextEntry(void *context);

// Frees whatever was copied and nulls every pointer, so the slot can be freed again or refilled.
static void Mji_FreeEntry(MjiEntry *e)
{
    if (e->jadPath) XRT_FREE(e->jadPath);
    if (e->jarPath) XRT_FREE(e->jarPath);
    if (e->vendor) XRT_FREE(e->vendor);
    if (e->name) XRT_FREE(e->name);
    e->jadPath = e->jarPath = e->vendor = e->name = 0;
}

static uint32_t Mji_AddRef(IMultipleJavaInstall *po)
{
    return ++((MultipleJavaInstall *)po)->refs;
}

static void Mji_ReleaseSignals(MultipleJavaInstall *me)
{
    XRT_RELEASEIF(me->ownSignal);
    if (me->ownSignalCtl) {
        ISignalCtl_Detach(me->ownSignalCtl);
        XRT_RELEASEIF(me->ownSignalCtl);
    }
}

static uint32_t Mji_Release(IMultipleJavaInstall *po)
{
    MultipleJavaInstall *me = (MultipleJavaInstall *)po;
    int32_t i;
    if (--me->refs > 0) return me->refs;
    for (i = 0; i < me->count; ++i)
        Mji_FreeEntry(&me->entries[i]);
    me->count = 0;
    /* A skip timer may still be armed for this object. */
    if (me->shell) ISHELL_CancelTimer(me->shell, 0, me);
    XRT_RELEASEIF(me->appControl);
    XRT_RELEASEIF(me->setup);
    XRT_RELEASEIF(me->clientSignal);
    Mji_ReleaseSignals(me);
    XRT_RELEASEIF(me->shell);
    XRT_FREE(me);
    return 0;
}

static XRTResult Mji_QueryInterface(IMultipleJavaInstall *po, XRTIid iid, void **out)
{
    if (!out) return XRT_EBADPARM;
    *out = 0;
    if (iid == XRTIID_IQI || iid == XRTIID_MULTIPLEJAVAINSTALL) {
        Mji_AddRef(po);
        *out = po;
        return XRT_SUCCESS;
    }
    return XRT_ECLASSNOTSUPPORT;
}

static XRTResult Mji_AddApp(IMultipleJavaInstall *po, const char *jad, const char *jar, const char *vendor,
                            const char *name)
{
    MultipleJavaInstall *me = (MultipleJavaInstall *)po;
    MjiEntry *e;
    int failed = 0;
    if (me->count >= IMULTIPLEJAVAINSTALL_MAX_APPS) {
        XRT_TRACE("ERROR: Maximum number of apps to install reached");
        return XRT_EFAILED;
    }
    e = &me->entries[me->count];
    // A string is copied only when it is given. If any copy fails, the partly filled slot is
    // emptied and count stays the same, so the next call reuses the slot.
    if (jad && !(e->jadPath = XRT_STRDUP(jad))) failed = 1;
    if (jar && !(e->jarPath = XRT_STRDUP(jar))) failed = 1;
    if (vendor && !(e->vendor = XRT_STRDUP(vendor))) failed = 1;
    if (name && !(e->name = XRT_STRDUP(name))) failed = 1;
    if (failed) {
        Mji_FreeEntry(e);
        return XRT_ENOMEMORY;
    }
    me->count++;
    return XRT_SUCCESS;
}

static void Mji_Done(MultipleJavaInstall *me)
{
    if (me->clientSignal) ISignal_Set(me->clientSignal);
}

/* Takes the next entry: installs it, or skips it 50 ms later when it is installed already. */
static void Mji_NextEntry(void *context)
{
    MultipleJavaInstall *me = (MultipleJavaInstall *)context;
    /* A refused entry goes straight on to the next one; the loop ends at the list's end or at an
     * entry that is now installing or waiting to be skipped. */
    while (me->next < me->count) {
        // next moves past the entry before it runs, so a timer or installer callback that comes
        // back here continues with the following entry.
        MjiEntry *e = &me->entries[me->next++];
        jams_IApp *app = 0;
        XRTResult found;
        XRTResult started;
        XRT_TRACE("MultipleJavaInstall: Searching for %s %s", e->vendor ? e->vendor : "", e->name ? e->name : "");
        /* An entry without a vendor or a name cannot match an installed suite: it is installed. */
        found =
            (e->vendor && e->name) ? jams_IAppControl_FindApp(me->appControl, e->vendor, e->name, &app) : XRT_EFAILED;
        // Example: for an installed A followed by a new B, A arms the 50 ms timer and returns, the
        // timer calls back here, and B is installed.
        if (found == XRT_SUCCESS) {
            XRT_RELEASEIF(app);
            ISHELL_SetTimer(me->shell, MJI_SKIP_DELAY_MS, Mji_NextEntry, me);
            return;
        }
        XRT_RELEASEIF(app);
        // Every entry reuses the same installer, which is reset and then given this entry's paths,
        // including null ones.
        IJavaSetup_Reset(me->setup);
        IJavaSetup_SetJad(me->setup, e->jadPath);
        IJavaSetup_SetJar(me->setup, e->jarPath);
        XRT_TRACE("MultipleJavaInstall: Installing %s, %s", e->jadPath ? e->jadPath : "", e->jarPath ? e->jarPath : "");
        started = IJavaSetup_Start(me->setup, me->ownSignal);
        /* A step that fails at once has raised our signal already: its handler goes on. */
        if (started == XRT_SUCCESS) return;
        XRT_TRACE("ERROR: Failed to start java setup");
        // A refused entry counts as an error only when none has been kept yet. The loop then moves
        // on to the next entry without waiting for anything.
        if (me->result == 0) me->result = started;
    }
    // Reached only when the list is used up, either at once inside Start or from the callback for
    // the last entry.
    Mji_Done(me);
}

/* Runs when the installer raises the batch's signal. */
static void Mji_OnInstallerSignal(void *context)
{
    MultipleJavaInstall *me = (MultipleJavaInstall *)context;
    int32_t state = 0;
    // If the install is not finished, the handler resumes the next step and waits for the next
    // raise. If it is finished, the handler keeps the entry's error when it is the first one, then
    // takes the next entry.
    IJavaSetup_GetState(me->setup, &state);
    if (state != IJAVASETUP_STATE_FINISHED) {
        IJavaSetup_Resume(me->setup);
    } else {
        if (me->result == 0) IJavaSetup_GetError(me->setup, &me->result);
        Mji_NextEntry(me);
    }
    // The signal is enabled again after every handling, so the installer's next raise reaches this
    // handler.
    if (me->ownSignalCtl) ISignalCtl_Enable(me->ownSignalCtl);
}

static XRTResult Mji_CreateOwnSignal(MultipleJavaInstall *me)
{
    ISignalCBFactory *factory = 0;
    XRTResult r = ISHELL_CreateInstance(me->shell, XRTCLSID_SIGNALCBFACTORY, &factory);
    // Fails when the factory cannot be made; a success that returns no object becomes XRT_EFAILED.
    if (r != XRT_SUCCESS || !factory) {
        XRT_TRACE("ERROR: Failed to create ISignalCBFactory");
        return r != XRT_SUCCESS ? r : XRT_EFAILED;
    }
    r = ISignalCBFactory_CreateSignal(factory, Mji_OnInstallerSignal, me, &me->ownSignal, &me->ownSignalCtl);
    // The factory is released whether or not the signal was made. On failure, any half-made signal
    // objects are released as well.
    ISignalCBFactory_Release(factory);
    if (r != XRT_SUCCESS) {
        XRT_RELEASEIF(me->ownSignal);
        XRT_RELEASEIF(me->ownSignalCtl);
        XRT_TRACE("ERROR: Failed to create signal");
    }
    return r;
}

static XRTResult Mji_Start(IMultipleJavaInstall *po, ISignal *clientSignal)
{
    MultipleJavaInstall *me = (MultipleJavaInstall *)po;
    XRTResult r;
    if (!clientSignal) return XRT_EBADPARM;
    // Starting again reruns the list from its first entry.
    me->next = 0;
    /* A new walk starts afresh: what an earlier walk made is released, its skip timer cancelled. */
    ISHELL_CancelTimer(me->shell, 0, me);
    XRT_RELEASEIF(me->setup);
    XRT_RELEASEIF(me->clientSignal);
    Mji_ReleaseSignals(me);
    // A new installer is created on each Start, so each walk gets a fresh one.
    r = ISHELL_CreateInstance(me->shell, XRTCLSID_JAVASETUP, &me->setup);
    if (r != XRT_SUCCESS || !me->setup) {
        me->setup = 0;
        XRT_TRACE("ERROR: Failed to create IJavaSetup");
        return r != XRT_SUCCESS ? r : XRT_EFAILED;
    }
    r = Mji_CreateOwnSignal(me);
    // On this failure the new installer stays held until Mji_Release or the next Start, and no
    // client signal is held.
    if (r != XRT_SUCCESS) {
        XRT_TRACE("ERROR: Failed to create signals");
        return r;
    }
    // The client signal is held only after every other step has succeeded.
    clientSignal->pvt->AddRef(clientSignal);
    me->clientSignal = clientSignal;
    // This call may end the walk and raise the client signal before Start returns, as happens with
    // an empty list.
    Mji_NextEntry(me);
    return XRT_SUCCESS;
}

static XRTResult Mji_GetResult(IMultipleJavaInstall *po, int32_t *result)
{
    // A null pointer is ignored, and the call always succeeds.
    if (result) *result = ((MultipleJavaInstall *)po)->result;
    return XRT_SUCCESS;
}

static const IMultipleJavaInstallVtbl gMjiVtbl = {Mji_AddRef, Mji_Release, Mji_QueryInterface,
                                                  Mji_AddApp, Mji_Start,   Mji_GetResult};

XRTResult MultipleJavaInstall_New(IShell *shell, IMultipleJavaInstall **out)
{
    MultipleJavaInstall *me;
    XRTResult r;
    if (!out) return XRT_EBADPARM;
    *out = 0;
    if (!shell) return XRT_EBADPARM;
    me = (MultipleJavaInstall *)XRT_MALLOC(sizeof(MultipleJavaInstall));
    if (!me) {
        XRT_TRACE("Out of memory");
        return XRT_ENOMEMORY;
    }
    me->pvt = &gMjiVtbl;
    me->refs = 1;
    me->shell = shell;
    // The shell reference is taken before anything can fail, because Mji_Release below gives it
    // back.
    ISHELL_AddRef(shell);
    r = ISHELL_CreateInstance(shell, jams_XRTCLSID_AppControl, &me->appControl);
    if (r != XRT_SUCCESS || !me->appControl) {
        me->appControl = 0;
        XRT_TRACE("ERROR: Failed to create jams_XRTCLSID_AppControl");
        // Releases the half-built object: refs drops from 1 to 0, so it frees itself.
        Mji_Release((IMultipleJavaInstall *)me);
        return r != XRT_SUCCESS ? r : XRT_EFAILED;
    }
    *out = (IMultipleJavaInstall *)me;
    return XRT_SUCCESS;
}
