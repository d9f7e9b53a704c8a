/* jams_IAppControl: the installed suites and running MIDlets of the Java application manager
 * (class jams_XRTCLSID_AppControl).
 *
 *   SetDelegate(event name, filter, record): from now on every event of that name a MIDlet raises
 *     is posted to the record's class ID as the record's event code, with the session ID as the
 *     16-bit word and 1 as the 32-bit word. Event names: "app_started", "alert", "uri_request",
 *     "permission_query", "app_stopped", "app_requests_background". The filter is a
 *     comma-separated list: "unregister" removes the delegate registered with that name and
 *     record instead; other words restrict the delegate to values
 *     whose scheme (the text before ':') is one of them ("elk" passes "elk:1"); no words (null or
 *     empty filter) pass everything. 14 for a missing name or record, 1 for an unknown event name
 *     or an "unregister" that finds nothing.
 *   FindApp(vendor, name, out): 0 and the installed suite; 1 when none; 14 for null arguments.
 *   DequeueStatusNotification(buffer, size, 0, 0, 0): takes the oldest queued install-notify URL;
 *     1 when the queue is empty; a null buffer drops the entry; a short buffer answers 38 and
 *     keeps it.
 *   LaunchApp(app, flags): starts the suite's first MIDlet in a new session. 0 launched.
 *   LaunchUninstalledApp(JAD path, JAR path, MIDlet name): verifies the pair without installing it
 *     and starts the MIDlet of that name (the first when none matches). 0 launched.
 *   GetAppSession(session ID, out): the running session with that ID; 1 when none.
 *   GetAppSessionAt(index, out): the running sessions in launch order; 1 past the end.
 */
#ifndef JAMS_IAPPCONTROL_H
#define JAMS_IAPPCONTROL_H

#include "xrt/XRTBase.h"

#include "IApp.h"
#include "IAppSession.h"

#define jams_XRTCLSID_AppControl 0x01072A73u
#define jams_XRTIID_IAppControl  0x0106EF60u

/* Where a delegate's events go. */
typedef struct jams_DelegateRecord {
    XRTClsId clsId;
    uint16_t eventCode;
} jams_DelegateRecord;

typedef struct jams_IAppControl jams_IAppControl;
typedef struct jams_IAppControlVtbl {
    XRT_BASE_OPS(jams_IAppControl);
    XRTResult (*SetDelegate)(jams_IAppControl *self, const char *eventName, const char *filter,
                             const jams_DelegateRecord *record);
    XRTResult (*FindApp)(jams_IAppControl *self, const char *vendor, const char *name, jams_IApp **out);
    XRTResult (*DequeueStatusNotification)(jams_IAppControl *self, char *buffer, uint32_t size, uint32_t reserved1,
                                           uint32_t reserved2, uint32_t reserved3);
    XRTResult (*LaunchApp)(jams_IAppControl *self, jams_IApp *app, uint32_t flags);
    XRTResult (*LaunchUninstalledApp)(jams_IAppControl *self, const char *jadPath, const char *jarPath,
                                      const char *midletName);
    XRTResult (*GetAppSession)(jams_IAppControl *self, uint16_t sessionId, jams_IAppSession **out);
    XRTResult (*GetAppSessionAt)(jams_IAppControl *self, uint32_t index, jams_IAppSession **out);
} jams_IAppControlVtbl;
struct jams_IAppControl {
    const jams_IAppControlVtbl *pvt;
};

#define jams_IAppControl_AddRef(p)                         ((p)->pvt->AddRef(p))
#define jams_IAppControl_Release(p)                        ((p)->pvt->Release(p))
#define jams_IAppControl_QueryInterface(p, iid, out)       ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define jams_IAppControl_SetDelegate(p, name, filter, rec) ((p)->pvt->SetDelegate((p), (name), (filter), (rec)))
#define jams_IAppControl_FindApp(p, vendor, name, out)     ((p)->pvt->FindApp((p), (vendor), (name), (out)))
#define jams_IAppControl_DequeueStatusNotification(p, buf, size, a, b, c)                                              \
    ((p)->pvt->DequeueStatusNotification((p), (buf), (size), (a), (b), (c)))
#define jams_IAppControl_LaunchApp(p, app, flags) ((p)->pvt->LaunchApp((p), (app), (flags)))
#define jams_IAppControl_LaunchUninstalledApp(p, jad, jar, name)                                                       \
    ((p)->pvt->LaunchUninstalledApp((p), (jad), (jar), (name)))
#define jams_IAppControl_GetAppSession(p, id, out)  ((p)->pvt->GetAppSession((p), (id), (out)))
#define jams_IAppControl_GetAppSessionAt(p, i, out) ((p)->pvt->GetAppSessionAt((p), (i), (out)))

#endif
