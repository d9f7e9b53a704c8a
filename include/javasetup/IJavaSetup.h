/* IJavaSetup: takes one MIDlet suite (a JAD path and/or a JAR path) through the Java application
 * manager in three asynchronous steps (verify the JAD, verify the JAR, create the application),
 * stopping after each verification until IJavaSetup_Resume, and raising the client's signal
 * whenever a step has ended. After a successful install the installed JAR is copied back to the
 * JAR path that was given. Served by the javasetup module.
 *
 * Calling order: IJavaSetup_Reset (when reused), IJavaSetup_SetJad and/or IJavaSetup_SetJar,
 * IJavaSetup_Start(signal); at each raise read IJavaSetup_GetState / IJavaSetup_GetError; in a
 * verified state optionally query jams_XRTIID_IInstall for the install's properties, then
 * IJavaSetup_Resume.
 */
#ifndef JAVASETUP_IJAVASETUP_H
#define JAVASETUP_IJAVASETUP_H

#include "xrt/ISignal.h"
#include "xrt/XRTBase.h"

#define XRTCLSID_JAVASETUP 0x0107ECFCu
#define XRTIID_JAVASETUP   0x0107ECFCu

enum {
    IJAVASETUP_STATE_IDLE = 0,
    IJAVASETUP_STATE_VERIFYING_JAD = 1,
    IJAVASETUP_STATE_JAD_VERIFIED = 2,
    IJAVASETUP_STATE_VERIFYING_JAR = 3,
    IJAVASETUP_STATE_JAR_VERIFIED = 4,
    IJAVASETUP_STATE_CREATING_APP = 5,
    IJAVASETUP_STATE_FINISHED = 6
};

typedef struct IJavaSetup IJavaSetup;
typedef struct IJavaSetupVtbl {
    XRT_BASE_OPS(IJavaSetup);
    XRTResult (*SetJad)(IJavaSetup *self, const char *jadPath);  /* 0, or 2 without memory */
    XRTResult (*SetJar)(IJavaSetup *self, const char *jarPath);  /* 0, or 2 without memory */
    XRTResult (*Start)(IJavaSetup *self, ISignal *clientSignal); /* 0, or the failing code */
    XRTResult (*Resume)(IJavaSetup *self);                       /* 0, or 1 when nothing to resume */
    XRTResult (*GetState)(IJavaSetup *self, int32_t *state);     /* always 0 */
    XRTResult (*GetError)(IJavaSetup *self, int32_t *error);     /* always 0 */
    XRTResult (*Reset)(IJavaSetup *self);                        /* always 0 */
} IJavaSetupVtbl;
struct IJavaSetup {
    const IJavaSetupVtbl *pvt;
};

#define IJavaSetup_AddRef(p)                   ((p)->pvt->AddRef(p))
#define IJavaSetup_Release(p)                  ((p)->pvt->Release(p))
#define IJavaSetup_QueryInterface(p, iid, out) ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define IJavaSetup_SetJad(p, path)             ((p)->pvt->SetJad((p), (path)))
#define IJavaSetup_SetJar(p, path)             ((p)->pvt->SetJar((p), (path)))
#define IJavaSetup_Start(p, sig)               ((p)->pvt->Start((p), (sig)))
#define IJavaSetup_Resume(p)                   ((p)->pvt->Resume(p))
#define IJavaSetup_GetState(p, out)            ((p)->pvt->GetState((p), (out)))
#define IJavaSetup_GetError(p, out)            ((p)->pvt->GetError((p), (out)))
#define IJavaSetup_Reset(p)                    ((p)->pvt->Reset(p))

#endif
