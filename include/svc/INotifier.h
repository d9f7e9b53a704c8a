/* The notification service (class XRTCLSID_NOTIFIER, 0x01093A01): a module posts a named event
 * on behalf of one of its classes; the platform records each (class ID, text) pair in order, where
 * tests and tools read them.
 *
 * Notify answers 0, or 14 for a null text, or 2 when the record cannot be kept.
 */
#ifndef SVC_INOTIFIER_H
#define SVC_INOTIFIER_H

#include "xrt/XRTBase.h"

#define XRTCLSID_NOTIFIER 0x01093A01u
#define MOSS_IID_NOTIFIER 0x01093A02u

typedef struct INotifier INotifier;
typedef struct INotifierVtbl {
    XRT_BASE_OPS(INotifier);
    XRTResult (*Notify)(INotifier *self, XRTClsId clsId, const char *text);
} INotifierVtbl;
struct INotifier {
    const INotifierVtbl *pvt;
};

#define INotifier_Notify(p, cls, text) ((p)->pvt->Notify((p), (cls), (text)))
#define INotifier_Release(p)           ((p)->pvt->Release(p))

#endif
