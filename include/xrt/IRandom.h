/* IRandom: the platform's random source (class XRTCLSID_RANDOM). It draws from the same seeded
 * generator as the helper table's random_fill, so a run with the same seed repeats exactly. */
#ifndef XRT_IRANDOM_H
#define XRT_IRANDOM_H

#include "XRTBase.h"

#define XRTCLSID_RANDOM 0x0100103Cu

typedef struct IRandom IRandom;
typedef struct IRandomVtbl {
    XRT_BASE_OPS(IRandom);
    /* (buffer, size): fills the buffer. XRT_EBADPARM for a missing buffer or a negative size. */
    XRTResult (*FillBuffer)(IRandom *self, void *buffer, int32_t size);
} IRandomVtbl;
struct IRandom {
    const IRandomVtbl *pvt;
};

#define IRANDOM_AddRef(p)           ((p)->pvt->AddRef(p))
#define IRANDOM_Release(p)          ((p)->pvt->Release(p))
#define IRANDOM_FillBuffer(p, b, n) ((p)->pvt->FillBuffer((p), (b), (n)))

#endif
