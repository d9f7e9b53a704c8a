/* Base of the platform's binary contract for older-kind modules.
 *
 * An object is a record whose first field points to its function table. Slot 0 is AddRef, slot 1
 * Release (both return the new count), slot 2 QueryInterface (interface ID, out pointer) — except
 * on IShell, where slot 2 is CreateInstance. Results are 32-bit codes, 0 for success; nothing
 * throws across a table. Wide text is 16-bit code units.
 */
#ifndef XRT_BASE_H
#define XRT_BASE_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t for modules written in C */
#endif

#ifdef __cplusplus
#define XRT_EXTERN_C extern "C"
#else
#define XRT_EXTERN_C
#endif

/* Exported module entries (the only symbols a module makes visible). */
#define XRT_EXPORT XRT_EXTERN_C __attribute__((visibility("default")))

typedef char16_t XRTWChar; /* one 16-bit unit of wide text */
typedef uint32_t XRTClsId;
typedef uint32_t XRTIid;
typedef int32_t XRTResult;
typedef int XRTBool; /* 0 false, anything else true */
/* An event's double word. It is 32 bits on the device; on a 64-bit host it is pointer-sized,
 * because several events carry a pointer in it (start record, stop flag, pointer text). */
typedef uintptr_t XRTDWord;

/* Result codes shared by every deliverable and the platform. */
enum {
    XRT_SUCCESS = 0,
    XRT_EFAILED = 1,
    XRT_ENOMEMORY = 2,
    XRT_ECLASSNOTSUPPORT = 3,
    XRT_ENOTBOUND = 13, /* a platform service was not bound */
    XRT_EBADPARM = 14,
    XRT_EBADRECORD = 17,      /* malformed record */
    XRT_EUNSUPPORTED = 20,    /* not supported by a test module */
    XRT_ENOOUTPTR = 29,       /* missing out pointer */
    XRT_EBUFFERTOOSMALL = 38, /* the needed size is still reported */
    XRT_EREMOTENOOBJECT = 145 /* remote interface query without an object */
};

/* The three operations every function table starts with. */
#define XRT_BASE_OPS(Self)                                                                                             \
    uint32_t (*AddRef)(Self * self);                                                                                   \
    uint32_t (*Release)(Self * self);                                                                                  \
    XRTResult (*QueryInterface)(Self * self, XRTIid iid, void **out)

/* The plain base object: any object may be viewed as this for AddRef / Release / QI. */
typedef struct IBase IBase;
typedef struct IBaseVtbl {
    XRT_BASE_OPS(IBase);
} IBaseVtbl;
struct IBase {
    const IBaseVtbl *pvt;
};

/* The base interface (AddRef / Release / QueryInterface only): every object answers to it. */
#define XRTIID_IQI  0x01000001u
#define XRTIID_BASE XRTIID_IQI

#define IBASE_AddRef(p)  (((IBase *)(void *)(p))->pvt->AddRef((IBase *)(void *)(p)))
#define IBASE_Release(p) (((IBase *)(void *)(p))->pvt->Release((IBase *)(void *)(p)))
#define IBASE_QueryInterface(p, iid, out)                                                                              \
    (((IBase *)(void *)(p))->pvt->QueryInterface((IBase *)(void *)(p), (iid), (out)))

/* Releases an object held in a variable and clears the variable; safe on null. */
#define XRT_RELEASEIF(p)                                                                                               \
    do {                                                                                                               \
        if (p) {                                                                                                       \
            IBASE_Release(p);                                                                                          \
            (p) = 0;                                                                                                   \
        }                                                                                                              \
    } while (0)

/* A rectangle as the UI objects and the device record carry it. */
typedef struct XRTRect {
    int16_t x, y, dx, dy;
} XRTRect;

#endif
