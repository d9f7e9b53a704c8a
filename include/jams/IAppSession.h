/* jams_IAppSession: one running MIDlet (a session), from jams_IAppControl_GetAppSession or
 * GetAppSessionAt. Its jams_IProperty (all read-only): "initial_java_classname", "uninstalled_jad_uri",
 * "uninstalled_jar_uri", "alert", "has_alert", "uri_request" (each read takes the oldest request),
 * "perm_query_name", "perm_query_resource", "perm_query_group_num", "app_session_id",
 * "moss_class_id" ("0" once stopped), "is_installed".
 *
 *   GetApp(out): 0 and its installed application, or null for a MIDlet launched without install.
 *   Kill(signal or 0): stops the MIDlet; the signal is raised from the event loop once it has stopped.
 *     1 when it had stopped already (the signal is still raised).
 *   HandleAlert(): takes the pending alert; 0 when one was pending, 1 otherwise.
 *   SetPermissionQuery(answer): answers the pending permission query (JAMS_PERMISSION_*); 1 when
 *     none is pending, 14 for an unknown answer.
 * jams_XRTIID_IAppSessionJSR82 answers the session's Bluetooth facet (base operations only).
 */
#ifndef JAMS_IAPPSESSION_H
#define JAMS_IAPPSESSION_H

#include "xrt/ISignal.h"
#include "xrt/XRTBase.h"

#include "IApp.h"

#define jams_XRTIID_IAppSession      0x0106EF61u
#define jams_XRTIID_IAppSessionJSR82 0x0106EF62u

enum {
    JAMS_PERMISSION_DENIED = 0,
    JAMS_PERMISSION_GRANTED = 1,
    JAMS_PERMISSION_ABORTED = 2,
    JAMS_PERMISSION_INTERRUPTED = 3
};

typedef struct jams_IAppSession jams_IAppSession;
typedef struct jams_IAppSessionVtbl {
    XRT_BASE_OPS(jams_IAppSession);
    XRTResult (*GetApp)(jams_IAppSession *self, jams_IApp **out);
    XRTResult (*Kill)(jams_IAppSession *self, ISignal *signal);
    XRTResult (*HandleAlert)(jams_IAppSession *self);
    XRTResult (*SetPermissionQuery)(jams_IAppSession *self, int32_t answer);
} jams_IAppSessionVtbl;
struct jams_IAppSession {
    const jams_IAppSessionVtbl *pvt;
};

#define jams_IAppSession_AddRef(p)                     ((p)->pvt->AddRef(p))
#define jams_IAppSession_Release(p)                    ((p)->pvt->Release(p))
#define jams_IAppSession_QueryInterface(p, iid, out)   ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define jams_IAppSession_GetApp(p, out)                ((p)->pvt->GetApp((p), (out)))
#define jams_IAppSession_Kill(p, sig)                  ((p)->pvt->Kill((p), (sig)))
#define jams_IAppSession_HandleAlert(p)                ((p)->pvt->HandleAlert(p))
#define jams_IAppSession_SetPermissionQuery(p, answer) ((p)->pvt->SetPermissionQuery((p), (answer)))

#endif
