/* The system timer (class 0x01028C22): raises an associated signal once when the time it was
 * started with has passed on the device clock. Starting again re-arms it; Stop or the last Release
 * cancels it. */
#ifndef SVC_ISYSTIMER_H
#define SVC_ISYSTIMER_H

#include "../xrt/ISignal.h"

#define XRTCLSID_SYSTIMER 0x01028C22u

typedef struct ISysTimer ISysTimer;
typedef struct ISysTimerVtbl {
    XRT_BASE_OPS(ISysTimer);
    /* The signal to raise (the timer holds a reference; null clears it). */
    XRTResult (*AssociateSignal)(ISysTimer *self, ISignal *signal);
    /* 14 when no signal is associated. */
    XRTResult (*Start)(ISysTimer *self, uint32_t milliseconds);
    XRTResult (*Stop)(ISysTimer *self);
} ISysTimerVtbl;
struct ISysTimer {
    const ISysTimerVtbl *pvt;
};

#define ISysTimer_Release(p)            ((p)->pvt->Release(p))
#define ISysTimer_AssociateSignal(p, s) ((p)->pvt->AssociateSignal((p), (s)))
#define ISysTimer_Start(p, ms)          ((p)->pvt->Start((p), (ms)))
#define ISysTimer_Stop(p)               ((p)->pvt->Stop(p))

#endif
