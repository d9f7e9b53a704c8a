/* IMultipleJavaInstall: installs a list of up to 64 MIDlet suites one after the other through one
 * IJavaSetup, skipping those already installed (same vendor and name), and raises the client's
 * signal once when the whole list has been walked. The first nonzero install error is kept as the
 * result. Served by the javasetup module.
 */
#ifndef JAVASETUP_IMULTIPLEJAVAINSTALL_H
#define JAVASETUP_IMULTIPLEJAVAINSTALL_H

#include "xrt/ISignal.h"
#include "xrt/XRTBase.h"

#define XRTCLSID_MULTIPLEJAVAINSTALL  0x0107F0D2u
#define XRTIID_MULTIPLEJAVAINSTALL    0x0107F0D2u
#define IMULTIPLEJAVAINSTALL_MAX_APPS 64

typedef struct IMultipleJavaInstall IMultipleJavaInstall;
typedef struct IMultipleJavaInstallVtbl {
    XRT_BASE_OPS(IMultipleJavaInstall);
    /* (JAD path, JAR path, vendor, name): 0; 1 when the list is full; 2 without memory. */
    XRTResult (*AddApp)(IMultipleJavaInstall *self, const char *jadPath, const char *jarPath, const char *vendor,
                        const char *name);
    XRTResult (*Start)(IMultipleJavaInstall *self, ISignal *clientSignal); /* 0, or the failing code */
    XRTResult (*GetResult)(IMultipleJavaInstall *self, int32_t *result);   /* always 0 */
} IMultipleJavaInstallVtbl;
struct IMultipleJavaInstall {
    const IMultipleJavaInstallVtbl *pvt;
};

#define IMultipleJavaInstall_AddRef(p)                         ((p)->pvt->AddRef(p))
#define IMultipleJavaInstall_Release(p)                        ((p)->pvt->Release(p))
#define IMultipleJavaInstall_QueryInterface(p, iid, out)       ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define IMultipleJavaInstall_AddApp(p, jad, jar, vendor, name) ((p)->pvt->AddApp((p), (jad), (jar), (vendor), (name)))
#define IMultipleJavaInstall_Start(p, sig)                     ((p)->pvt->Start((p), (sig)))
#define IMultipleJavaInstall_GetResult(p, out)                 ((p)->pvt->GetResult((p), (out)))

#endif
