/* The environment a newer-kind module lives in, and the small platform objects it hands out.
 *
 * HostEnvironment (XRTIID_HostEnvironment) is passed to IMod_New and to every class factory call.
 * Everything a module allocates comes from it, labelled with a tag naming the source and line, so
 * the platform can report leaks by origin and fail chosen allocations.
 *
 * Allocation rules (all sizes are 32-bit and must not be negative, else XRT_EBADPARM):
 *   Realloc(size, &p)        p null: a new zero-filled block; size 0: frees p and sets it to null;
 *                            otherwise resizes, new bytes zero-filled. On failure p is unchanged
 *                            and the result is XRT_ENOMEMORY.
 *   ReallocTagged(size, &p, tag)   the same, the block's origin becomes `tag` ("source:line").
 *   Alloc(size, &out)        a new zero-filled block (freed with Realloc(0, &out)).
 */
#ifndef MOD_HOSTENVIRONMENT_H
#define MOD_HOSTENVIRONMENT_H

#include "ModBase.h"

typedef void (*ModCleanupFn)(void *context);

/* ---- weak references ------------------------------------------------------------------------ */

typedef struct WeakReference WeakReference;
typedef struct WeakReferenceVtbl {
    XRT_BASE_OPS(WeakReference);
    /* The live object queried for `iid` (a reference for the caller), or XRT_EFAILED once the
     * object is gone; `out` is null then. */
    XRTResult (*Resolve)(WeakReference *self, XRTIid iid, void **out);
} WeakReferenceVtbl;
struct WeakReference {
    const WeakReferenceVtbl *pvt;
};

/* Offered under XRTIID_WeakReferenceSource and XRTIID_WeakReferenceSource2. */
typedef struct WeakReferenceSource WeakReferenceSource;
typedef struct WeakReferenceSourceVtbl {
    XRT_BASE_OPS(WeakReferenceSource);
    /* A new weak reference to the object (count 1, owned by the caller). */
    XRTResult (*GetWeakReference)(WeakReferenceSource *self, WeakReference **out);
} WeakReferenceSourceVtbl;
struct WeakReferenceSource {
    const WeakReferenceSourceVtbl *pvt;
};

/* ---- the environment ------------------------------------------------------------------------ */

typedef struct HostEnvironment HostEnvironment;
typedef struct HostEnvironmentVtbl {
    XRT_BASE_OPS(HostEnvironment);
    XRTResult (*Realloc)(HostEnvironment *self, int32_t size, void **block);
    XRTResult (*ReallocTagged)(HostEnvironment *self, int32_t size, void **block, const char *tag);
    XRTResult (*Alloc)(HostEnvironment *self, int32_t size, void **out);
    /* Creates a class by ID: a platform component or a class some module declares. */
    XRTResult (*CreateInstance)(HostEnvironment *self, XRTClsId cls, void **out);
    /* Runs fn(context) when the environment ends; clean-ups run in reverse order of registration. */
    XRTResult (*RegisterCleanup)(HostEnvironment *self, ModCleanupFn fn, void *context);
} HostEnvironmentVtbl;
struct HostEnvironment {
    const HostEnvironmentVtbl *pvt;
};

#define HostEnvironment_AddRef(p)                    ((p)->pvt->AddRef(p))
#define HostEnvironment_Release(p)                   ((p)->pvt->Release(p))
#define HostEnvironment_QueryInterface(p, iid, out)  ((p)->pvt->QueryInterface((p), (iid), (void **)(out)))
#define HostEnvironment_Realloc(p, n, pp)            ((p)->pvt->Realloc((p), (n), (void **)(pp)))
#define HostEnvironment_ReallocTagged(p, n, pp, tag) ((p)->pvt->ReallocTagged((p), (n), (void **)(pp), (tag)))
#define HostEnvironment_Alloc(p, n, pp)              ((p)->pvt->Alloc((p), (n), (void **)(pp)))
#define HostEnvironment_CreateInstance(p, cls, out)  ((p)->pvt->CreateInstance((p), (cls), (void **)(out)))
#define HostEnvironment_RegisterCleanup(p, fn, ctx)  ((p)->pvt->RegisterCleanup((p), (fn), (ctx)))

/* A tag naming the calling source file and line, e.g. "pinplugin.cpp:42". */
#define MOD_STRINGIFY_INNER(x) #x
#define MOD_STRINGIFY(x)       MOD_STRINGIFY_INNER(x)
#define MOD_TAG                __FILE_NAME__ ":" MOD_STRINGIFY(__LINE__)

/* Tagged allocation through the environment (define MOD_UNTAGGED_ALLOC for the plain form).
 * MOD_REALLOC(env, size, &p) also frees with size 0; MOD_FREE(env, p) frees and nulls p. */
#ifdef MOD_UNTAGGED_ALLOC
#define MOD_REALLOC(env, n, pp) HostEnvironment_Realloc((env), (n), (pp))
#else
#define MOD_REALLOC(env, n, pp) HostEnvironment_ReallocTagged((env), (n), (pp), MOD_TAG)
#endif
#define MOD_FREE(env, p) ((void)HostEnvironment_Realloc((env), 0, &(p)))

/* ---- the singleton registry (one per environment) ------------------------------------------- */

/* The first field of every entry the registry holds: four words that belong to the registry. */
typedef struct SingletonRegistryLink {
    uint32_t words[4];
} SingletonRegistryLink;

typedef struct SingletonRegistry SingletonRegistry;
typedef struct SingletonRegistryVtbl {
    XRT_BASE_OPS(SingletonRegistry);
    XRTResult (*Lock)(SingletonRegistry *self);
    XRTResult (*Unlock)(SingletonRegistry *self);
    /* 0 and the entry when `key` is present, XRT_EFAILED (out null) when it is not. */
    XRTResult (*Find)(SingletonRegistry *self, const char *key, void **outEntry);
    /* Adds an entry (it starts with a SingletonRegistryLink); XRT_EFAILED if the key is taken. */
    XRTResult (*Insert)(SingletonRegistry *self, const char *key, void *entry);
    /* Takes the entry out again; XRT_EFAILED if the registry does not hold it. */
    XRTResult (*Remove)(SingletonRegistry *self, void *entry);
} SingletonRegistryVtbl;
struct SingletonRegistry {
    const SingletonRegistryVtbl *pvt;
};

/* ---- lock and wait objects ------------------------------------------------------------------ */

/* Class XRTCLSID_LOCKOBJECT: a mutex (not recursive). */
#define XRTCLSID_LOCKOBJECT 0x0101F752u
typedef struct LockObject LockObject;
typedef struct LockObjectVtbl {
    XRT_BASE_OPS(LockObject);
    XRTResult (*Lock)(LockObject *self);
    XRTResult (*Unlock)(LockObject *self);
} LockObjectVtbl;
struct LockObject {
    const LockObjectVtbl *pvt;
};

/* Class XRTCLSID_WAITOBJECT: a condition that waiters sleep on until someone wakes them all.
 * Wait is given the lock the caller holds; it releases that lock and sleeps as one step (a WakeAll
 * made by a holder of the same lock after that cannot be missed) and returns WITHOUT the lock. The
 * caller takes the lock again and re-tests its condition: a return is a hint, not a promise. */
#define XRTCLSID_WAITOBJECT 0x0106C2C5u
typedef struct WaitObject WaitObject;
typedef struct WaitObjectVtbl {
    XRT_BASE_OPS(WaitObject);
    XRTResult (*Wait)(WaitObject *self, LockObject *heldLock);
    XRTResult (*WakeAll)(WaitObject *self);
} WaitObjectVtbl;
struct WaitObject {
    const WaitObjectVtbl *pvt;
};

#endif
