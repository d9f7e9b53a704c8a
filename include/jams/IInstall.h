/* jams_IInstall: one MIDlet suite install through the platform's Java application manager
 * (class jams_XRTCLSID_Install). An install goes through three asynchronous steps: verify the JAD,
 * verify the JAR (also without a verified JAD: the manifest then describes the suite), create the
 * application. A step answers 0 when it has started; it ends later from the event loop, sets the
 * install's "midp_status_code" and "extended_error" properties and raises the given signal. A step
 * that cannot start answers nonzero (14 missing argument, 13 wrong state) and raises nothing.
 *
 * The install's properties: QueryInterface jams_XRTIID_IProperty.
 */
#ifndef JAMS_IINSTALL_H
#define JAMS_IINSTALL_H

#include "xrt/ISignal.h"
#include "xrt/XRTBase.h"

#include "IApp.h"
#include "ICertChain.h"

#define jams_XRTCLSID_Install 0x01072A75u
#define jams_XRTIID_IInstall  0x0106EF5Du

/* MIDP 2.0 install status codes ("midp_status_code"). */
enum {
    JAMS_STATUS_SUCCESS = 900,
    JAMS_STATUS_INSUFFICIENT_STORAGE = 901,
    JAMS_STATUS_USER_CANCELLED = 902,
    JAMS_STATUS_LOSS_OF_SERVICE = 903,
    JAMS_STATUS_JAR_SIZE_MISMATCH = 904,
    JAMS_STATUS_ATTRIBUTE_MISMATCH = 905,
    JAMS_STATUS_INVALID_DESCRIPTOR = 906,
    JAMS_STATUS_INVALID_JAR = 907,
    JAMS_STATUS_INCOMPATIBLE = 908,
    JAMS_STATUS_AUTHENTICATION_FAILURE = 909,
    JAMS_STATUS_AUTHORIZATION_FAILURE = 910,
    JAMS_STATUS_PUSH_FAILURE = 911,
    JAMS_STATUS_DELETION_NOTIFICATION = 912
};

typedef struct jams_IInstall jams_IInstall;
typedef struct jams_IInstallVtbl {
    XRT_BASE_OPS(jams_IInstall);
    /* (JAD path, 0, 0, signal). */
    XRTResult (*VerifyJad)(jams_IInstall *self, const char *jadPath, const void *reserved1, uint32_t reserved2,
                           ISignal *signal);
    XRTResult (*VerifyJar)(jams_IInstall *self, const char *jarPath, ISignal *signal);
    /* The application is stored into *outApp (one reference) when the step ends successfully. */
    XRTResult (*CreateApp)(jams_IInstall *self, jams_IApp **outApp, ISignal *signal);
    /* An attribute of the verified descriptor; nonzero when absent. */
    XRTResult (*GetAppProperty)(jams_IInstall *self, const char *attribute, char *buffer, uint32_t size,
                                uint32_t reserved);
    /* The installed suite with the same vendor and name: 0 and it; 1 none; 13 before verification. */
    XRTResult (*GetPreviousApp)(jams_IInstall *self, jams_IApp **out);
    /* Signed suites: 0 and the chosen chain; otherwise 1 and null. */
    XRTResult (*GetCertChain)(jams_IInstall *self, jams_ICertChain **out);
} jams_IInstallVtbl;
struct jams_IInstall {
    const jams_IInstallVtbl *pvt;
};

#define jams_IInstall_AddRef(p)                             ((p)->pvt->AddRef(p))
#define jams_IInstall_Release(p)                            ((p)->pvt->Release(p))
#define jams_IInstall_QueryInterface(p, iid, out)           ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define jams_IInstall_VerifyJad(p, jad, r1, r2, sig)        ((p)->pvt->VerifyJad((p), (jad), (r1), (r2), (sig)))
#define jams_IInstall_VerifyJar(p, jar, sig)                ((p)->pvt->VerifyJar((p), (jar), (sig)))
#define jams_IInstall_CreateApp(p, app, sig)                ((p)->pvt->CreateApp((p), (app), (sig)))
#define jams_IInstall_GetAppProperty(p, name, buf, size, r) ((p)->pvt->GetAppProperty((p), (name), (buf), (size), (r)))
#define jams_IInstall_GetPreviousApp(p, out)                ((p)->pvt->GetPreviousApp((p), (out)))
#define jams_IInstall_GetCertChain(p, out)                  ((p)->pvt->GetCertChain((p), (out)))

#endif
