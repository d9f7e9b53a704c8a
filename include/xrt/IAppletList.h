/* The running-applet list (class XRTCLSID_APPLETLIST): a snapshot, taken when the object is
 * created, of the applets running on the device. Entry 0 is the active applet; the others follow
 * from the most recently started down. */
#ifndef XRT_IAPPLETLIST_H
#define XRT_IAPPLETLIST_H

#include "XRTBase.h"

#define XRTCLSID_APPLETLIST 0x0100104Fu

typedef struct IAppletList IAppletList;
typedef struct IAppletListVtbl {
    XRT_BASE_OPS(IAppletList);
    uint32_t (*Count)(IAppletList *self);
    /* The class ID of entry `index`; XRT_EBADPARM past the end or without an out pointer. */
    XRTResult (*GetAt)(IAppletList *self, uint32_t index, XRTClsId *outClsId);
} IAppletListVtbl;
struct IAppletList {
    const IAppletListVtbl *pvt;
};

#define IAPPLETLIST_AddRef(p)        ((p)->pvt->AddRef(p))
#define IAPPLETLIST_Release(p)       ((p)->pvt->Release(p))
#define IAPPLETLIST_Count(p)         ((p)->pvt->Count(p))
#define IAPPLETLIST_GetAt(p, i, out) ((p)->pvt->GetAt((p), (i), (out)))

#endif
