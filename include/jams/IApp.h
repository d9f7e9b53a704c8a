/* jams_IApp: one installed MIDlet suite. Two objects are equal when they name the same installed
 * suite. Its jams_IProperty (QueryInterface jams_XRTIID_IProperty) carries "jar_filename",
 * "custom_content_dir", "is_delete_protected", "category", "installation_url", "vendor", "name" and
 * "version".
 *
 *   Equals(other, out flag): flag 1 when both name the same suite, else 0; 14 without other or flag.
 *   Uninstall(flag, 0): removes the suite, its stored JAR and its record; running sessions of it are
 *     stopped. 0 removed; 1 when it is no longer installed. A flag of 1 also removes the suite's
 *     private data folder.
 *   GetAppProperty(attribute, buffer, size, 0): an attribute of its descriptor (JAD and manifest);
 *     nonzero when absent, 38 when it does not fit.
 */
#ifndef JAMS_IAPP_H
#define JAMS_IAPP_H

#include "xrt/XRTBase.h"

#define jams_XRTIID_IApp 0x0106EF5Fu

typedef struct jams_IApp jams_IApp;
typedef struct jams_IAppVtbl {
    XRT_BASE_OPS(jams_IApp);
    XRTResult (*Equals)(jams_IApp *self, jams_IApp *other, int32_t *outFlag);
    XRTResult (*Uninstall)(jams_IApp *self, int32_t flag, uint32_t reserved);
    XRTResult (*GetAppProperty)(jams_IApp *self, const char *attribute, char *buffer, uint32_t size, uint32_t reserved);
} jams_IAppVtbl;
struct jams_IApp {
    const jams_IAppVtbl *pvt;
};

#define jams_IApp_AddRef(p)                             ((p)->pvt->AddRef(p))
#define jams_IApp_Release(p)                            ((p)->pvt->Release(p))
#define jams_IApp_QueryInterface(p, iid, out)           ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define jams_IApp_Equals(p, other, flag)                ((p)->pvt->Equals((p), (other), (flag)))
#define jams_IApp_Uninstall(p, flag, r)                 ((p)->pvt->Uninstall((p), (flag), (r)))
#define jams_IApp_GetAppProperty(p, name, buf, size, r) ((p)->pvt->GetAppProperty((p), (name), (buf), (size), (r)))

#endif
