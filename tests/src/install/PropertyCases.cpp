/* The Java install suite's install-property cases ("QueryInterface.3_1" to "QueryInterface.3_50"):
 * what the installer's jams_IProperty reports in each install state, which properties it lets a
 * caller set, and what the properties do to the installed application.
 *
 * Three families: F (a fresh installer, nothing started), D (the direct driver; the check is the
 * hook run when the mode's last step succeeded) and S (the installer service with a handler of the
 * case's own). */
#include "InstallSuite.h"

namespace {

// The installation URL of the first install in the private-data-prompt cases, and of the update
// when expectedValue is zero (3_42).
const char kUrlA[] = "http://elk-test-a.example.com/jams/test.jad";
// The installation URL of the update when expectedValue is nonzero (3_41), so that the two
// installs come from different URLs.
const char kUrlB[] = "http://elk-test-b.example.com/jams/test.jad";
/* The "MIDlet-Install-Notify" of the IInstallQuery3_44 suite. */
const char kInstallNotifyUrl[] = "http://elk-test-a.example.com/queue_status_notification";
// The directory written as custom_content_dir by 3_36 and 3_37, and compared exactly against what
// is read back.
const char kSharedDir[] = "fs:/shared";

// Buffer size for short values: is_delete_protected, category, the Bluetooth flag and dequeued
// notification URLs; a longer value is cut to 63 characters.
enum { kSmall = 64 };

// Zero-fills the buffer before the read and forces its last byte to zero after it, so the buffer
// always holds a terminated string, empty when the reader wrote nothing; size must be at least 1.
// The read's result is returned unchanged.
XRTResult GetProp(jams_IProperty *props, const char *name, char *buffer, uint32_t size)
{
    H->memset(buffer, 0, size);
    const XRTResult r = jams_IProperty_Get(props, name, buffer, size, 0);
    buffer[size - 1] = 0;
    return r;
}

long ToLong(const char *text)
{
    // Base-10 parse through strtol: leading digits count and text that is not a number gives 0,
    // for example "12x" gives 12 and "" gives 0.
    return H->strtol(text, nullptr, 10);
}

/* ---- family F: a fresh installer ---- */

struct Fresh {
    // Made only when a case asks for it, and its creation result is not checked.
    jams_IAppControl *control;
    jams_IInstall *installer;
    // The installer's property interface, through which every fresh check reads and writes.
    jams_IProperty *props;
};

/* Makes the objects of a fresh case; false after a logged failure. */
XRTBool FreshBegin(InstallSuite *suite, Fresh *f, XRTBool withControl, XRTBool rcText)
{
    // All three start null so FreshEnd releases only what FreshBegin managed to make, even after
    // an early return.
    f->control = nullptr;
    f->installer = nullptr;
    f->props = nullptr;
    if (withControl) {
        // The control's creation result is ignored; no fresh check uses the control, which is only
        // held until FreshEnd.
        ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &f->control);
    }
    XRTResult r = ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_Install, &f->installer);
    if (r != XRT_SUCCESS || !f->installer) {
        FAIL(suite, "ISHELL_CreateInstance returned %d for jams_XRTCLSID_Install", (int)r);
        return 0;
    }
    // The property interface comes from a new installer, so each fresh case sees an install that
    // has not been started.
    r = jams_IInstall_QueryInterface(f->installer, jams_XRTIID_IProperty, &f->props);
    if (r != XRT_SUCCESS || !f->props) {
        // rcText only changes the failure message, adding the return code; 3_28, 3_33 and 3_38
        // pass it.
        if (rcText) {
            FAIL(suite, "jams_IInstall_QueryInterface didnt succeed.Return code is %d", (int)r);
        } else {
            FAIL(suite, "jams_IInstall_QueryInterface didnt succeed");
        }
        return 0;
    }
    return 1;
}

void FreshEnd(Fresh *f)
{
    // Releases in reverse order of creation: properties, installer, then control.
    if (f->props) {
        jams_IProperty_Release(f->props);
    }
    if (f->installer) {
        jams_IInstall_Release(f->installer);
    }
    if (f->control) {
        jams_IAppControl_Release(f->control);
    }
}

/* A fresh case: the check runs between the set-up and the release. */
typedef void (*FreshCheck)(InstallSuite *suite, jams_IProperty *props);

// The test table lists every case built on this as kind 0, so it ends on return and never calls
// Suite_EndCase; the objects are released whether or not the set-up succeeded.
void FreshCase(IELKExt *ext, const char *title, XRTBool withControl, XRTBool rcText, FreshCheck check)
{
    InstallSuite *suite = Suite_Begin(ext, title);
    Fresh f;
    if (FreshBegin(suite, &f, withControl, rcText)) {
        check(suite, f.props);
    }
    FreshEnd(&f);
}

/* A write that must be refused: refused passes, accepted fails. */
void ExpectReadOnly(InstallSuite *suite, jams_IProperty *props, const char *name, const char *value,
                    const char *refusedText, const char *acceptedText)
{
    // refusedText and acceptedText are format strings given the return code; a text without %d
    // simply ignores it. A taken write is not undone, as the installer is released with the case.
    const XRTResult r = jams_IProperty_Set(props, name, value);
    if (r != XRT_SUCCESS) {
        PASS(suite, refusedText, (int)r);
    } else {
        FAIL(suite, acceptedText, (int)r);
    }
}

/* ---- family D: the direct driver ---- */

void DirectCase(IELKExt *ext, const char *title, const char *name, InstallMode mode, XRTBool jarFirst, InstallHook hook)
{
    // The owner is set before Direct_Prepare so the hooks can log through ctx->owner.
    InstallSuite *suite = Suite_Begin(ext, title);
    suite->ctx.owner = suite;
    // The same name serves both files, giving "fs:/~/<name>.jad" and "fs:/~/<name>.jar".
    Direct_Prepare(&suite->ctx, name, name, mode, hook);
    // A null handler keeps the driver's own first handler, and jarFirst starts with VerifyJar
    // instead of VerifyJad; the case ends inside the driver, which is why these cases are kind 3.
    Direct_Run(&suite->ctx, jarFirst, nullptr);
}

/* ---- family S: the installer service with the case's own handler ---- */

/* At JAR verified: nonzero when the case has logged its verdict and ends. */
typedef int (*AtJarVerified)(InstallSuite *suite, jams_IProperty *props);
/* At the end of a successful install: logs the verdict. */
typedef void (*AtFinished)(InstallSuite *suite);

// Held in suite->caseData for the length of one service case, and freed by ServiceCaseEnd or after
// a failed start.
struct ServiceCase {
    AtJarVerified atJarVerified;
    AtFinished atFinished;
    // The text BluetoothFlag compares against; null for the cases that do not read it.
    const char *expected;
};

// Frees the record before resuming, so no later case finds it; Suite_EndCase then guards against a
// second resume.
void ServiceCaseEnd(InstallSuite *suite)
{
    XRT_FREE(suite->caseData);
    suite->caseData = nullptr;
    Suite_EndCase(suite);
}

// Runs on each callback of the installer service: an error ends the case, JAR verified asks the
// case's first check, finished asks its final check, and every other state is resumed without a
// check.
void ServiceCaseHandler(void *data)
{
    InstallSuite *suite = (InstallSuite *)data;
    ServiceCase *sc = (ServiceCase *)suite->caseData;
    int32_t error = 0;
    // The error is read first, so a failing install ends with "Install failed" whatever state it
    // reports.
    IJavaSetup_GetError(suite->javaSetup, &error);
    if (error != 0) {
        FAIL(suite, "Install failed %d", (int)error);
        ServiceCaseEnd(suite);
        return;
    }
    int32_t state = 0;
    IJavaSetup_GetState(suite->javaSetup, &state);
    if (state == IJAVASETUP_STATE_JAR_VERIFIED) {
        jams_IInstall *installer = nullptr;
        jams_IProperty *props = nullptr;
        // Service_Properties has already logged the failure, so only the case record is freed here
        // and the install is not resumed.
        if (!Service_Properties(suite, &installer, &props)) {
            XRT_FREE(suite->caseData);
            suite->caseData = nullptr;
            return;
        }
        // Called without a null test, so every service case must supply this check; both
        // interfaces are released before the result is acted on, whether the check ends the case
        // or not.
        const int ended = sc->atJarVerified(suite, props);
        jams_IProperty_Release(props);
        jams_IInstall_Release(installer);
        // A zero result falls through to IJavaSetup_Resume and lets the install go on, for example
        // after SetContentDir's write was taken.
        if (ended) {
            ServiceCaseEnd(suite);
            return;
        }
    } else if (state == IJAVASETUP_STATE_FINISHED) {
        // Cases without a final check (3_48 and 3_49) are meant to have ended at JAR verified, so
        // reaching the end counts as a failure.
        if (sc->atFinished) {
            sc->atFinished(suite);
        } else {
            FAIL(suite, "The install finished before the JAR was verified");
        }
        ServiceCaseEnd(suite);
        return;
    }
    // Resumes after a check that let the install go on, and after every state this handler does
    // not judge.
    IJavaSetup_Resume(suite->javaSetup);
}

void RunServiceCase(IELKExt *ext, const char *title, const char *name, AtJarVerified atJar, AtFinished atEnd,
                    const char *expected)
{
    InstallSuite *suite = Suite_Begin(ext, title);
    // Frees any record left by an earlier case before making the new one.
    XRT_FREE(suite->caseData);
    ServiceCase *sc = (ServiceCase *)XRT_MALLOC(sizeof(ServiceCase));
    // Stored before the null test, so the failure path and the later frees all see the same
    // pointer.
    suite->caseData = sc;
    if (!sc) {
        FAIL(suite, "Out of memory");
        Suite_EndCase(suite);
        return;
    }
    sc->atJarVerified = atJar;
    sc->atFinished = atEnd;
    sc->expected = expected;
    // Service_Start has already ended the case when it returns false, so only the record is freed
    // here.
    if (!Service_Start(suite, name, ServiceCaseHandler, suite)) {
        XRT_FREE(suite->caseData);
        suite->caseData = nullptr;
    }
}

/* The created application's properties after a service install; null after a logged failure. */
jams_IProperty *CreatedAppProperties(InstallSuite *suite)
{
    jams_IApp *app = nullptr;
    // The installed application is asked of the installer service itself, which this code does
    // once the install has finished.
    const XRTResult r = IJavaSetup_QueryInterface(suite->javaSetup, jams_XRTIID_IApp, &app);
    if (r != XRT_SUCCESS || !app) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IApp (%d)", (int)r);
        return nullptr;
    }
    jams_IProperty *props = nullptr;
    // On failure props is forced back to null so the caller sees null; the application is released
    // on both paths and the caller releases the returned properties.
    if (jams_IApp_QueryInterface(app, jams_XRTIID_IProperty, &props) != XRT_SUCCESS || !props) {
        FAIL(suite, "Failed to QI for jams_XRTIID_IProperty");
        props = nullptr;
    }
    jams_IApp_Release(app);
    return props;
}

/* ---- the checks ---- */

void InstallationUrlSet(InstallContext *ctx)
{
    // Hook of 3_1, run after the JAD was verified: any non-empty value passes, an empty value or a
    // failed read fails.
    char value[kStatusBytes];
    const XRTResult r = GetProp(ctx->props, "installation_url", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get failed for installation URL property");
    } else if (value[0]) {
        PASS(ctx->owner, "jams_IProperty_Get returned non NULL installation URL");
    } else {
        FAIL(ctx->owner, "jams_IProperty_Get returned NULL installation URL");
    }
}

void InstallationUrlInitiated(InstallSuite *suite, jams_IProperty *props)
{
    char value[kStatusBytes];
    // Check of 3_2 on a fresh installer with nothing set: only an empty value passes.
    GetProp(props, "installation_url", value, sizeof(value));
    if (!value[0]) {
        PASS(suite, "");
    } else {
        FAIL(suite, "jams_IProperty_Get should have returned the empty string for the installation_url property "
                    "that has not yet been set and the install is in the INITIATED state.");
    }
}

void InstallationUrlSetGet(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_3: a refused write passes at once, as in ExpectReadOnly; a taken write must read
    // back as non-empty, not necessarily the same text.
    if (jams_IProperty_Set(props, "installation_url", "fs:/~/MyIInstallMidlet.jad") != XRT_SUCCESS) {
        PASS(suite, "jams_IProperty_Get didnt succeeded");
        return;
    }
    char value[kStatusBytes];
    if (GetProp(props, "installation_url", value, sizeof(value)) != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get didnt succeed for installation_url property.");
    } else if (value[0]) {
        PASS(suite, "jams_IProperty_Get didnt retrieve an empty installation URL ");
    } else {
        FAIL(suite, "jams_IProperty_Get retrieved an empty installation URL string");
    }
}

void JadUrlEqualsInstallationUrl(InstallContext *ctx)
{
    char url[kStatusBytes];
    char jadUrl[kStatusBytes];
    // Hook of 3_4: the context's own JAD path is written as installation_url after verification,
    // its result unchecked, and installation_url and jad_url must then read back identical.
    jams_IProperty_Set(ctx->props, "installation_url", ctx->jadPath);
    if (GetProp(ctx->props, "installation_url", url, sizeof(url)) != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get failed for installation URL property");
        return;
    }
    GetProp(ctx->props, "jad_url", jadUrl, sizeof(jadUrl));
    if (Suite_StrEq(url, jadUrl)) {
        PASS(ctx->owner, "installation_url is equal to jad_url");
    } else {
        FAIL(ctx->owner, "installation_url is not equal to jad_url");
    }
}

void JadUrlEqualsAttribute(InstallContext *ctx)
{
    char jadUrl[kStatusBytes];
    char attribute[kStatusBytes];
    // Hook of 3_5, where installation_url was set to "jad:Jad-URL" before the run: jad_url must
    // equal the Jad-URL attribute of the verified JAD.
    const XRTResult r = GetProp(ctx->props, "jad_url", jadUrl, sizeof(jadUrl));
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get returned %d for jad_url property", (int)r);
        return;
    }
    H->memset(attribute, 0, sizeof(attribute));
    if (jams_IInstall_GetAppProperty(ctx->installer, "Jad-URL", attribute, sizeof(attribute), 0) != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_GetAppProperty didnt succeed for JAD-URL property.");
        return;
    }
    // The attribute is terminated by hand because GetAppProperty is not read through GetProp.
    attribute[sizeof(attribute) - 1] = 0;
    if (Suite_StrEq(jadUrl, attribute)) {
        PASS(ctx->owner, "The jad_url property retrieved a value that is equal to the JAD property Jad-URL");
    } else {
        FAIL(ctx->owner, "The jad_url property retrieved a value that is not to the JAD property Jad-URL");
    }
}

void JadUrlEmptyAfterJar(InstallContext *ctx)
{
    char value[kStatusBytes];
    // Hook of 3_6, which starts with VerifyJar and never verifies a JAD, so jad_url must read as
    // empty.
    if (GetProp(ctx->props, "jad_url", value, sizeof(value)) != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for jad_url property.");
    } else if (!value[0]) {
        PASS(ctx->owner, "The jad_url property retrieved a NULL string");
    } else {
        FAIL(ctx->owner, "The jad_url property retrieved a NON NULL string");
    }
}

void JadUrlReadOnly(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_7: a refused write of jad_url passes, a taken one fails.
    ExpectReadOnly(suite, props, "jad_url", "fs:/shared/abc.jad", "jams_IProperty_Set didnt succeed for jad_url",
                   "jams_IProperty_Set succeeded for jad_url.But jad_url must not be settable");
}

/* 3_8 and 3_10: "installation_url" set to a JAR or a JAD, then "jar_url". */
void JarUrlAfterInstallationUrl(InstallSuite *suite, jams_IProperty *props, const char *url, XRTBool expectEqual)
{
    // Shared by 3_8 and 3_10 on a fresh installer; a refused installation_url write fails the case
    // rather than passing it.
    if (jams_IProperty_Set(props, "installation_url", url) != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Set didnt succeed for installation_url");
        return;
    }
    char value[kStatusBytes];
    if (GetProp(props, "jar_url", value, sizeof(value)) != XRT_SUCCESS) {
        FAIL(suite, "jams_IInstall_Get didnt succeed for jar_url");
        return;
    }
    // With a JAR path, jar_url must read back exactly that text; with a JAD path (3_10), jar_url
    // must be empty.
    if (expectEqual) {
        if (Suite_StrEq(value, url)) {
            PASS(suite, "The jar_url property must retrieve a value that is  equal to the installation_url property.");
        } else {
            FAIL(suite,
                 "The jar_url property must retrieve a value that is not equal to the installation_url property.");
        }
    } else if (!value[0]) {
        PASS(suite, "The jar_url property retrieved an empty string.");
    } else {
        FAIL(suite, "The jar_url property retrieved a non empty string.");
    }
}

void JarUrlOfJar(InstallSuite *suite, jams_IProperty *props)
{
    JarUrlAfterInstallationUrl(suite, props, "fs:/~/MyIInstallMidlet.jar", 1);
}

void JarUrlOfJad(InstallSuite *suite, jams_IProperty *props)
{
    JarUrlAfterInstallationUrl(suite, props, "fs:/~/MyIInstallMidlet.jad", 0);
}

void JarUrlEqualsAttribute(InstallContext *ctx)
{
    char jarUrl[kStatusBytes];
    char attribute[kStatusBytes];
    // Hook of 3_9 after JAD verification: jar_url must equal the MIDlet-Jar-URL attribute exactly,
    // both read into 128-byte buffers.
    if (GetProp(ctx->props, "jar_url", jarUrl, sizeof(jarUrl)) != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for jar_url property.");
        return;
    }
    H->memset(attribute, 0, sizeof(attribute));
    if (jams_IInstall_GetAppProperty(ctx->installer, "MIDlet-Jar-URL", attribute, sizeof(attribute), 0) !=
        XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IInstall_GetAppProperty didnt succeed for MIDlet-Jar-URL property.");
        return;
    }
    attribute[sizeof(attribute) - 1] = 0;
    if (Suite_StrEq(jarUrl, attribute)) {
        PASS(ctx->owner, "The jar_url property retrieved a value that is equal to the JAD property MIDlet-Jar-URL.");
    } else {
        FAIL(ctx->owner,
             "The jar_url property retrieved a value that is NOT equal to the JAD property MIDlet-Jar-URL.");
    }
}

void JarUrlReadOnly(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_11: the refusal text is empty, so a refusal passes with an empty message.
    ExpectReadOnly(suite, props, "jar_url", "fs:/shared/abc.jad", "",
                   "jams_IProperty_Set succeeded for jar_url.But jar_url must not be settable");
}

// Reads protection_domain into a caller buffer that must hold kStatusBytes bytes; a failed read
// logs its code and returns false so the caller stops without a second verdict.
XRTBool DomainOrFail(InstallContext *ctx, char *value)
{
    const XRTResult r = GetProp(ctx->props, "protection_domain", value, kStatusBytes);
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get returned %d for protection_domain property", (int)r);
        return 0;
    }
    return 1;
}

void DomainImplicitUntrusted(InstallContext *ctx)
{
    char status[kStatusBytes];
    // Hook of 3_12 (JAR first, JAD-and-JAR mode): the install status is read first, its result
    // unchecked, and must be exactly "900" before the domain is looked at; then any non-empty
    // domain passes.
    Direct_ReadStatus(ctx, status);
    if (!Suite_StrEq(status, "900")) {
        FAIL(ctx->owner, "midp_status_code returned an error code %s", status);
        return;
    }
    char value[kStatusBytes];
    if (!DomainOrFail(ctx, value)) {
        return;
    }
    if (value[0]) {
        PASS(ctx->owner, "The protection_domain property  retrieved a value that is set by the implementation.");
    } else {
        FAIL(ctx->owner, "The protection_domain property retrieved an empty string.");
    }
}

void DomainUnidentified(InstallContext *ctx)
{
    char value[kStatusBytes];
    if (!DomainOrFail(ctx, value)) {
        return;
    }
    // Hook of 3_13 with a suite of its own: only the exact text "unidentified_thirdparty" passes.
    if (Suite_StrEq(value, "unidentified_thirdparty")) {
        PASS(ctx->owner, "The protection_domain property  retrieved a correct value.");
    } else {
        FAIL(ctx->owner, "The protection_domain property retrieved an improper string.");
    }
}

void DomainExplicitUntrusted(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_14: a refused write passes at once; a taken write must read back the same domain.
    if (jams_IProperty_Set(props, "protection_domain", "unidentified_thirdparty") != XRT_SUCCESS) {
        PASS(suite, "jams_IProperty_Get didnt succeeded");
        return;
    }
    char value[kStatusBytes];
    if (GetProp(props, "protection_domain", value, sizeof(value)) != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get didnt succeed for protection_domain property.");
    } else if (Suite_StrEq(value, "unidentified_thirdparty")) {
        PASS(suite, "The protection_domain property  retrieved a value that is set by the caller.");
    } else {
        FAIL(suite, "The protection_domain property didnt retrieve a value that is set by the caller.");
    }
}

/* Sets "protection_domain"; a refusal passes the case at once. True when the write was taken. */
XRTBool SetDomainOrPass(InstallSuite *suite, jams_IProperty *props, const char *domain)
{
    // Callers return on false and leave this pass as the verdict, so a refused domain never fails
    // a case.
    const XRTResult r = jams_IProperty_Set(props, "protection_domain", domain);
    if (r != XRT_SUCCESS) {
        PASS(suite, "jams_IProperty_Set didnt succeeded for protection_domain.Return code is %d.", (int)r);
        return 0;
    }
    return 1;
}

XRTBool SetChainIndexOrFail(InstallSuite *suite, jams_IProperty *props)
{
    // Always writes index "1"; a refusal here fails, unlike a refused domain.
    const XRTResult r = jams_IProperty_Set(props, "cert_chain_index", "1");
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Set didnt succeed for cert_chain_index property.Return code is %d.", (int)r);
        return 0;
    }
    return 1;
}

XRTBool ChainIndexOrFail(InstallSuite *suite, jams_IProperty *props, char *value)
{
    // value must hold kStatusBytes bytes, as in DomainOrFail.
    const XRTResult r = GetProp(props, "cert_chain_index", value, kStatusBytes);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get didnt succeed for cert_chain_index property.Return code is %d.", (int)r);
        return 0;
    }
    return 1;
}

void DomainOperatorWithChain(InstallSuite *suite, jams_IProperty *props)
{
    // The short-circuit order matters: a refused domain passes and skips the index write, a taken
    // domain with a refused index fails, and only with both taken is the domain read back, where
    // it must be exactly "operator".
    if (!SetDomainOrPass(suite, props, "operator") || !SetChainIndexOrFail(suite, props)) {
        return;
    }
    char value[kStatusBytes];
    const XRTResult r = GetProp(props, "protection_domain", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get didnt succeed for protection_domain property.Return code is %d.", (int)r);
    } else if (Suite_StrEq(value, "operator")) {
        PASS(suite, "The protection_domain property  retrieved a value that is set by the caller.");
    } else {
        FAIL(suite, "The protection_domain property didnt retrieve a value that is set by the caller.");
    }
}

void DomainOperatorWithoutChain(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_16: the same domain write without an index; a taken write must then read back as
    // empty, not as "operator".
    if (!SetDomainOrPass(suite, props, "operator")) {
        return;
    }
    char value[kStatusBytes];
    const XRTResult r = GetProp(props, "protection_domain", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get didnt succeed for protection_domain.Return code is %d", (int)r);
    } else if (!value[0]) {
        PASS(suite, "");
    } else {
        FAIL(suite, "jams_IProperty_Get didnt return the empty string.");
    }
}

void ChainIndexZeroUntrusted(InstallContext *ctx)
{
    char value[kStatusBytes];
    // Hook of 3_17: the index is compared as text, so only exactly "0" passes, not "00" or " 0".
    if (!ChainIndexOrFail(ctx->owner, ctx->props, value)) {
        return;
    }
    if (Suite_StrEq(value, "0")) {
        PASS(ctx->owner, "The cert_chain_index property  retrieved a value 0 for the untrusted app.");
    } else {
        FAIL(ctx->owner, "The cert_chain_index propertydid not retrieve a value 0 for the untrusted app.");
    }
}

void ChainIndexTrusted(InstallContext *ctx)
{
    char value[kStatusBytes];
    if (!ChainIndexOrFail(ctx->owner, ctx->props, value)) {
        return;
    }
    // Hook of 3_18 after JAD verification: the index is parsed, so "1" or "2" pass and "0" fails.
    if (ToLong(value) >= 1) {
        PASS(ctx->owner, "The cert_chain_index property  retrieved a correct value for the trusted app.");
    } else {
        FAIL(ctx->owner, "The cert_chain_index property retrieved an incorrect value for the trusted app.");
    }
}

void ChainIndexExplicitUntrusted(InstallSuite *suite, jams_IProperty *props)
{
    if (!SetDomainOrPass(suite, props, "unidentified_thirdparty")) {
        return;
    }
    char value[kStatusBytes];
    if (!ChainIndexOrFail(suite, props, value)) {
        return;
    }
    // Check of 3_19: the read index is parsed, so "0" passes and "1" fails; the number is logged
    // either way.
    const long index = ToLong(value);
    if (index == 0) {
        PASS(suite, "The cert_chain_index property retrieved a %d", (int)index);
    } else {
        FAIL(suite, "The cert_chain_index property retrieved a %d", (int)index);
    }
}

void ChainIndexManufacturerWithChain(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_20: the domain and then index "1" are written, and the index must then read back
    // as the number 1.
    if (!SetDomainOrPass(suite, props, "manufacturer") || !SetChainIndexOrFail(suite, props)) {
        return;
    }
    char value[kStatusBytes];
    if (!ChainIndexOrFail(suite, props, value)) {
        return;
    }
    const long index = ToLong(value);
    if (index == 1) {
        PASS(suite, "For the trusted domain the cert_chain_index property retrieved a %d", (int)index);
    } else {
        FAIL(suite, "For the trusted domain the cert_chain_index property retrieved a %d", (int)index);
    }
}

void ChainIndexManufacturerWithoutChain(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_21: the domain is written without an index, which must then read back as exactly
    // "0".
    if (!SetDomainOrPass(suite, props, "manufacturer")) {
        return;
    }
    char value[kStatusBytes];
    if (!ChainIndexOrFail(suite, props, value)) {
        return;
    }
    if (Suite_StrEq(value, "0")) {
        PASS(suite, "cert_chain_index property returned a value of %s", value);
    } else {
        FAIL(suite, "cert_chain_index property returned a value of %s", value);
    }
}

// Reads the install status into a kStatusBytes buffer; a failed read logs its code and returns
// false.
XRTBool StatusOrFail(InstallSuite *suite, jams_IProperty *props, char *value)
{
    const XRTResult r = GetProp(props, "midp_status_code", value, kStatusBytes);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get failed for midp_status_code.Return code is %d", (int)r);
        return 0;
    }
    return 1;
}

void StatusAfterFailedStart(InstallSuite *suite, jams_IInstall *installer, jams_IProperty *props)
{
    // Check of 3_22: a JAD verification is started with no arguments and its result ignored; any
    // status other than exactly "900" then passes.
    jams_IInstall_VerifyJad(installer, nullptr, nullptr, 0, nullptr);
    char value[kStatusBytes];
    if (!StatusOrFail(suite, props, value)) {
        return;
    }
    if (!Suite_StrEq(value, "900")) {
        PASS(suite, "midp_status_code returned value of %s", value);
    } else {
        FAIL(suite, "midp_status_code must not return value of 900");
    }
}

void StatusOfNewInstall(InstallSuite *suite, jams_IProperty *props)
{
    char value[kStatusBytes];
    if (!StatusOrFail(suite, props, value)) {
        return;
    }
    // Check of 3_23: a new installer must already report exactly "900".
    if (Suite_StrEq(value, "900")) {
        PASS(suite, "midp_status_code returned a value of 900");
    } else {
        FAIL(suite, "midp_status_code returned value of %s", value);
    }
}

void StatusFirstValueStays(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_24: the writes "901" and then "900" must both be taken, and the read must give
    // "901", so the first value written is the one kept.
    XRTResult r = jams_IProperty_Set(props, "midp_status_code", "901");
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Set failed for midp_status_code the first time.Return code is %d", (int)r);
        return;
    }
    r = jams_IProperty_Set(props, "midp_status_code", "900");
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Set failed for midp_status_code the second time.Return code is %d", (int)r);
        return;
    }
    char value[kStatusBytes];
    r = GetProp(props, "midp_status_code", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get failed for midp_status_code .Return code is %d", (int)r);
    } else if (Suite_StrEq(value, "901")) {
        PASS(suite, "midp_status_code is set correctly ");
    } else {
        FAIL(suite, "midp_status_code is not set correctly..Its set to %s", value);
    }
}

void ExtendedErrorAfterStatus(InstallSuite *suite, jams_IProperty *props, const char *status, XRTBool expectError)
{
    // Writes the status, then expects extended_error nonzero after a failure status and zero after
    // a success status; expectError must be 0 or 1 because it is compared with the 0 or 1 of
    // (error != 0). For example "901" with extended_error "7" gives 1 == 1 and passes, and "900"
    // with "0" gives 0 == 0 and passes.
    XRTResult r = jams_IProperty_Set(props, "midp_status_code", status);
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Set failed for midp_status_code.Return code is %d", (int)r);
        return;
    }
    char value[kStatusBytes];
    r = GetProp(props, "extended_error", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get failed for extended_error.Return code is %d", (int)r);
        return;
    }
    const long error = ToLong(value);
    if ((error != 0) == expectError) {
        PASS(suite, "extended_error returned a value of %d", (int)error);
    } else {
        FAIL(suite, "extended_error returned a value of %d", (int)error);
    }
}

void ExtendedErrorAfterFailure(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_26: status "901" needs a nonzero error.
    ExtendedErrorAfterStatus(suite, props, "901", 1);
}

void ExtendedErrorAfterSuccess(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_27: status "900" needs an error of zero.
    ExtendedErrorAfterStatus(suite, props, "900", 0);
}

void ExtendedErrorReadOnly(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_28: a refused write of extended_error passes.
    ExpectReadOnly(suite, props, "extended_error", "910", "extended_error is not settable",
                   "jams_IProperty_Set succeeded for extended_error.It should not have");
}

void UpdateTypeHook(InstallContext *ctx)
{
    char value[kStatusBytes];
    // Final hook of 3_29 to 3_32: update_type is parsed and compared with the expectedValue the
    // case stored before the run, 0 for a suite not yet installed and 1, 2 or 3 from the update
    // chain.
    const XRTResult r = GetProp(ctx->props, "update_type", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for update_type property.Return code is %d.", (int)r);
        return;
    }
    const long type = ToLong(value);
    if (type == ctx->owner->expectedValue) {
        PASS(ctx->owner, "The update_type property  retrieved a correct value of %d.", (int)type);
    } else {
        FAIL(ctx->owner, "The update_type property  retrieved a wrong value of %d.", (int)type);
    }
}

/* The update-type chains: the suite installed first, then the one verified against it. */
struct UpdateChain {
    const char *lookupName;  /* the name the installed suite has */
    const char *firstSuite;  /* installed when the installed version is not `keepVersion` */
    const char *secondSuite; /* verified (JAD only) against the installed one */
    const char *keepVersion; /* null: any installed version is kept */
    int32_t expected;        /* update_type */
};

// Upgrade: an installed "1.0" is kept and the newer JAD verified against it; otherwise the old
// version is installed first. Expected update_type 1.
const UpdateChain kUpgrade = {"IInstallQuery3_30", "IInstallQuery3_30_OldVer", "IInstallQuery3_30_NewVer", "1.0", 1};
// Downgrade: an installed "2.0" is kept and the older JAD verified against it; otherwise the new
// version is installed first. Expected update_type 2.
const UpdateChain kDowngrade = {"IInstallQuery3_31", "IInstallQuery3_31_NewVer", "IInstallQuery3_31_OldVer", "2.0", 2};
// Same version: first and second suite are the same, and with keepVersion null any installed copy
// skips the first install. Expected update_type 3.
const UpdateChain kSameVersion = {"IInstallQuery3_32", "IInstallQuery3_32", "IInstallQuery3_32", nullptr, 3};

void VerifySecond(InstallContext *ctx, const char *secondSuite)
{
    // The same context is prepared again for the second suite in JAD-only mode with UpdateTypeHook
    // as its check; a failed start is logged by Direct_StartJad and marks the context failed.
    Direct_Prepare(ctx, secondSuite, secondSuite, MODE_JAD_ONLY, UpdateTypeHook);
    Direct_StartJad(ctx, nullptr);
}

void ChainToNewVer30(InstallContext *ctx)
{
    // The JAR is restored from ctx->jarPath before VerifySecond, because Direct_Prepare there
    // rewrites jarPath with the second suite's path.
    Jar_Restore(ctx->owner, ctx->jarPath);
    VerifySecond(ctx, kUpgrade.secondSuite);
}

void ChainToOldVer31(InstallContext *ctx)
{
    // Same order as ChainToNewVer30: the first suite's JAR is restored before the path is
    // rewritten.
    Jar_Restore(ctx->owner, ctx->jarPath);
    VerifySecond(ctx, kDowngrade.secondSuite);
}

void ChainToSame32(InstallContext *ctx)
{
    // Same order as ChainToNewVer30, with the same suite on both sides.
    Jar_Restore(ctx->owner, ctx->jarPath);
    VerifySecond(ctx, kSameVersion.secondSuite);
}

void UpdateCase(IELKExt *ext, const char *title, const UpdateChain &chain, InstallHook chainHook)
{
    InstallSuite *suite = Suite_Begin(ext, title);
    suite->ctx.owner = suite;
    // Stored before any install so UpdateTypeHook, run at the end of either path, can compare
    // against it.
    suite->expectedValue = chain.expected;
    jams_IAppControl *control = nullptr;
    ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &control);
    jams_IApp *app = nullptr;
    XRTBool keep = 0;
    // The installed suite is looked up under vendor "Unknown" and the chain's name; without a
    // control or a match, keep stays 0 and the first suite is installed.
    if (control && jams_IAppControl_FindApp(control, "Unknown", chain.lookupName, &app) == XRT_SUCCESS && app) {
        if (!chain.keepVersion) {
            keep = 1;
        } else {
            char version[kStatusBytes];
            H->memset(version, 0, sizeof(version));
            // keep needs both a successful read and an exact version match; for kUpgrade an
            // installed "1.0" is kept, while an installed "1.1" or a failed read installs the old
            // version again.
            keep = jams_IApp_GetAppProperty(app, "MIDlet-Version", version, sizeof(version), 0) == XRT_SUCCESS &&
                   Suite_StrEq(version, chain.keepVersion);
        }
        jams_IApp_Release(app);
    }
    if (control) {
        jams_IAppControl_Release(control);
    }
    // Kept: only the second JAD is verified and checked at once. Not kept: the first suite is
    // fully installed and chainHook then verifies the second one against it.
    if (keep) {
        Direct_Prepare(&suite->ctx, chain.secondSuite, chain.secondSuite, MODE_JAD_ONLY, UpdateTypeHook);
    } else {
        Direct_Prepare(&suite->ctx, chain.firstSuite, chain.firstSuite, MODE_FULL, chainHook);
    }
    // Both paths start with VerifyJad.
    Direct_Run(&suite->ctx, 0, nullptr);
}

void UpdateTypeReadOnly(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_33: the value written is the literal text "XRT_EFAILED"; a refusal passes and
    // logs its code.
    ExpectReadOnly(suite, props, "update_type", "XRT_EFAILED",
                   "jams_IProperty_Set didnt succeed for update_type.Return code is %d",
                   "jams_IProperty_Set succeeded for update_type.But update_type must not be settable");
}

void ContentDirDefault(InstallContext *ctx)
{
    char value[kStatusBytes];
    // Hook of 3_35 after JAD verification: any non-empty default directory passes.
    const XRTResult r = GetProp(ctx->props, "custom_content_dir", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for custom_content_dir property.Return code is %d.", (int)r);
    } else if (value[0]) {
        PASS(ctx->owner, "The custom_content_dir property  retrieved a  value of %s", value);
    } else {
        FAIL(ctx->owner, "The custom_content_dir property  retrieved a  value of %s", value);
    }
}

void ContentDirSetGet(InstallContext *ctx)
{
    // Hook of 3_36, which uses the 3_35 suite: the write must be taken and read back exactly as
    // kSharedDir.
    XRTResult r = jams_IProperty_Set(ctx->props, "custom_content_dir", kSharedDir);
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Set didnt succeed for custom_content_dir property.Return code is %d.", (int)r);
        return;
    }
    char value[kStatusBytes];
    r = GetProp(ctx->props, "custom_content_dir", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for custom_content_dir property.Return code is %d.", (int)r);
    } else if (Suite_StrEq(value, kSharedDir)) {
        PASS(ctx->owner, "The custom_content_dir property  is set properly to a   value of %s", value);
    } else {
        FAIL(ctx->owner, "The custom_content_dir property  retrieved a  wrong value of %s", value);
    }
}

// Check of 3_37 at JAR verified: 1 ends the case after a refused write, 0 lets the install go on
// to its end, where JarStoredInContentDir judges.
int SetContentDir(InstallSuite *suite, jams_IProperty *props)
{
    if (jams_IProperty_Set(props, "custom_content_dir", kSharedDir) != XRT_SUCCESS) {
        FAIL(suite, "Failed to set custom_content_dir");
        return 1;
    }
    return 0;
}

void JarStoredInContentDir(InstallSuite *suite)
{
    // Final check of 3_37, which reads the properties of the installed application rather than
    // those of the installer.
    jams_IProperty *props = CreatedAppProperties(suite);
    if (!props) {
        return;
    }
    char dir[kStatusBytes];
    char jar[kStatusBytes];
    if (GetProp(props, "custom_content_dir", dir, sizeof(dir)) != XRT_SUCCESS) {
        FAIL(suite, "Failed to get custom_content_dir");
    } else if (!Suite_StrEq(dir, kSharedDir)) {
        FAIL(suite, "custom_content_dir \"%s\" != \"%s\"", dir, kSharedDir);
    } else if (GetProp(props, "jar_filename", jar, sizeof(jar)) != XRT_SUCCESS) {
        FAIL(suite, "Failed to get jar_filename");
    } else if (!suite->fileMgr || IFILEMGR_Test(suite->fileMgr, jar) != XRT_SUCCESS) {
        FAIL(suite, "JAR file does not exist at \"%s\"", jar);
    } else {
        char *slash = nullptr;
        // Cuts at the last '/', so "fs:/shared/app.jar" gives "fs:/shared"; a name with no '/' is
        // compared whole.
        for (char *p = jar; *p; ++p) {
            if (*p == '/') {
                slash = p;
            }
        }
        if (slash) {
            *slash = 0;
        }
        if (Suite_StrEq(jar, kSharedDir)) {
            PASS(suite, "");
        } else {
            FAIL(suite, "dirname(jar_filename) \"%s\" != \"%s\"", jar, kSharedDir);
        }
    }
    // Reached on every branch once props was obtained, so the properties are always released.
    jams_IProperty_Release(props);
}

void DeleteProtectedCheck(InstallSuite *suite, jams_IProperty *props, const char *expected)
{
    char value[kSmall];
    // The value is read into a kSmall buffer and must match exactly.
    const XRTResult r = GetProp(props, "is_delete_protected", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Get returned the following code for is_delete_protected-> %d", (int)r);
    } else if (Suite_StrEq(value, expected)) {
        PASS(suite, "jams_IProperty_Get returned correct value for is_delete_protected");
    } else {
        FAIL(suite, "jams_IProperty_Get returned teh following value for is_delete_protected-->%s", value);
    }
}

void DeleteProtectedDefault(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_38: a fresh installer must report exactly "false".
    DeleteProtectedCheck(suite, props, "false");
}

void DeleteProtectedSetGet(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_39: writes upper-case "TRUE" and, as the comparison is exact, must read back
    // "TRUE", not "true".
    const XRTResult r = jams_IProperty_Set(props, "is_delete_protected", "TRUE");
    if (r != XRT_SUCCESS) {
        FAIL(suite, "jams_IProperty_Set returned the following code for is_delete_protected-> %d", (int)r);
        return;
    }
    DeleteProtectedCheck(suite, props, "TRUE");
}

int SetDeleteProtected(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_40 at JAR verified: writes lower-case "true", which AppDeleteProtected looks for
    // on the installed application; 0 lets the install go on.
    if (jams_IProperty_Set(props, "is_delete_protected", "true") != XRT_SUCCESS) {
        FAIL(suite, "Failed to set is_delete_protected");
        return 1;
    }
    return 0;
}

void AppDeleteProtected(InstallSuite *suite)
{
    // Final check of 3_40: the created application, not the installer, must report exactly "true".
    jams_IProperty *props = CreatedAppProperties(suite);
    if (!props) {
        return;
    }
    char value[kStatusBytes];
    if (GetProp(props, "is_delete_protected", value, sizeof(value)) != XRT_SUCCESS) {
        FAIL(suite, "Failed to get is_delete_protected");
    } else if (Suite_StrEq(value, "true")) {
        PASS(suite, "");
    } else {
        FAIL(suite, "is_delete_protected \"%s\" != \"%s\"", value, "true");
    }
    jams_IProperty_Release(props);
}

/* 3_41 and 3_42: an install from URL A, then an update verified from URL B or A again. */
void PrivateDataPromptHook(InstallContext *ctx)
{
    char value[kStatusBytes];
    const XRTResult r = GetProp(ctx->props, "delete_private_data_prompt", value, sizeof(value));
    // expectedValue, set by PrivateDataPromptCase, selects "true" for 3_41 (update from the other
    // URL) and "false" for 3_42 (same URL).
    const char *expected = ctx->owner->expectedValue ? "true" : "false";
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for delete_private_data_prompt property.Return code is %d.",
             (int)r);
    } else if (Suite_StrEq(value, expected)) {
        PASS(ctx->owner, "The delete_private_data_prompt property  is set properly to a   value of %s", value);
    } else {
        FAIL(ctx->owner, "The delete_private_data_prompt property  retrieved a  wrong value of %s", value);
    }
}

void VerifyUpdateFrom(InstallContext *ctx)
{
    InstallSuite *suite = ctx->owner;
    // Full-install hook of the first install: the JAR is restored before Direct_Prepare rewrites
    // ctx->jarPath, then the same suite's JAD is verified as an update.
    Jar_Restore(suite, ctx->jarPath);
    Direct_Prepare(ctx, "IInstallQuery3_41", "IInstallQuery3_41", MODE_JAD_ONLY, PrivateDataPromptHook);
    // A nonzero expectedValue makes the update come from the second URL; zero repeats the first
    // URL.
    const char *url = suite->expectedValue ? kUrlB : kUrlA;
    // A context whose properties were not made counts as a refused write.
    const XRTResult r = ctx->props ? jams_IProperty_Set(ctx->props, "installation_url", url) : XRT_EFAILED;
    if (r != XRT_SUCCESS) {
        FAIL(suite,
             "jams_IProperty_Set didnt succeed for installation_url property for the updating install.Return code is "
             "%d.",
             (int)r);
        // Marking the context failed stops the case here instead of starting the second
        // verification.
        ctx->failed = 1;
        return;
    }
    Direct_StartJad(ctx, nullptr);
}

void PrivateDataPromptCase(IELKExt *ext, const char *title, XRTBool otherUrl)
{
    InstallSuite *suite = Suite_Begin(ext, title);
    suite->ctx.owner = suite;
    // Stored first so that VerifyUpdateFrom and PrivateDataPromptHook both see it.
    suite->expectedValue = otherUrl;
    jams_IAppControl *control = nullptr;
    XRTResult r = ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &control);
    if (r != XRT_SUCCESS || !control) {
        FAIL(suite, "ISHELL_CreateInstance returned %d", (int)r);
        Suite_EndCase(suite);
        return;
    }
    jams_IApp *app = nullptr;
    // Any installed copy is removed first so the first install is a new one; a failed removal ends
    // the case with its code.
    if (jams_IAppControl_FindApp(control, "Unknown", "IInstallQuery3_41", &app) == XRT_SUCCESS && app) {
        r = jams_IApp_Uninstall(app, 0, 0);
        jams_IApp_Release(app);
        if (r != XRT_SUCCESS) {
            jams_IAppControl_Release(control);
            FAIL(suite, "jams_IApp_Uninstall returned %d", (int)r);
            Suite_EndCase(suite);
            return;
        }
    }
    jams_IAppControl_Release(control);
    Direct_Prepare(&suite->ctx, "IInstallQuery3_41", "IInstallQuery3_41", MODE_FULL, VerifyUpdateFrom);
    // The first install must come from the first URL; a refused write releases the context and
    // ends the case through Direct_End.
    r = suite->ctx.props ? jams_IProperty_Set(suite->ctx.props, "installation_url", kUrlA) : XRT_EFAILED;
    if (r != XRT_SUCCESS) {
        FAIL(suite,
             "jams_IProperty_Set didnt succeed for installation_url property for the first time install.Return code is "
             "%d.",
             (int)r);
        Direct_End(&suite->ctx);
        return;
    }
    Direct_Run(&suite->ctx, 0, nullptr);
}

void PrivateDataPromptReadOnly(InstallSuite *suite, jams_IProperty *props)
{
    ExpectReadOnly(suite, props, "delete_private_data_prompt", "false",
                   "jams_IProperty_Set didnt succeed for delete_private_data_prompt",
                   "jams_IProperty_Set succeeded for delete_private_data_prompt.But delete_private_data_prompt must "
                   "not be settable");
}

/* ---- status notifications (3_44, 3_45) and category (3_46, 3_47) ---- */

void DrainNotifications(jams_IAppControl *control)
{
    if (!control) {
        return;
    }
    // Dequeues with no buffer until the call stops succeeding, so 3_44 starts with nothing left in
    // the queue.
    while (jams_IAppControl_DequeueStatusNotification(control, nullptr, 0, 0, 0, 0) == XRT_SUCCESS) {
    }
}

void NotificationQueued(InstallContext *ctx)
{
    InstallSuite *suite = ctx->owner;
    jams_IAppControl *control = nullptr;
    XRTResult r = ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &control);
    if (r != XRT_SUCCESS || !control) {
        FAIL(suite, "ISHELL_CreateInstance failed to create a new jams_IAppControl instance.Return code is %d.",
             (int)r);
    } else {
        char url[kSmall];
        H->memset(url, 0, sizeof(url));
        // After the take-over create of 3_44, a new control dequeues one notification into a
        // kSmall buffer, which must equal the suite's MIDlet-Install-Notify URL.
        r = jams_IAppControl_DequeueStatusNotification(control, url, sizeof(url), 0, 0, 0);
        url[sizeof(url) - 1] = 0;
        if (r != XRT_SUCCESS) {
            FAIL(suite, "jams_IAppControl_DequeueStatusNotification didnt succeed.Return code is %d.", (int)r);
        } else if (Suite_StrEq(url, kInstallNotifyUrl)) {
            PASS(suite, "The queue_status_notification property  retrieved a correct value of %s", url);
        } else {
            FAIL(suite, "The queue_status_notification property  retrieved a  wrong value of %s", url);
        }
        jams_IAppControl_Release(control);
    }
    // The JAR is restored whatever the verdict.
    Jar_Restore(suite, ctx->jarPath);
    ctx->failed = 1; /* finished */
}

void NotifyByDefault(InstallContext *ctx)
{
    char value[kStatusBytes];
    const XRTResult r = GetProp(ctx->props, "queue_status_notification", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for queue_status_notification property.Return code is %d.",
             (int)r);
        return;
    }
    // Hook of 3_44: the default must be exactly "true" before the case takes over and creates the
    // application itself.
    if (!Suite_StrEq(value, "true")) {
        FAIL(ctx->owner, "The queue_status_notification property  retrieved a  wrong value of %s", value);
        return;
    }
    Direct_TakeOverCreate(ctx, NotificationQueued);
}

void NotificationNotQueued(InstallContext *ctx)
{
    InstallSuite *suite = ctx->owner;
    jams_IAppControl *control = nullptr;
    ISHELL_CreateInstance(suite->base.shell, jams_XRTCLSID_AppControl, &control);
    char url[kSmall];
    H->memset(url, 0, sizeof(url));
    if (control) {
        jams_IAppControl_DequeueStatusNotification(control, url, sizeof(url), 0, 0, 0);
        url[sizeof(url) - 1] = 0;
        jams_IAppControl_Release(control);
    }
    // Final step of 3_45: with no control or nothing dequeued the buffer stays empty, which
    // differs from the notify URL and passes; only that URL fails.
    if (Suite_StrEq(url, kInstallNotifyUrl)) {
        FAIL(suite, "The notification url retrieved an incorrect value of %s", url);
    } else {
        PASS(suite, "The notification retrieved a correct value of %s", url);
    }
    Jar_Restore(suite, ctx->jarPath);
    // Marks the case finished, as NotificationQueued does.
    ctx->failed = 1;
}

void NotifyOff(InstallContext *ctx)
{
    // Hook of 3_45: notification is turned off after the JAR step, then the case takes over and
    // creates the application itself.
    const XRTResult r = jams_IProperty_Set(ctx->props, "queue_status_notification", "false");
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Setdidnt succeed for queue_status_notification property.Return code is %d.",
             (int)r);
        return;
    }
    Direct_TakeOverCreate(ctx, NotificationNotQueued);
}

void CategoryDefault(InstallSuite *suite, jams_IProperty *props)
{
    char value[kStatusBytes];
    const XRTResult r = GetProp(props, "category", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "The jams_IProperty_Get returned %d for category property", (int)r);
    } else if (Suite_StrEq(value, "0")) {
        PASS(suite, "The category property value is %s", value);
    } else {
        FAIL(suite, "The category property value is %s", value);
    }
}

void CategoryOfApp(InstallContext *ctx)
{
    InstallSuite *suite = ctx->owner;
    jams_IProperty *props = nullptr;
    // ctx->app is filled by the create step; without it the failure is logged with XRT_EFAILED as
    // its code.
    XRTResult r = ctx->app ? jams_IApp_QueryInterface(ctx->app, jams_XRTIID_IProperty, &props) : XRT_EFAILED;
    if (r != XRT_SUCCESS || !props) {
        FAIL(suite, "jams_IApp_QueryInterface failed to create a new jams_IProperty instance.Return code is %d.",
             (int)r);
    } else {
        char value[kSmall];
        r = GetProp(props, "category", value, sizeof(value));
        if (r != XRT_SUCCESS) {
            FAIL(suite, "jams_IProperty_Get didnt succeed for category property.Return code is %d.", (int)r);
        } else if (Suite_StrEq(value, "1")) {
            PASS(suite, "The jams_IProperty_Get retrieved a value of %s for the category property", value);
        } else {
            FAIL(suite, "The jams_IProperty_Get retrieved a value of %s for the category property", value);
        }
        jams_IProperty_Release(props);
    }
    // Restored and marked finished on every path, as in the notification cases.
    Jar_Restore(suite, ctx->jarPath);
    ctx->failed = 1;
}

void CategorySet(InstallContext *ctx)
{
    // Hook of 3_47: the write of "1" must be taken and read back exactly before the case takes
    // over and creates the application, whose own category CategoryOfApp then checks.
    XRTResult r = jams_IProperty_Set(ctx->props, "category", "1");
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Set didnt succeed for category property.Return code is %d.", (int)r);
        return;
    }
    char value[kSmall];
    r = GetProp(ctx->props, "category", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(ctx->owner, "jams_IProperty_Get didnt succeed for category property.Return code is %d.", (int)r);
        return;
    }
    if (!Suite_StrEq(value, "1")) {
        FAIL(ctx->owner, "The category property is set to a wrong value of %s", value);
        return;
    }
    Direct_TakeOverCreate(ctx, CategoryOfApp);
}

// Check of 3_48 and 3_49 at JAR verified; it always returns 1, so these cases end at that state
// whatever the result and never reach a final check.
int BluetoothFlag(InstallSuite *suite, jams_IProperty *props)
{
    ServiceCase *sc = (ServiceCase *)suite->caseData;
    char value[kSmall];
    const XRTResult r = GetProp(props, "need_bt_radio_on_and_discoverable", value, sizeof(value));
    if (r != XRT_SUCCESS) {
        FAIL(suite, "Failed to get need_bt_radio_on_and_discoverable (%d)", (int)r);
    } else if (Suite_StrEq(value, sc->expected)) {
        PASS(suite, "");
    } else {
        FAIL(suite, "Incorrect value for need_bt_radio_on_and_discoverable (%s)", value);
    }
    return 1;
}

void BluetoothFlagReadOnly(InstallSuite *suite, jams_IProperty *props)
{
    // Check of 3_50: the refusal text is empty, so a refusal passes with an empty message.
    ExpectReadOnly(suite, props, "need_bt_radio_on_and_discoverable", "false", "",
                   "jams_IProperty_Set succeeded for need_bt_radio_on_and_discoverable. But delete_private_data_prompt "
                   "must not be settable");
}

} // namespace

void Prop_1(IELKExt *ext)
{
    DirectCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Get installation_url (VERIFIED_JAD)",
               "MyIInstallMidlet", MODE_JAD_ONLY, 0, InstallationUrlSet);
}

void Prop_2(IELKExt *ext)
{
    FreshCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Get installation_url (INITIATED)", 1, 0,
              InstallationUrlInitiated);
}

void Prop_3(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get/Set installation_url (INITIATED)", 1, 0,
              InstallationUrlSetGet);
}

void Prop_4(IELKExt *ext)
{
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get jad_url (installation_url set)",
               "MyIInstallMidlet", MODE_JAD_ONLY, 0, JadUrlEqualsInstallationUrl);
}

void Prop_5(IELKExt *ext)
{
    InstallSuite *suite =
        Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get jad_url (VERIFIED_JAD)");
    suite->ctx.owner = suite;
    Direct_Prepare(&suite->ctx, "IInstallQuery3_5", "IInstallQuery3_5", MODE_JAD_ONLY, JadUrlEqualsAttribute);
    // installation_url is written only when the context's properties exist, and before the run so
    // the verification sees it; the write's result is not checked.
    if (suite->ctx.props) {
        jams_IProperty_Set(suite->ctx.props, "installation_url", "jad:Jad-URL");
    }
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Prop_6(IELKExt *ext)
{
    // Starts with VerifyJar (jarFirst 1), so no JAD is ever verified.
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get jad_url (none)", "MyIInstallMidlet",
               MODE_JAD_AND_JAR, 1, JadUrlEmptyAfterJar);
}

void Prop_7(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set jad_url", 1, 0, JadUrlReadOnly);
}

void Prop_8(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get jar_url (installation_url set to JAR)", 1, 0,
              JarUrlOfJar);
}

void Prop_9(IELKExt *ext)
{
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get jar_url (VERIFIED_JAD)", "MyIInstallMidlet",
               MODE_JAD_ONLY, 0, JarUrlEqualsAttribute);
}

void Prop_10(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get jar_url (installation_url set to JAR)", 1, 0,
              JarUrlOfJad);
}

void Prop_11(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set jar_url", 1, 0, JarUrlReadOnly);
}

void Prop_12(IELKExt *ext)
{
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get protection_domain (implicit untrusted)",
               "MyIInstallMidlet", MODE_JAD_AND_JAR, 1, DomainImplicitUntrusted);
}

void Prop_13(IELKExt *ext)
{
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get protection_domain (implicit trusted)",
               "IInstallQuery3_13", MODE_JAD_AND_JAR, 0, DomainUnidentified);
}

void Prop_14(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get/Set protection_domain (explicit untrusted)",
              1, 0, DomainExplicitUntrusted);
}

void Prop_15(IELKExt *ext)
{
    FreshCase(ext,
              " jams_IInstall_QueryInterface(jams_IID_IProperty) - Get/Set protection_domain (explicit trusted + "
              "cert_chain_index)",
              1, 0, DomainOperatorWithChain);
}

void Prop_16(IELKExt *ext)
{
    FreshCase(ext,
              " jams_IInstall_QueryInterface(jams_IID_IProperty) - Get/Set protection_domain (explicit trusted - "
              "cert_chain_index)",
              1, 0, DomainOperatorWithoutChain);
}

void Prop_17(IELKExt *ext)
{
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get protection_domain (implicit untrusted)",
               "IInstallQuery3_17", MODE_JAD_AND_JAR, 1, ChainIndexZeroUntrusted);
}

void Prop_18(IELKExt *ext)
{
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get protection_domain (implicit trusted)",
               "IInstallQuery3_18", MODE_JAD_ONLY, 0, ChainIndexTrusted);
}

void Prop_19(IELKExt *ext)
{
    FreshCase(ext, " jams_IInstall_QueryInterface(jams_IID_IProperty) - Get/Set cert_chain_index (explicit untrusted)",
              1, 0, ChainIndexExplicitUntrusted);
}

void Prop_20(IELKExt *ext)
{
    FreshCase(ext,
              " jams_IInstall_QueryInterface(jams_IID_IProperty) - Get/Set cert_chain_index (explicit trusted + "
              "protection_domain)",
              1, 0, ChainIndexManufacturerWithChain);
}

void Prop_21(IELKExt *ext)
{
    FreshCase(ext,
              " jams_IInstall_QueryInterface(jams_IID_IProperty) - Get/Set cert_chain_index (explicit trusted - "
              "protection_domain))",
              1, 0, ChainIndexManufacturerWithoutChain);
}

void Prop_22(IELKExt *ext)
{
    InstallSuite *suite =
        Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get midp_status_code (implicit failure)");
    Fresh f;
    // No control is made; StatusAfterFailedStart uses the installer directly.
    if (FreshBegin(suite, &f, 0, 0)) {
        StatusAfterFailedStart(suite, f.installer, f.props);
    }
    FreshEnd(&f);
    // This case is kind 3 in the table, unlike the other fresh cases, so it resumes the framework
    // itself after the release.
    Suite_EndCase(suite);
}

void Prop_23(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get midp_status_code (implicit success)", 0, 0,
              StatusOfNewInstall);
}

void Prop_24(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set midp_status_code twice", 0, 0,
              StatusFirstValueStays);
}

void Prop_26(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) -  Get extended_error (error)", 0, 0,
              ExtendedErrorAfterFailure);
}

void Prop_27(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get extended_error (success)", 0, 0,
              ExtendedErrorAfterSuccess);
}

void Prop_28(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) -Set extended_error", 0, 1, ExtendedErrorReadOnly);
}

void Prop_29(IELKExt *ext)
{
    InstallSuite *suite = Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get update_type (none)");
    suite->ctx.owner = suite;
    // No installed copy is to exist, so update_type must parse to 0.
    suite->expectedValue = 0;
    Direct_Prepare(&suite->ctx, "IInstallQuery3_29", "IInstallQuery3_29", MODE_JAD_ONLY, UpdateTypeHook);
    jams_IApp *app = nullptr;
    // Uses the control Direct_Prepare made; an installed copy is uninstalled before the run, and a
    // failed uninstall ends the case through Direct_End.
    if (suite->ctx.control &&
        jams_IAppControl_FindApp(suite->ctx.control, "Unknown", "IInstallQuery3_29", &app) == XRT_SUCCESS && app) {
        const XRTResult r = jams_IApp_Uninstall(app, 0, 0);
        jams_IApp_Release(app);
        if (r != XRT_SUCCESS) {
            FAIL(suite, "jams_IApp_Uninstall failed.The error code is %d", (int)r);
            Direct_End(&suite->ctx);
            return;
        }
    }
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Prop_30(IELKExt *ext)
{
    UpdateCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get update_type (upgrade)", kUpgrade,
               ChainToNewVer30);
}

void Prop_31(IELKExt *ext)
{
    UpdateCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get update_type (downgrade))", kDowngrade,
               ChainToOldVer31);
}

void Prop_32(IELKExt *ext)
{
    UpdateCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get update_type (same)))", kSameVersion,
               ChainToSame32);
}

void Prop_33(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set update_type", 1, 1, UpdateTypeReadOnly);
}

void Prop_35(IELKExt *ext)
{
    DirectCase(ext,
               "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get custom_content_dir (default and valid state)",
               "IInstallQuery3_35", MODE_JAD_ONLY, 0, ContentDirDefault);
}

void Prop_36(IELKExt *ext)
{
    // Uses the 3_35 suite and title; only the hook differs.
    DirectCase(ext,
               "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get custom_content_dir (default and valid state)",
               "IInstallQuery3_35", MODE_JAD_ONLY, 0, ContentDirSetGet);
}

void Prop_37(IELKExt *ext)
{
    // Installs CreateApp1 through the installer service; no expected text is needed.
    RunServiceCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set custom_content_dir", "CreateApp1",
                   SetContentDir, JarStoredInContentDir, nullptr);
}

void Prop_38(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get is_delete_protected (default)", 1, 1,
              DeleteProtectedDefault);
}

void Prop_39(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) -Get/Set is_delete_protected", 1, 0,
              DeleteProtectedSetGet);
}

void Prop_40(IELKExt *ext)
{
    RunServiceCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set is_delete_protected", "CreateApp1",
                   SetDeleteProtected, AppDeleteProtected, nullptr);
}

void Prop_41(IELKExt *ext)
{
    PrivateDataPromptCase(
        ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get delete_private_data_prompt (true)", 1);
}

void Prop_42(IELKExt *ext)
{
    PrivateDataPromptCase(
        ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get delete_private_data_prompt (false)", 0);
}

void Prop_43(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set delete_private_data_prompt", 1, 0,
              PrivateDataPromptReadOnly);
}

void Prop_44(IELKExt *ext)
{
    InstallSuite *suite =
        Suite_Begin(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get queue_status_notification (true)");
    suite->ctx.owner = suite;
    Direct_Prepare(&suite->ctx, "IInstallQuery3_44", "IInstallQuery3_44", MODE_JAD_AND_JAR, NotifyByDefault);
    // The queue is drained after Direct_Prepare made the control and before this install starts,
    // so notifications from before the run are gone.
    DrainNotifications(suite->ctx.control);
    Direct_Run(&suite->ctx, 0, nullptr);
}

void Prop_45(IELKExt *ext)
{
    // Uses the 3_44 suite; NotifyOff runs after the JAR step.
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get queue_status_notification (true)",
               "IInstallQuery3_44", MODE_JAD_AND_JAR, 0, NotifyOff);
}

void Prop_46(IELKExt *ext)
{
    FreshCase(ext, "jams_IApp_QueryInterface(jams_XRTIID_IProperty) - Get category", 0, 0, CategoryDefault);
}

void Prop_47(IELKExt *ext)
{
    // Uses the 3_44 suite in JAD-and-JAR mode; CategorySet runs after the JAR step.
    DirectCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get queue_status_notification (true)",
               "IInstallQuery3_44", MODE_JAD_AND_JAR, 0, CategorySet);
}

void Prop_48(IELKExt *ext)
{
    // Uses a suite of its own and expects "true".
    RunServiceCase(ext,
                   "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get need_bt_radio_on_and_discoverable (true)",
                   "elkinstalltests_need_bt_radio_on", BluetoothFlag, nullptr, "true");
}

void Prop_49(IELKExt *ext)
{
    // Uses CreateApp1 and expects "false".
    RunServiceCase(ext,
                   "jams_IInstall_QueryInterface(jams_IID_IProperty) - Get need_bt_radio_on_and_discoverable (false)",
                   "CreateApp1", BluetoothFlag, nullptr, "false");
}

void Prop_50(IELKExt *ext)
{
    FreshCase(ext, "jams_IInstall_QueryInterface(jams_IID_IProperty) - Set need_bt_radio_on_and_discoverable", 1, 0,
              BluetoothFlagReadOnly);
}
