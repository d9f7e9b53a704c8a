/* The two install drivers of the Java install suite, the duplicate JAR, and the status checks of
 * the verification cases. */
#include "InstallSuite.h"

namespace {

// The midp_status_code text compared exactly by each driver step before it moves on.
const char kSuccess[] = "900";

// Releases through the object's function table and nulls the field, so a second call on the same
// field does nothing.
template <typename T> void ReleaseHeld(T *&object)
{
    if (object) {
        object->pvt->Release(object);
        object = nullptr;
    }
}

void DupName(char *out, const char *jarPath)
{
    // Appends dup to the JAR path. Callers pass buffers of kPathMax + 4 bytes, and snprintf
    // truncates anything longer.
    H->snprintf(out, kPathMax + 4, "%sdup", jarPath);
}

// Declared ahead because JadDone installs JarDone as the next callback.
void JadDone(void *data);
void JarDone(void *data);

/* The service driver's own handler: the expected status decides. */
void ServiceHandler(void *data)
{
    // Runs on each setup signal. A hook returning nonzero ends the case. Otherwise the setup is
    // resumed until finished; then midp_status_code is read, converted with atoi and compared with
    // expectedStatus. Every path that does not resume ends the case.
    InstallSuite *suite = (InstallSuite *)data;
    if (suite->serviceHook && suite->serviceHook(suite) != 0) {
        Suite_EndCase(suite);
        return;
    }
    int32_t state = 0;
    IJavaSetup_GetState(suite->javaSetup, &state);
    if (state != IJAVASETUP_STATE_FINISHED) {
        IJavaSetup_Resume(suite->javaSetup);
        return;
    }
    jams_IInstall *installer = nullptr;
    jams_IProperty *props = nullptr;
    if (IJavaSetup_QueryInterface(suite->javaSetup, jams_XRTIID_IInstall, &installer) != XRT_SUCCESS || !installer) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IInstall");
        Suite_EndCase(suite);
        return;
    }
    if (jams_IInstall_QueryInterface(installer, jams_XRTIID_IProperty, &props) != XRT_SUCCESS || !props) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IProperty");
        jams_IInstall_Release(installer);
        Suite_EndCase(suite);
        return;
    }
    // Sized for a three-digit code and its terminator; for example "909" converts to 909.
    char status[4];
    H->memset(status, 0, sizeof(status));
    if (jams_IProperty_Get(props, "midp_status_code", status, sizeof(status), 0) != XRT_SUCCESS) {
        FAIL(suite, "Failed to get midp_status_code");
    } else {
        const int read = H->atoi(status);
        if (read == suite->expectedStatus) {
            PASS(suite, "");
        } else {
            FAIL(suite, "Expected error code %d but got %d", (int)suite->expectedStatus, read);
        }
    }
    jams_IProperty_Release(props);
    jams_IInstall_Release(installer);
    Suite_EndCase(suite);
}

/* JAD step of the direct driver. */
void JadDone(void *data)
{
    // Default JAD callback. A read error or any status other than 900 ends the case. In JAD-only
    // mode it runs the hook and ends the case. In the other modes it goes on to the JAR
    // verification.
    InstallContext *ctx = (InstallContext *)data;
    InstallSuite *suite = ctx->owner;
    char status[kStatusBytes];
    const XRTResult r = Direct_ReadStatus(ctx, status);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "Error at JadCallBack function.Return code is %d", (int)r);
        Direct_End(ctx);
        return;
    }
    if (!Suite_StrEq(status, kSuccess)) {
        FAIL(suite, "Verify jad returned an extended error code %s", status);
        Direct_End(ctx);
        return;
    }
    if (ctx->mode == MODE_JAD_ONLY) {
        if (ctx->hook) {
            ctx->hook(ctx);
        }
        Direct_End(ctx);
        return;
    }
    // The callback is switched before VerifyJar starts, so the signal it raises reaches JarDone.
    Suite_SetCallback(suite, JarDone, ctx);
    if (jams_IInstall_VerifyJar(ctx->installer, ctx->jarPath, suite->signal) != XRT_SUCCESS) {
        ctx->failed = 1;
        FAIL(suite, "Verify jar failed to start the jar verification");
        Direct_End(ctx);
    }
}

/* JAR step of the direct driver. */
void JarDone(void *data)
{
    // In JAD-and-JAR mode the hook may call Direct_TakeOverCreate, and the case stays open only if
    // that takeover started. In full mode the JAR is copied and CreateApp starts with
    // Direct_AppDone as the next callback.
    InstallContext *ctx = (InstallContext *)data;
    InstallSuite *suite = ctx->owner;
    char status[kStatusBytes];
    const XRTResult r = Direct_ReadStatus(ctx, status);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "Error at JarCallBack function.Return code is %d", (int)r);
        Direct_End(ctx);
        return;
    }
    if (!Suite_StrEq(status, kSuccess)) {
        FAIL(suite, "Verify jar returned an extended error code %s", status);
        Direct_End(ctx);
        return;
    }
    if (ctx->mode == MODE_JAD_AND_JAR) {
        // Cleared before the hook, so only a takeover made by this hook keeps the case open.
        ctx->takenOver = 0;
        if (ctx->hook) {
            ctx->hook(ctx);
        }
        if (!ctx->takenOver) {
            Direct_End(ctx);
        }
        return;
    }
    Suite_SetCallback(suite, Direct_AppDone, ctx);
    // The copy must exist before CreateApp. It is removed here if CreateApp fails to start. Later,
    // Direct_AppDone removes it on a bad status, or a hook such as CreateApp1Done renames it back.
    if (!Jar_MakeDuplicate(suite, ctx->jarPath)) {
        ctx->failed = 1;
        FAIL(suite, "Failed to copy the JAR %s before the install", ctx->jarPath);
        Direct_End(ctx);
        return;
    }
    if (jams_IInstall_CreateApp(ctx->installer, &ctx->app, suite->signal) != XRT_SUCCESS) {
        ctx->failed = 1;
        FAIL(suite, "Create app failed to start the install");
        Jar_RemoveDuplicate(suite, ctx->jarPath);
        Direct_End(ctx);
    }
}

// On a read failure it logs, ends the case and returns 0. Callers must then return without
// touching the context.
XRTBool StatusOrFail(InstallContext *ctx, char *status)
{
    if (Direct_ReadStatus(ctx, status) != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get failed for midp_status_code property");
        Direct_End(ctx);
        return 0;
    }
    return 1;
}

// A status code string and the pass message logged when that code is seen.
struct StatusVerdict {
    const char *status;
    const char *text;
};

// Any listed code counts as a pass, success included.
const StatusVerdict kJadVerdicts[] = {
    {"900", "Verify jad succeeded"},
    {"906", "Verify jad returned Invalid syntax failure"},
    {"901", "Verify jad returned Insufficient memory failure"},
    {"910", "Verify jad returned Mandatory permission not allowed failure"},
    {"911", "Verify jad returned Static push failure"},
};

const StatusVerdict kJarVerdicts[] = {
    {"900", "Verify jar returned success"},
    {"904", "Verify jar returned Size mismatch failure"},
    {"905", "Verify jar returned mandatory attributes mismatch failure"},
    {"908", "Verify jar returned  Profile / configuration failure"},
};

// The first table row whose code equals the status passes. No match fails, with the status put
// into otherFormat; for example, "907" against the JAR table fails. Every path ends the case.
template <size_t N> void JudgeStatus(InstallContext *ctx, const StatusVerdict (&table)[N], const char *otherFormat)
{
    char status[kStatusBytes];
    if (!StatusOrFail(ctx, status)) {
        return;
    }
    for (const StatusVerdict &row : table) {
        if (Suite_StrEq(status, row.status)) {
            PASS(ctx->owner, "%s", row.text);
            Direct_End(ctx);
            return;
        }
    }
    FAIL(ctx->owner, otherFormat, status);
    Direct_End(ctx);
}

} // namespace

// The buffer must hold kStatusBytes. It is zeroed first, so a missing property interface returns
// XRT_EFAILED with an empty string. The last byte is forced to 0, so the result is always
// terminated.
XRTResult Direct_ReadStatus(InstallContext *ctx, char *status)
{
    H->memset(status, 0, kStatusBytes);
    if (!ctx->props) {
        return XRT_EFAILED;
    }
    const XRTResult r = jams_IProperty_Get(ctx->props, "midp_status_code", status, kStatusBytes, 0);
    status[kStatusBytes - 1] = 0;
    return r;
}

// Each held interface is released and nulled, so repeated calls and a later Direct_Prepare start
// from an empty context.
void Direct_Release(InstallContext *ctx)
{
    ReleaseHeld(ctx->installer);
    ReleaseHeld(ctx->control);
    ReleaseHeld(ctx->app);
    ReleaseHeld(ctx->props);
}

void Direct_Prepare(InstallContext *ctx, const char *jadName, const char *jarName, InstallMode mode, InstallHook hook)
{
    // ctx->owner must already be set. Earlier interfaces are released first, so a context can be
    // prepared again within a case, as ReverifyAfterInstall does.
    InstallSuite *suite = ctx->owner;
    IShell *shell = suite->base.shell;
    Direct_Release(ctx);
    // Creation failures are not reported here. HasInstaller reports a missing installer or
    // property interface when a step starts.
    ISHELL_CreateInstance(shell, jams_XRTCLSID_AppControl, &ctx->control);
    if (ISHELL_CreateInstance(shell, jams_XRTCLSID_Install, &ctx->installer) == XRT_SUCCESS && ctx->installer) {
        jams_IInstall_QueryInterface(ctx->installer, jams_XRTIID_IProperty, &ctx->props);
    }
    // Both flags are cleared, so a flag left over from a previous step cannot end or hold open the
    // new one.
    ctx->failed = 0;
    ctx->takenOver = 0;
    ctx->jadPath[0] = 0;
    ctx->jarPath[0] = 0;
    // A null name leaves that path empty.
    if (jadName) {
        Path_Of(ctx->jadPath, jadName, ".jad");
    }
    if (jarName) {
        Path_Of(ctx->jarPath, jarName, ".jar");
    }
    ctx->mode = mode;
    ctx->hook = hook;
}

/* A context without an installer cannot start anything. */
static XRTBool HasInstaller(InstallContext *ctx)
{
    // The installer starts the steps and the property interface reads the status, so both are
    // needed. When either is missing, failed is set, which Direct_AppDone reads as finished.
    if (ctx->installer && ctx->props) {
        return 1;
    }
    ctx->failed = 1;
    FAIL(ctx->owner, "Failed to create jams_IInstall and its jams_IProperty");
    return 0;
}

XRTBool Direct_StartJad(InstallContext *ctx, XRTCallbackFn handler)
{
    InstallSuite *suite = ctx->owner;
    if (!HasInstaller(ctx)) {
        return 0;
    }
    // A null handler selects JadDone. The callback is set before VerifyJad so the completion
    // signal reaches it.
    Suite_SetCallback(suite, handler ? handler : JadDone, ctx);
    const XRTResult r = jams_IInstall_VerifyJad(ctx->installer, ctx->jadPath, nullptr, 0, suite->signal);
    // Returns 0 with failed set when nothing started. Ending the case is left to the caller.
    if (r != XRT_SUCCESS) {
        ctx->failed = 1;
        FAIL(suite, "jams_IInstall_VerifyJad did not start sucessfully.Return code is %d", (int)r);
        return 0;
    }
    return 1;
}

XRTBool Direct_StartJar(InstallContext *ctx, XRTCallbackFn handler)
{
    InstallSuite *suite = ctx->owner;
    if (!HasInstaller(ctx)) {
        return 0;
    }
    // As for the JAD, but a null handler selects JarDone.
    Suite_SetCallback(suite, handler ? handler : JarDone, ctx);
    const XRTResult r = jams_IInstall_VerifyJar(ctx->installer, ctx->jarPath, suite->signal);
    if (r != XRT_SUCCESS) {
        ctx->failed = 1;
        FAIL(suite, "jams_IInstall_VerifyJar did not start sucessfully.Return code is %d", (int)r);
        return 0;
    }
    return 1;
}

void Direct_Run(InstallContext *ctx, XRTBool jarFirst, XRTCallbackFn handler)
{
    // The case is ended here only if the first step failed to start. Otherwise the callbacks end
    // it.
    const XRTBool started = jarFirst ? Direct_StartJar(ctx, handler) : Direct_StartJad(ctx, handler);
    if (!started) {
        Direct_End(ctx);
    }
}

void Direct_End(InstallContext *ctx)
{
    // Releases the interfaces before ending the case, so the context holds nothing afterwards.
    Direct_Release(ctx);
    Suite_EndCase(ctx->owner);
}

void Direct_AppDone(void *data)
{
    InstallContext *ctx = (InstallContext *)data;
    InstallSuite *suite = ctx->owner;
    char status[kStatusBytes];
    // A read error or a status other than 900 removes the JAR copy and ends the case.
    const XRTResult r = Direct_ReadStatus(ctx, status);
    if (r != XRT_SUCCESS) {
        Jar_RemoveDuplicate(suite, ctx->jarPath);
        FAIL(suite, "Error at JarCallBack function.Return code is %d", (int)r);
        Direct_End(ctx);
        return;
    }
    if (!Suite_StrEq(status, kSuccess)) {
        FAIL(suite, "Verify jar returned an extended error code %s", status);
        Jar_RemoveDuplicate(suite, ctx->jarPath);
        Direct_End(ctx);
        return;
    }
    /* A hook either marks the case finished (the failed flag) or starts a further step. */
    ctx->failed = 0;
    // With no hook the case is done. With a hook, failed still 0 afterwards means the hook started
    // a further step that will end the case later.
    if (ctx->hook) {
        ctx->hook(ctx);
    } else {
        ctx->failed = 1;
    }
    if (ctx->failed) {
        Direct_End(ctx);
    }
}

// Called from a JAD-and-JAR hook. It switches the context to full mode, with after as the install
// hook, copies the JAR and starts CreateApp. takenOver is set only once CreateApp starts, so on
// either failure JarDone ends the case.
void Direct_TakeOverCreate(InstallContext *ctx, InstallHook after)
{
    InstallSuite *suite = ctx->owner;
    ctx->hook = after;
    ctx->mode = MODE_FULL;
    Suite_SetCallback(suite, Direct_AppDone, ctx);
    if (!Jar_MakeDuplicate(suite, ctx->jarPath)) {
        FAIL(suite, "Failed to copy the JAR %s before the install", ctx->jarPath);
        return;
    }
    if (jams_IInstall_CreateApp(ctx->installer, &ctx->app, suite->signal) != XRT_SUCCESS) {
        FAIL(suite, "Create app failed to start the install");
        Jar_RemoveDuplicate(suite, ctx->jarPath);
        return;
    }
    ctx->takenOver = 1;
}

XRTBool Jar_MakeDuplicate(InstallSuite *suite, const char *jarPath)
{
    IFileMgr *fm = nullptr;
    // Uses a file manager created just for the copy. It returns 0 only when that manager or the
    // source cannot be opened. If the copy cannot be created, it still returns 1.
    if (ISHELL_CreateInstance(suite->base.shell, XRTCLSID_FILEMGR, &fm) != XRT_SUCCESS || !fm) {
        return 0;
    }
    IFile *in = IFILEMGR_OpenFile(fm, jarPath, XRT_OFM_READ);
    if (!in) {
        IFILEMGR_Release(fm);
        return 0;
    }
    char dup[kPathMax + 4];
    DupName(dup, jarPath);
    IFile *out = IFILEMGR_OpenFile(fm, dup, XRT_OFM_CREATE);
    if (out) {
        unsigned char byte;
        // Copies one byte per read and stops at the first read that returns 0 or less.
        while (IFILE_Read(in, &byte, 1) > 0) {
            IFILE_Write(out, &byte, 1);
        }
        IFILE_Release(out);
    }
    IFILE_Release(in);
    IFILEMGR_Release(fm);
    return 1;
}

void Jar_Restore(InstallSuite *suite, const char *jarPath)
{
    char dup[kPathMax + 4];
    DupName(dup, jarPath);
    // Renames the copy back to the JAR path through the suite's file manager. Nothing happens if
    // the suite has no file manager.
    if (suite->fileMgr) {
        IFILEMGR_Rename(suite->fileMgr, dup, jarPath);
    }
}

void Jar_RemoveDuplicate(InstallSuite *suite, const char *jarPath)
{
    char dup[kPathMax + 4];
    DupName(dup, jarPath);
    // Deletes the copy. This is likewise skipped without a file manager.
    if (suite->fileMgr) {
        IFILEMGR_Remove(suite->fileMgr, dup);
    }
}

void Check_JadStatus(void *data)
{
    // Judges the JAD status against kJadVerdicts and ends the case.
    JudgeStatus((InstallContext *)data, kJadVerdicts, "Verify jad returned  an extended error code of %s");
}

void Check_JarStatus(void *data)
{
    // Judges the JAR status against kJarVerdicts and ends the case.
    JudgeStatus((InstallContext *)data, kJarVerdicts, "Verify jar returned  an extended error code of %s");
}

void Check_JadThenJar(void *data)
{
    InstallContext *ctx = (InstallContext *)data;
    InstallSuite *suite = ctx->owner;
    char status[kStatusBytes];
    if (!StatusOrFail(ctx, status)) {
        return;
    }
    // Any JAD status other than 900 fails and ends the case before the JAR is touched.
    if (!Suite_StrEq(status, kSuccess)) {
        FAIL(suite, "Verify jad failed.The install is not in VERIFIED_JAD state.The error code is %s", status);
        Direct_End(ctx);
        return;
    }
    // Check_JarStatus is installed before VerifyJar starts. If the start fails, the case ends
    // here.
    Suite_SetCallback(suite, Check_JarStatus, ctx);
    if (jams_IInstall_VerifyJar(ctx->installer, ctx->jarPath, suite->signal) != XRT_SUCCESS) {
        FAIL(suite, "Verify jar failed to start the jar verification");
        Direct_End(ctx);
    }
}

XRTBool Service_Start(InstallSuite *suite, const char *name, XRTCallbackFn handler, void *data)
{
    char jad[kPathMax];
    char jar[kPathMax];
    // The JAD and JAR paths are built from the same name. The setup is reset before both paths are
    // loaded.
    Path_Of(jad, name, ".jad");
    Path_Of(jar, name, ".jar");
    IJavaSetup_Reset(suite->javaSetup);
    // Each failure logs, ends the case and returns 0. After a return of 1, the handler is
    // responsible for ending the case.
    if (IJavaSetup_SetJad(suite->javaSetup, jad) != XRT_SUCCESS) {
        FAIL(suite, "Failed to set the JAD");
        Suite_EndCase(suite);
        return 0;
    }
    if (IJavaSetup_SetJar(suite->javaSetup, jar) != XRT_SUCCESS) {
        FAIL(suite, "Failed to set the JAR");
        Suite_EndCase(suite);
        return 0;
    }
    Suite_SetCallback(suite, handler, data);
    if (IJavaSetup_Start(suite->javaSetup, suite->signal) != XRT_SUCCESS) {
        /* A step that fails to start has raised the signal already: the handler must not judge
         * the install a second time. */
        Suite_SetCallback(suite, nullptr, nullptr);
        FAIL(suite, "Failed to start the install");
        Suite_EndCase(suite);
        return 0;
    }
    return 1;
}

void Service_Run(InstallSuite *suite, const char *name, int32_t expected, ServiceHook hook)
{
    // ServiceHandler reads the expected status and the hook from the suite, so they are stored
    // before the start. Service_Start ends the case itself if the start fails.
    suite->expectedStatus = expected;
    suite->serviceHook = hook;
    Service_Start(suite, name, ServiceHandler, suite);
}

XRTBool Service_Failed(InstallSuite *suite)
{
    int32_t error = 0;
    IJavaSetup_GetError(suite->javaSetup, &error);
    // A nonzero setup error is logged and ends the case, and 1 is returned. Callers must then
    // return without touching the setup.
    if (error == 0) {
        return 0;
    }
    FAIL(suite, "Install failed %d", (int)error);
    Suite_EndCase(suite);
    return 1;
}

XRTBool Service_Properties(InstallSuite *suite, jams_IInstall **installer, jams_IProperty **props)
{
    *installer = nullptr;
    *props = nullptr;
    // On success the caller holds one reference to each interface and must release both. On
    // failure the case is already ended and both outputs are null.
    if (IJavaSetup_QueryInterface(suite->javaSetup, jams_XRTIID_IInstall, installer) != XRT_SUCCESS || !*installer) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IInstall");
        Suite_EndCase(suite);
        return 0;
    }
    if (jams_IInstall_QueryInterface(*installer, jams_XRTIID_IProperty, props) != XRT_SUCCESS || !*props) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IProperty");
        jams_IInstall_Release(*installer);
        *installer = nullptr;
        Suite_EndCase(suite);
        return 0;
    }
    return 1;
}
