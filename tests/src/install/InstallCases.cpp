/* The Java install suite's cases other than the install-property cases: reference counting, JAD
 * and JAR verification, application creation, descriptor attributes, the previous version of an
 * application and certificate chains. */
#include "InstallSuite.h"

namespace {

/* A new installer for the kind-0 cases, or null (logged as a failure). */
jams_IInstall *NewInstaller(InstallSuite *suite)
{
    // Creates a fresh installer through the shell; a failed result or a null instance is logged as
    // a failure and null is returned, so each caller simply returns when it gets null.
    jams_IInstall *installer = nullptr;
    const XRTResult r = ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_Install, &installer);
    if (r != XRT_SUCCESS || !installer) {
        FAIL(suite, "ISHELL_CreateInstance  returned %d", (int)r);
        return nullptr;
    }
    return installer;
}

// Calls Release until it reports a remaining count of 0, which drops every reference the case
// added on top of the creation reference. The caller must still hold at least one reference.
void ReleaseToZero(jams_IInstall *installer)
{
    while (jams_IInstall_Release(installer) != 0) {
    }
}

// One QueryInterface case: its title, the interface id to request, and the messages logged when
// the returned pointer is non-null or null.
struct QueryRow {
    const char *title;
    uint32_t iid;
    const char *nonNull;
    const char *null;
};

// Indexed by Case_QueryInterface1 to 3: row 0 asks for IInstall itself, row 1 for IQI and row 2
// for IProperty.
const QueryRow kQueries[] = {
    {"Checks if a jams_XRTIID_IInstall instance is retrieved", jams_XRTIID_IInstall,
     "jams_IInstall_QueryInterface returned NON NULL jams_XRTIID_IInstall",
     "jams_IInstall_QueryInterface returned NULL jams_XRTIID_IInstall"},
    {"Checks if an IQI instance is retrieved", XRTIID_IQI, "jams_IInstall_QueryInterface returned NON NULL IQI",
     "jams_IInstall_QueryInterface returned NULL IQI"},
    {"Checks if an IProperty instance is retrieved", jams_XRTIID_IProperty,
     "jams_IInstall_QueryInterface returned NON NULL IProperty",
     "jams_IInstall_QueryInterface returned NULL IProperty"},
};

// A success result alone does not pass: the out pointer must also be non-null. Any interface
// obtained is released through IBASE_Release whatever the verdict, and then the installer's own
// reference is released.
void QueryCase(IELKExt *ext, const QueryRow &row)
{
    InstallSuite *suite = Suite_Begin(ext, row.title);
    jams_IInstall *installer = NewInstaller(suite);
    if (!installer) {
        return;
    }
    void *got = nullptr;
    const XRTResult r = jams_IInstall_QueryInterface(installer, row.iid, &got);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IApp_QueryInterface expected return 0. Got %d", (int)r);
    } else if (got) {
        PASS(suite, "%s", row.nonNull);
    } else {
        FAIL(suite, "%s", row.null);
    }
    // Released even after a failing result, in case the call still filled the pointer.
    if (got) {
        IBASE_Release(got);
    }
    jams_IInstall_Release(installer);
}

/* A direct-driver verification of one suite with the given first handler. */
void VerifyCase(IELKExt *ext, const char *title, const char *name, InstallMode mode, XRTBool jarFirst,
                XRTCallbackFn handler)
{
    InstallSuite *suite = Suite_Begin(ext, title);
    // The owner must be set before Direct_Prepare, which takes the shell through it. The driver
    // callbacks receive only the context and reach the suite for logging and ending the case
    // through this link.
    suite->ctx.owner = suite;
    // The JAD and the JAR share one base name. No hook is given because the handler itself judges
    // the status.
    Direct_Prepare(&suite->ctx, name, name, mode, nullptr);
    // jarFirst selects which verification starts. If that step fails to start, Direct_Run ends the
    // case itself.
    Direct_Run(&suite->ctx, jarFirst, handler);
}

// Only the JAD is verified. Check_JadStatus passes on any code listed in kJadVerdicts, and its
// message names which outcome was seen.
void JadCase(IELKExt *ext, const char *title, const char *name)
{
    VerifyCase(ext, title, name, MODE_JAD_ONLY, 0, Check_JadStatus);
}

// Check_JadThenJar needs a JAD status of 900 before it starts the JAR verification, and it hands
// the JAR result to Check_JarStatus.
void ChainedJarCase(IELKExt *ext, const char *title, const char *name)
{
    VerifyCase(ext, title, name, MODE_JAD_AND_JAR, 0, Check_JadThenJar);
}

// Starts with the JAR verification directly, with no prior JAD step, and judges the JAR status.
void JarOnlyCase(IELKExt *ext, const char *title, const char *name)
{
    VerifyCase(ext, title, name, MODE_JAD_AND_JAR, 1, Check_JarStatus);
}

/* verifyjar.9: before the JAR is verified, the caller overrides the domain of the suite. */
int OverrideDomain(InstallSuite *suite)
{
    // Used as a service hook. Returning 1 makes ServiceHandler end the case, and returning 0 lets
    // it resume or judge the final status. A nonzero install error logs and ends the case at once.
    int32_t error = 0;
    IJavaSetup_GetError(suite->javaSetup, &error);
    if (error != 0) {
        FAIL(suite, "Install failed %d", (int)error);
        return 1;
    }
    int32_t state = 0;
    IJavaSetup_GetState(suite->javaSetup, &state);
    // The override is applied only while the setup is in the verified-JAD state. In any other
    // state the hook returns 0 and the handler carries on as usual.
    if (state != IJAVASETUP_STATE_JAD_VERIFIED) {
        return 0;
    }
    jams_IInstall *installer = nullptr;
    if (IJavaSetup_QueryInterface(suite->javaSetup, jams_XRTIID_IInstall, &installer) != XRT_SUCCESS || !installer) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IInstall");
        return 1;
    }
    jams_IProperty *props = nullptr;
    if (jams_IInstall_QueryInterface(installer, jams_XRTIID_IProperty, &props) != XRT_SUCCESS || !props) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IProperty");
        jams_IInstall_Release(installer);
        return 1;
    }
    int result = 0;
    // Chain index 1 is set first. The manufacturer domain is set only if the index was accepted.
    // Either failure returns 1, which ends the case.
    XRTResult r = jams_IProperty_Set(props, "cert_chain_index", "1");
    if (r != XRT_SUCCESS) {
        FAIL(suite, "Failed to set cert_chain_index (%d)", (int)r);
        result = 1;
    } else if ((r = jams_IProperty_Set(props, "protection_domain", "manufacturer")) != XRT_SUCCESS) {
        FAIL(suite, "Failed to set protection_domain(%d)", (int)r);
        result = 1;
    }
    // Both interfaces are released whether or not the sets succeeded.
    jams_IProperty_Release(props);
    jams_IInstall_Release(installer);
    return result;
}

// Install hook called by Direct_AppDone after a status of 900. It renames the JAR copy made before
// CreateApp back to the JAR path. Setting failed is read by Direct_AppDone as finished, so the
// case ends.
void CreateApp1Done(InstallContext *ctx)
{
    PASS(ctx->owner, "jams_IInstall_CreateApp  succeeded ");
    Jar_Restore(ctx->owner, ctx->jarPath);
    ctx->failed = 1; /* finished */
}

/* CreateApp.2: installs the first version of a suite whose second version comes later. */
void CreateApp2Handler(void *data)
{
    // Service_Failed has already logged and ended the case on an install error. Otherwise the
    // setup is resumed on each signal until it reports finished, and only then does the case pass.
    InstallSuite *suite = (InstallSuite *)data;
    if (Service_Failed(suite)) {
        return;
    }
    int32_t state = 0;
    IJavaSetup_GetState(suite->javaSetup, &state);
    if (state == IJAVASETUP_STATE_FINISHED) {
        PASS(suite, "Installed first app");
        Suite_EndCase(suite);
        return;
    }
    IJavaSetup_Resume(suite->javaSetup);
}

// Looks the application up by vendor and name and uninstalls it only when it is found. A missing
// application is not treated as an error.
void UninstallIfPresent(InstallSuite *suite, const char *vendor, const char *name)
{
    jams_IApp *app = nullptr;
    if (jams_IAppControl_FindApp(suite->control, vendor, name, &app) == XRT_SUCCESS && app) {
        jams_IApp_Uninstall(app, 1, 0);
        jams_IApp_Release(app);
    }
}

// Runs after the JAD verified with 900. The buffer is zeroed first and its last byte forced to 0
// after the call, so the comparison always sees a terminated string even if the value filled the
// buffer.
void MidletNameHook(InstallContext *ctx)
{
    char value[kStatusBytes];
    H->memset(value, 0, sizeof(value));
    if (jams_IInstall_GetAppProperty(ctx->installer, "MIDlet-Name", value, sizeof(value), 0) != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IInstall_GetAppProperty failed for MIDlet-Name property");
        return;
    }
    value[sizeof(value) - 1] = 0;
    // The expected name is the same string as the JAD base name that Case_GetAppProperty1
    // verifies.
    if (Suite_StrEq(value, "jams_IInstall_GetAppProperty_test")) {
        PASS(ctx->owner, "jams_IInstall_GetAppProperty returned MIDlet name as %s", value);
    } else {
        FAIL(ctx->owner, "jams_IInstall_GetAppProperty returned MIDlet name as %s", value);
    }
}

// Any non-success result passes, because the attribute is expected to be absent from the JAD. A
// success counts as the failure.
void AbsentAttributeHook(InstallContext *ctx)
{
    char value[kStatusBytes];
    const XRTResult r = jams_IInstall_GetAppProperty(ctx->installer, "Elk-Not-Present", value, sizeof(value), 0);
    if (r != XRT_SUCCESS) {
        PASS(ctx->owner, "jams_IInstall_GetAppProperty returned %d for \" Elk-Not-Present \" property", (int)r);
    } else {
        FAIL(ctx->owner, "jams_IInstall_GetAppProperty returned %d for \" Elk-Not-Present \" property", (int)r);
    }
}

// Needs both a success result and a non-null application. The application is released whichever
// verdict is logged.
void PreviousAppHook(InstallContext *ctx)
{
    jams_IApp *previous = nullptr;
    const XRTResult r = jams_IInstall_GetPreviousApp(ctx->installer, &previous);
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IInstall_GetPreviousApp returned %d", (int)r);
    } else if (previous) {
        PASS(ctx->owner, "jams_IInstall_GetPreviousApp returned a non NULL jams_IApp instance");
    } else {
        FAIL(ctx->owner, "jams_IInstall_GetPreviousApp returned a  NULL jams_IApp instance");
    }
    if (previous) {
        jams_IApp_Release(previous);
    }
}

/* GetPreviousApp.1: after the install, verify the same JAD again and look for the previous one. */
void ReverifyAfterInstall(InstallContext *ctx)
{
    // Runs as the full install's hook from Direct_AppDone. Direct_Prepare releases the context's
    // interfaces and creates fresh ones and clears failed. JAD-only mode with PreviousAppHook
    // makes JadDone query the previous version once the JAD verifies. A successful start leaves
    // failed at 0, so Direct_AppDone keeps the case open.
    Direct_Prepare(ctx, "GetPreviousApp_1", "GetPreviousApp_1", MODE_JAD_ONLY, PreviousAppHook);
    Direct_StartJad(ctx, nullptr); /* a step that does not start leaves the context failed: it ends */
}

// Only XRT_EFAILED passes; any other result, success included, fails. Case_GetPreviousApp2 makes
// sure MyIInstallMidlet is not installed, so no earlier version exists.
void NoPreviousAppHook(InstallContext *ctx)
{
    jams_IApp *previous = nullptr;
    const XRTResult r = jams_IInstall_GetPreviousApp(ctx->installer, &previous);
    if (r == XRT_EFAILED) {
        PASS(ctx->owner, "jams_IInstall_GetPreviousApp returned %d", (int)r);
    } else {
        FAIL(ctx->owner, "jams_IInstall_GetPreviousApp returned %d", (int)r);
    }
    if (previous) {
        jams_IApp_Release(previous);
    }
}

/* ---- certificate chains ---- */

typedef void (*ChainCheck)(InstallSuite *suite, XRTResult r, jams_ICertChain *chain);

// Settings for one certificate-chain case, kept in suite->caseData between CertChainCase and its
// asynchronous handler. CertChainCase allocates it and EndChainCase frees it.
struct ChainCase {
    // Judges the GetCertChain result together with the pointer it left behind.
    ChainCheck check;
    const char *chainIndex; /* null: not set */
    const char *domain;     /* null: not set */
};

// Sentinel loaded into the out pointer before GetCertChain. If the call leaves the pointer
// untouched, ExpectNoChain sees a non-null value and fails. The sentinel is not an object and is
// never released.
jams_ICertChain *const kChainMarker = (jams_ICertChain *)(uintptr_t)1;

// A pass needs XRT_EFAILED and an output cleared to null. A failed result that leaves the sentinel
// in place is reported separately from a wrong result code.
void ExpectNoChain(InstallSuite *suite, XRTResult r, jams_ICertChain *chain)
{
    if (r == XRT_EFAILED && !chain) {
        PASS(suite, "");
    } else if (r == XRT_EFAILED) {
        FAIL(suite, "jams_IInstall_GetCertChain did not set the output to NULL");
    } else {
        FAIL(suite, "jams_IInstall_GetCertChain did not return XRT_EFAILED but returned %d", (int)r);
    }
}

// A pass needs XRT_SUCCESS and a non-null output.
void ExpectChain(InstallSuite *suite, XRTResult r, jams_ICertChain *chain)
{
    if (r == XRT_SUCCESS && chain) {
        PASS(suite, "");
    } else if (r == XRT_SUCCESS) {
        FAIL(suite, "jams_IInstall_GetCertChain did not set the output to non-NULL");
    } else {
        FAIL(suite, "jams_IInstall_GetCertChain did not return XRT_SUCCESS but returned %d", (int)r);
    }
}

// Clears caseData after freeing it. Otherwise the next CertChainCase, which frees caseData before
// allocating, would free the same block a second time.
void EndChainCase(InstallSuite *suite)
{
    XRT_FREE(suite->caseData);
    suite->caseData = nullptr;
    Suite_EndCase(suite);
}

// Called on each setup signal. An error, or finishing before the verified-JAD state, ends the
// case. Any other state before it resumes the setup. At the first verified-JAD signal, the
// settings are applied and the chain is queried. The case then ends without resuming, so the JAR
// step never runs.
void CertChainHandler(void *data)
{
    InstallSuite *suite = (InstallSuite *)data;
    ChainCase *cc = (ChainCase *)suite->caseData;
    int32_t error = 0;
    IJavaSetup_GetError(suite->javaSetup, &error);
    if (error != 0) {
        FAIL(suite, "Install failed %d", (int)error);
        EndChainCase(suite);
        return;
    }
    int32_t state = 0;
    IJavaSetup_GetState(suite->javaSetup, &state);
    if (state == IJAVASETUP_STATE_FINISHED) {
        /* Nothing stops a finished install in the verified-JAD state any more. */
        FAIL(suite, "The install finished before the JAD was verified");
        EndChainCase(suite);
        return;
    }
    if (state != IJAVASETUP_STATE_JAD_VERIFIED) {
        IJavaSetup_Resume(suite->javaSetup);
        return;
    }
    jams_IInstall *installer = nullptr;
    jams_IProperty *props = nullptr;
    if (IJavaSetup_QueryInterface(suite->javaSetup, jams_XRTIID_IInstall, &installer) != XRT_SUCCESS || !installer) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IInstall");
        EndChainCase(suite);
        return;
    }
    if (jams_IInstall_QueryInterface(installer, jams_XRTIID_IProperty, &props) != XRT_SUCCESS || !props) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IProperty");
        jams_IInstall_Release(installer);
        EndChainCase(suite);
        return;
    }
    XRTResult r = XRT_SUCCESS;
    // A null setting is skipped. The domain is set only if the index step succeeded or was
    // skipped. GetCertChain runs only if both settings succeeded or were skipped.
    if (cc->chainIndex && (r = jams_IProperty_Set(props, "cert_chain_index", cc->chainIndex)) != XRT_SUCCESS) {
        FAIL(suite, "Failed to set cert_chain_index (%d)", (int)r);
    } else if (cc->domain && (r = jams_IProperty_Set(props, "protection_domain", cc->domain)) != XRT_SUCCESS) {
        FAIL(suite, "Failed to set protection_domain(%d)", (int)r);
    } else {
        jams_ICertChain *chain = kChainMarker;
        r = jams_IInstall_GetCertChain(installer, &chain);
        cc->check(suite, r, chain);
        // Only a pointer the call actually wrote is released, never the sentinel.
        if (chain && chain != kChainMarker) {
            jams_ICertChain_Release(chain);
        }
    }
    jams_IProperty_Release(props);
    jams_IInstall_Release(installer);
    EndChainCase(suite);
}

void CertChainCase(IELKExt *ext, const char *title, const char *name, ChainCheck check, const char *chainIndex,
                   const char *domain)
{
    InstallSuite *suite = Suite_Begin(ext, title);
    // Any case data left by an earlier case is freed before the new block is allocated.
    XRT_FREE(suite->caseData);
    ChainCase *cc = (ChainCase *)XRT_MALLOC(sizeof(ChainCase));
    suite->caseData = cc;
    if (!cc) {
        FAIL(suite, "Out of memory");
        Suite_EndCase(suite);
        return;
    }
    cc->check = check;
    cc->chainIndex = chainIndex;
    cc->domain = domain;
    // On a failed start, Service_Start has already logged and ended the case, so only the case
    // data is freed here.
    if (!Service_Start(suite, name, CertChainHandler, suite)) {
        XRT_FREE(suite->caseData);
        suite->caseData = nullptr;
    }
}

} // namespace

void Case_AddRef1(IELKExt *ext)
{
    // A fresh instance holds one reference, so an AddRef result of 1 means the count did not grow.
    // Any other value passes. ReleaseToZero then drops both references.
    InstallSuite *suite = Suite_Begin(ext, "Checks if an Addref succeeds");
    jams_IInstall *installer = NewInstaller(suite);
    if (!installer) {
        return;
    }
    if (jams_IInstall_AddRef(installer) == 1) {
        FAIL(suite, "jams_IApp_AddRef refcount is not greater than 1");
    } else {
        PASS(suite, "jams_IApp_AddRef refcount is greater than 1");
    }
    ReleaseToZero(installer);
}

void Case_Release1(IELKExt *ext)
{
    // The only reference is dropped, so Release must return 0. Nothing is released afterwards.
    InstallSuite *suite = Suite_Begin(ext, "Checks if  Release succeeds");
    jams_IInstall *installer = NewInstaller(suite);
    if (!installer) {
        return;
    }
    if (jams_IInstall_Release(installer) == 0) {
        PASS(suite, "jams_IApp_Release refcount is 0");
    } else {
        FAIL(suite, "jams_IApp_Release refcount not 0");
    }
}

void Case_Release2(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "Checks if an Release succeeds");
    jams_IInstall *installer = NewInstaller(suite);
    if (!installer) {
        return;
    }
    // Release must return exactly one less than the preceding AddRef. For example, AddRef
    // returning 2 must be followed by Release returning 1. The remaining reference is dropped by
    // ReleaseToZero.
    const uint32_t added = jams_IInstall_AddRef(installer);
    const uint32_t released = jams_IInstall_Release(installer);
    if (released == added - 1) {
        PASS(suite, "jams_IInstall_Release decremented the refcount of jams_IInstall instance");
    } else {
        FAIL(suite, "jams_IInstall_Release did notdecrement the refcount of jams_IInstall instance");
    }
    ReleaseToZero(installer);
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

void Case_VerifyJad1(IELKExt *ext)
{
    // Each JAD case passes on any code in kJadVerdicts. The JAD file named here decides which
    // outcome appears.
    JadCase(ext, "jams_IInstall_VerifyJad - Success", "MyIInstallMidlet");
}
void Case_VerifyJad2(IELKExt *ext)
{
    JadCase(ext, " jams_IInstall_VerifyJad - Invalid syntax failure", "RealSwitch");
}
void Case_VerifyJad3(IELKExt *ext)
{
    JadCase(ext, "jams_IInstall_VerifyJad - Missing mandatory property failure", "VerifyJadCase3");
}
void Case_VerifyJad4(IELKExt *ext)
{
    JadCase(ext, " jams_IInstall_VerifyJad - Insufficient memory failure", "VerifyJadCase4");
}
void Case_VerifyJad5(IELKExt *ext)
{
    JadCase(ext, " jams_IInstall_VerifyJad - Known certificate chain.", "VerifyJadCase5");
}

// Records a failure and ends the case without creating an installer or reading any file.
void Case_VerifyJad6(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set custom_content_dir");
    FAIL(suite, "original JAMS leaking memory");
    Suite_EndCase(suite);
}

void Case_VerifyJad7(IELKExt *ext)
{
    JadCase(ext,
            "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Verify JAD- Mandatory permission not allowed failure",
            "VerifyJadCase7");
}
void Case_VerifyJad8(IELKExt *ext)
{
    JadCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Verify JAD- Mandatory permission allowed",
            "VerifyJadCase8");
}
void Case_VerifyJad88(IELKExt *ext)
{
    JadCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Verify JAD- Static push", "VerifyJadCase88");
}
void Case_VerifyJad9(IELKExt *ext)
{
    JadCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Verify JAD- Static push failure", "VerifyJadCase9");
}

void Case_VerifyJar1(IELKExt *ext)
{
    // These cases verify the JAD first and then pass on any code in kJarVerdicts.
    ChainedJarCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Success", "MyIInstallMidlet");
}
void Case_VerifyJar2(IELKExt *ext)
{
    ChainedJarCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Size mismatch failure", "VerifyJarCase2");
}
void Case_VerifyJar4(IELKExt *ext)
{
    ChainedJarCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Mandatory attributes mismatch failure",
                   "VerifyJarCase4");
}
void Case_VerifyJar5(IELKExt *ext)
{
    // Profile and configuration failures share status 908 in the JAR table.
    JarOnlyCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) -  Profile failure", "VerifyJarCase5");
}
void Case_VerifyJar6(IELKExt *ext)
{
    JarOnlyCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Configuration failure", "VerifyJarCase6");
}

void Case_VerifyJar7(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Signature");
    // Runs the whole install through the setup service with no hook. The final midp_status_code
    // must be 900.
    Service_Run(suite, "elkinstalltests_operator_sig", 900, nullptr);
}

void Case_VerifyJar8(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Signature failure");
    // The invalid-signature suite must finish with status 909.
    Service_Run(suite, "elkinstalltests_invalid_sig", 909, nullptr);
}

void Case_VerifyJar9(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Signature override");
    // The same invalid-signature suite, but OverrideDomain sets chain index 1 and the manufacturer
    // domain at the verified-JAD step. After that the final status must be 900.
    Service_Run(suite, "elkinstalltests_invalid_sig", 900, OverrideDomain);
}

void Case_CreateApp1(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_CreateApp - Success");
    suite->ctx.owner = suite;
    // Full mode chains JAD, JAR, JAR copy and CreateApp. CreateApp1Done passes the case and
    // renames the copy back.
    Direct_Prepare(&suite->ctx, "CreateApp1", "CreateApp1", MODE_FULL, CreateApp1Done);
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Case_CreateApp2(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Bad push");
    // Both versions are removed synchronously before the start, so the first version installs onto
    // a device holding neither.
    UninstallIfPresent(suite, "Tamarind", "elkinstalltests_createapp_2v1");
    UninstallIfPresent(suite, "Tamarind", "elkinstalltests_createapp_2v2");
    Service_Start(suite, "elkinstalltests_createapp_2v1", CreateApp2Handler, suite);
}

void Case_GetAppProperty1(IELKExt *ext)
{
    InstallSuite *suite =
        Suite_Begin(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Get installation_url (VERIFIED_JAD)");
    suite->ctx.owner = suite;
    // JAD-only mode. MidletNameHook reads MIDlet-Name once the JAD verifies with 900.
    Direct_Prepare(&suite->ctx, "jams_IInstall_GetAppProperty_test", "jams_IInstall_GetAppProperty_test", MODE_JAD_ONLY,
                   MidletNameHook);
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Case_GetAppProperty2(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_GetAppProperty - Failure)");
    suite->ctx.owner = suite;
    // Same JAD, but the hook asks for an attribute expected to be missing.
    Direct_Prepare(&suite->ctx, "jams_IInstall_GetAppProperty_test", "jams_IInstall_GetAppProperty_test", MODE_JAD_ONLY,
                   AbsentAttributeHook);
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Case_GetPreviousApp1(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, " jams_IInstall_GetPreviousApp - Success");
    suite->ctx.owner = suite;
    jams_IApp *app = nullptr;
    // Only the presence of the application is kept. Its reference is released before the branch.
    const XRTBool installed =
        jams_IAppControl_FindApp(suite->control, "Unknown", "GetPreviousApp_1", &app) == XRT_SUCCESS && app;
    if (app) {
        jams_IApp_Release(app);
    }
    // If the suite is already installed, a JAD-only verification is enough to find the previous
    // version. Otherwise it is installed in full first, and ReverifyAfterInstall verifies the JAD
    // again.
    if (installed) {
        Direct_Prepare(&suite->ctx, "GetPreviousApp_1", "GetPreviousApp_1", MODE_JAD_ONLY, PreviousAppHook);
    } else {
        Direct_Prepare(&suite->ctx, "GetPreviousApp_1", "GetPreviousApp_1", MODE_FULL, ReverifyAfterInstall);
    }
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Case_GetPreviousApp2(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, " jams_IInstall_GetPreviousApp - None");
    suite->ctx.owner = suite;
    jams_IApp *app = nullptr;
    // The case needs MyIInstallMidlet to be absent. If it is found, the case fails at once with
    // instructions instead of verifying.
    if (jams_IAppControl_FindApp(suite->control, "Unknown", "MyIInstallMidlet", &app) == XRT_SUCCESS && app) {
        jams_IApp_Release(app);
        FAIL(suite, "Uninstall the midlet %s with vendor %s before proceeding", "MyIInstallMidlet", "Unknown");
        Suite_EndCase(suite);
        return;
    }
    Direct_Prepare(&suite->ctx, "MyIInstallMidlet", "MyIInstallMidlet", MODE_JAD_ONLY, NoPreviousAppHook);
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Case_GetPreviousApp3(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_GetPreviousApp - Bad state");
    jams_IInstall *installer = NewInstaller(suite);
    if (!installer) {
        return;
    }
    jams_IApp *previous = nullptr;
    // A fresh installer with no verification done must answer XRT_ENOTBOUND.
    const XRTResult r = jams_IInstall_GetPreviousApp(installer, &previous);
    if (r == XRT_ENOTBOUND) {
        PASS(suite, "jams_IInstall_GetPreviousApp returned %d", (int)r);
    } else {
        FAIL(suite, "jams_IInstall_GetPreviousApp returned %d", (int)r);
    }
    if (previous) {
        jams_IApp_Release(previous);
    }
    jams_IInstall_Release(installer);
}

void Case_GetCertChain1(IELKExt *ext)
{
    // With no index or domain set, the CreateApp1 suite must report no chain at the verified-JAD
    // state.
    CertChainCase(ext, "jams_IInstall_GetCertChain.1 - none", "CreateApp1", ExpectNoChain, nullptr, nullptr);
}

void Case_GetCertChain2(IELKExt *ext)
{
    // The operator-signed suite must report a chain without any override.
    CertChainCase(ext, "jams_IInstall_GetCertChain.2 - Exists", "elkinstalltests_operator_sig", ExpectChain, nullptr,
                  nullptr);
}

void Case_GetCertChain3(IELKExt *ext)
{
    // With chain index 1 and the operator domain set first, the suite must still report a chain.
    CertChainCase(ext, "jams_IInstall_GetCertChain.3 - Override", "elkinstalltests_operator_sig", ExpectChain, "1",
                  "operator");
}
