/* The Java install suite ("jams_IInstall"), the test module of elkinstalltests: what its files share.
 *
 * One module object serves all 82 cases. It holds the platform objects every case uses (a signal
 * with its control and factory, an application control, the installer service, a file manager),
 * one scheduled-callback record (what the next raise of the module's signal runs) and the install
 * context of the direct install driver. One case runs at a time, so one context and one record are
 * enough; each case prepares the context before use.
 *
 * Two drivers take a MIDlet suite through the platform's Java installer:
 * - the direct driver calls jams_IInstall itself (VerifyJad, VerifyJar, CreateApp), one handler per
 *   step, and runs the case's hook when the mode's last step succeeded;
 * - the service driver hands the JAD and JAR to the installer service (IJavaSetup) and judges the
 *   final status, or lets a case handler act in the state it is written for.
 */
#ifndef ELKINSTALLTESTS_INSTALLSUITE_H
#define ELKINSTALLTESTS_INSTALLSUITE_H

#include "ELKExt.h"
#include "jams/IAppControl.h"
#include "jams/IInstall.h"
#include "jams/IProperty.h"
#include "javasetup/IJavaSetup.h"
#include "xrt/IFileMgr.h"
#include "xrt/ISignal.h"
#include "xrt/XRT.h"

/* The class IDs elkinstalltests answers for (its module information file declares the same classes). */
#define XRTCLSID_ELKINSTALLTESTS_TESTMODULE   0x01099C81u
#define XRTCLSID_ELKINSTALLTESTS_KERNELAPPLET 0x0106C97Fu
/* no user-mode applet */

#define H g_xrtHelpers

/* Traces of this module carry its source name. */
#define INSTALL_TRACE(...)                                                                                             \
    do {                                                                                                               \
        g_xrtHelpers->dbgprintf("*dbgprintf-%d* %s:%d", 4, "ELKjams_IInstall", __LINE__);                              \
        g_xrtHelpers->dbgprintf(__VA_ARGS__);                                                                          \
    } while (0)

enum { kPathMax = 64, kStatusBytes = 128 };

typedef enum InstallMode { MODE_JAD_ONLY = 0, MODE_JAD_AND_JAR = 1, MODE_FULL = 2 } InstallMode;

typedef struct InstallSuite InstallSuite;
typedef struct InstallContext InstallContext;

/* A case function run by the direct driver when the mode's last step succeeded. */
typedef void (*InstallHook)(InstallContext *ctx);
/* A service-driver hook: nonzero ends the case (the hook has logged its verdict). */
typedef int (*ServiceHook)(InstallSuite *suite);

struct InstallContext {
    InstallSuite *owner;
    jams_IAppControl *control;
    jams_IApp *app;        /* filled by jams_IInstall_CreateApp */
    jams_IProperty *props; /* the installer's properties */
    jams_IInstall *installer;
    char jarPath[kPathMax];
    char jadPath[kPathMax];
    InstallMode mode;
    InstallHook hook;
    uint8_t failed;    /* any failure, or "finished" set by a full-install hook */
    uint8_t takenOver; /* a JAD-and-JAR hook goes on with further steps itself */
};

struct InstallSuite {
    ELKExtObject base;
    ISignalCBFactory *signalFactory;
    ISignal *signal;
    ISignalCtl *signalCtl;
    jams_IAppControl *control;
    IJavaSetup *javaSetup;
    IFileMgr *fileMgr;
    XRTCallback callback;    /* what the next raise of the signal runs */
    int32_t expectedStatus;  /* service driver */
    ServiceHook serviceHook; /* service driver, optional */
    uint8_t caseEnded;       /* the running case has called IELKEXT_ResumeTest */
    InstallContext ctx;      /* the direct driver's context */
    void *caseData;          /* a case's own allocation (certificate-chain cases) */
    int32_t expectedValue;   /* what a case's final hook expects (update_type) */
};

static inline InstallSuite *SuiteOf(IELKExt *ext)
{
    return (InstallSuite *)(void *)ext;
}

/* Verdicts: status 1 pass, 2 fail, 5 unsupported; every case logs its title first. */
#define SUITE_LOG(s) ((s)->base.log)
#define PASS(s, ...) IELKLOG_SetResultF(SUITE_LOG(s), ELKLOG_SUCCESS, 3, __VA_ARGS__)
#define FAIL(s, ...) IELKLOG_SetResultF(SUITE_LOG(s), ELKLOG_FAILED, 3, __VA_ARGS__)
#define TITLE(s, t)  IELKLOG_Start(SUITE_LOG(s), 0, 1, (t))

/* ---- the case table (InstallSuite.cpp) ---- */
/* Starts a case: logs its title and clears the ended flag. */
InstallSuite *Suite_Begin(IELKExt *ext, const char *title);
void Suite_EndCase(InstallSuite *suite); /* IELKEXT_ResumeTest, once per case */
void Suite_SetCallback(InstallSuite *suite, XRTCallbackFn fn, void *data);
XRTBool Suite_StrEq(const char *a, const char *b);

/* ---- direct install driver (InstallDrivers.cpp) ---- */
/* Prepares the context: a new application control and installer, the installer's properties,
 * cleared flags, the paths "fs:/~/<jad>.jad" and "fs:/~/<jar>.jar", the mode and the hook. */
void Direct_Prepare(InstallContext *ctx, const char *jadName, const char *jarName, InstallMode mode, InstallHook hook);
/* Releases what the context holds (installer, control, created application, properties). */
void Direct_Release(InstallContext *ctx);
/* Starts with VerifyJad (or VerifyJar); `handler` replaces the driver's own first handler when
 * given. False when the step did not start (the failure is logged and the context failed). */
XRTBool Direct_StartJad(InstallContext *ctx, XRTCallbackFn handler);
XRTBool Direct_StartJar(InstallContext *ctx, XRTCallbackFn handler);
/* Starts and ends the case at once when the first step fails. */
void Direct_Run(InstallContext *ctx, XRTBool jarFirst, XRTCallbackFn handler);
/* Ends a direct-driver case: releases the context, then IELKEXT_ResumeTest. */
void Direct_End(InstallContext *ctx);
/* Application-done handler of the driver (for hooks that take over). */
void Direct_AppDone(void *data);
/* Makes the duplicate JAR ("<jar>dup"); false when the JAR cannot be opened. */
XRTBool Jar_MakeDuplicate(InstallSuite *suite, const char *jarPath);
void Jar_Restore(InstallSuite *suite, const char *jarPath);
void Jar_RemoveDuplicate(InstallSuite *suite, const char *jarPath);
/* A hook that takes over after the JAR step: creates the application itself, then `after` runs. */
void Direct_TakeOverCreate(InstallContext *ctx, InstallHook after);
/* Reads "midp_status_code" of the context's installer; 0 on success. */
XRTResult Direct_ReadStatus(InstallContext *ctx, char *status);

/* The verification handlers of the "verifyjad"/"verifyjar" cases. */
void Check_JadStatus(void *data);
void Check_JarStatus(void *data);
void Check_JadThenJar(void *data);

/* ---- installer-service driver ---- */
/* Step 1 with the driver's handler (expected status, optional hook). */
void Service_Run(InstallSuite *suite, const char *name, int32_t expected, ServiceHook hook);
/* Step 1 with a case handler of its own; false (case ended) when a step failed. */
XRTBool Service_Start(InstallSuite *suite, const char *name, XRTCallbackFn handler, void *data);
/* Reads the installer service's error; nonzero: logs "Install failed %d", ends the case, true. */
XRTBool Service_Failed(InstallSuite *suite);
/* The installer and its properties of the service's install; false after a logged failure. */
XRTBool Service_Properties(InstallSuite *suite, jams_IInstall **installer, jams_IProperty **props);

/* Builds "fs:/~/<name><ext>" into out (kPathMax). */
void Path_Of(char *out, const char *name, const char *ext);

/* ---- the cases ---- */
void Case_AddRef1(IELKExt *ext);
void Case_Release1(IELKExt *ext);
void Case_Release2(IELKExt *ext);
void Case_QueryInterface1(IELKExt *ext);
void Case_QueryInterface2(IELKExt *ext);
void Case_QueryInterface3(IELKExt *ext);
void Case_VerifyJad1(IELKExt *ext);
void Case_VerifyJad2(IELKExt *ext);
void Case_VerifyJad3(IELKExt *ext);
void Case_VerifyJad4(IELKExt *ext);
void Case_VerifyJad5(IELKExt *ext);
void Case_VerifyJad6(IELKExt *ext);
void Case_VerifyJad7(IELKExt *ext);
void Case_VerifyJad8(IELKExt *ext);
void Case_VerifyJad88(IELKExt *ext);
void Case_VerifyJad9(IELKExt *ext);
void Case_VerifyJar1(IELKExt *ext);
void Case_VerifyJar2(IELKExt *ext);
void Case_VerifyJar4(IELKExt *ext);
void Case_VerifyJar5(IELKExt *ext);
void Case_VerifyJar6(IELKExt *ext);
void Case_VerifyJar7(IELKExt *ext);
void Case_VerifyJar8(IELKExt *ext);
void Case_VerifyJar9(IELKExt *ext);
void Case_CreateApp1(IELKExt *ext);
void Case_CreateApp2(IELKExt *ext);
void Case_GetAppProperty1(IELKExt *ext);
void Case_GetAppProperty2(IELKExt *ext);
void Case_GetPreviousApp1(IELKExt *ext);
void Case_GetPreviousApp2(IELKExt *ext);
void Case_GetPreviousApp3(IELKExt *ext);
void Case_GetCertChain1(IELKExt *ext);
void Case_GetCertChain2(IELKExt *ext);
void Case_GetCertChain3(IELKExt *ext);

/* The property cases, by their number after "QueryInterface.3_". */
void Prop_1(IELKExt *ext);
void Prop_2(IELKExt *ext);
void Prop_3(IELKExt *ext);
void Prop_4(IELKExt *ext);
void Prop_5(IELKExt *ext);
void Prop_6(IELKExt *ext);
void Prop_7(IELKExt *ext);
void Prop_8(IELKExt *ext);
void Prop_9(IELKExt *ext);
void Prop_10(IELKExt *ext);
void Prop_11(IELKExt *ext);
void Prop_12(IELKExt *ext);
void Prop_13(IELKExt *ext);
void Prop_14(IELKExt *ext);
void Prop_15(IELKExt *ext);
void Prop_16(IELKExt *ext);
void Prop_17(IELKExt *ext);
void Prop_18(IELKExt *ext);
void Prop_19(IELKExt *ext);
void Prop_20(IELKExt *ext);
void Prop_21(IELKExt *ext);
void Prop_22(IELKExt *ext);
void Prop_23(IELKExt *ext);
void Prop_24(IELKExt *ext);
void Prop_26(IELKExt *ext);
void Prop_27(IELKExt *ext);
void Prop_28(IELKExt *ext);
void Prop_29(IELKExt *ext);
void Prop_30(IELKExt *ext);
void Prop_31(IELKExt *ext);
void Prop_32(IELKExt *ext);
void Prop_33(IELKExt *ext);
void Prop_35(IELKExt *ext);
void Prop_36(IELKExt *ext);
void Prop_37(IELKExt *ext);
void Prop_38(IELKExt *ext);
void Prop_39(IELKExt *ext);
void Prop_40(IELKExt *ext);
void Prop_41(IELKExt *ext);
void Prop_42(IELKExt *ext);
void Prop_43(IELKExt *ext);
void Prop_44(IELKExt *ext);
void Prop_45(IELKExt *ext);
void Prop_46(IELKExt *ext);
void Prop_47(IELKExt *ext);
void Prop_48(IELKExt *ext);
void Prop_49(IELKExt *ext);
void Prop_50(IELKExt *ext);

#endif
