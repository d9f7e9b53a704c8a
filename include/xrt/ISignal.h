/* Signals: a handler that a raised signal runs once from the event loop. */
#ifndef XRT_ISIGNAL_H
#define XRT_ISIGNAL_H

#include "XRTBase.h"

#define XRTCLSID_SIGNALCBFACTORY 0x01041207u /* the signal factory, ISignalCBFactory */

typedef void (*XRTSignalFn)(void *context);

typedef struct ISignal ISignal;
typedef struct ISignalVtbl {
    XRT_BASE_OPS(ISignal);
    XRTResult (*Set)(ISignal *self); /* raise: the handler runs once from the loop if enabled */
} ISignalVtbl;
struct ISignal {
    const ISignalVtbl *pvt;
};

typedef struct ISignalCtl ISignalCtl;
typedef struct ISignalCtlVtbl {
    XRT_BASE_OPS(ISignalCtl);
    XRTResult (*Enable)(ISignalCtl *self); /* re-arm after a firing */
    XRTResult (*Detach)(ISignalCtl *self); /* the handler never runs again */
} ISignalCtlVtbl;
struct ISignalCtl {
    const ISignalCtlVtbl *pvt;
};

typedef struct ISignalCBFactory ISignalCBFactory;
typedef struct ISignalCBFactoryVtbl {
    XRT_BASE_OPS(ISignalCBFactory);
    XRTResult (*CreateSignal)(ISignalCBFactory *self, XRTSignalFn fn, void *context, ISignal **outSignal,
                              ISignalCtl **outCtl);
} ISignalCBFactoryVtbl;
struct ISignalCBFactory {
    const ISignalCBFactoryVtbl *pvt;
};

#define ISignalCBFactory_CreateSignal(p, fn, ctx, s, c) ((p)->pvt->CreateSignal((p), (fn), (ctx), (s), (c)))
#define ISignalCBFactory_Release(p)                     ((p)->pvt->Release(p))
#define ISignal_Set(p)                                  ((p)->pvt->Set(p))
#define ISignal_Release(p)                              ((p)->pvt->Release(p))
#define ISignalCtl_Enable(p)                            ((p)->pvt->Enable(p))
#define ISignalCtl_Detach(p)                            ((p)->pvt->Detach(p))
#define ISignalCtl_Release(p)                           ((p)->pvt->Release(p))

#endif
