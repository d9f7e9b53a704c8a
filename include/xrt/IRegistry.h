/* Registry (class XRTCLSID_REGISTRY): the device's named entries, each naming a class. Modules
 * publish entries through their module information files; ELK, for one, finds its test modules as
 * the entries whose names begin with "elk:". */
#ifndef XRT_IREGISTRY_H
#define XRT_IREGISTRY_H

#include "XRTBase.h"

#define XRTCLSID_REGISTRY 0x0100103Eu

typedef struct XRTRegistryEntry {
    const char *name;  /* e.g. "elk:Platform" */
    XRTClsId clsId;    /* the class the entry names */
    const char *value; /* optional text given with the entry; "" when none */
} XRTRegistryEntry;

/* Called once per entry, in the registry's order; return 0 to stop the walk. The entry and its texts
 * are valid only during the call. */
typedef XRTBool (*XRTRegistryEnumFn)(void *context, const XRTRegistryEntry *entry);

typedef struct IRegistry IRegistry;
typedef struct IRegistryVtbl {
    XRT_BASE_OPS(IRegistry);
    /* Walks every entry; XRT_EBADPARM without a function. */
    XRTResult (*Enumerate)(IRegistry *self, XRTRegistryEnumFn fn, void *context);
    /* The class of the first entry with that exact name; XRT_EFAILED when there is none. */
    XRTResult (*Find)(IRegistry *self, const char *name, XRTClsId *outClsId);
    /* Number of entries. */
    uint32_t (*Count)(IRegistry *self);
} IRegistryVtbl;
struct IRegistry {
    const IRegistryVtbl *pvt;
};

#define IREGISTRY_AddRef(p)             ((p)->pvt->AddRef(p))
#define IREGISTRY_Release(p)            ((p)->pvt->Release(p))
#define IREGISTRY_Enumerate(p, fn, ctx) ((p)->pvt->Enumerate((p), (fn), (ctx)))
#define IREGISTRY_Find(p, name, out)    ((p)->pvt->Find((p), (name), (out)))
#define IREGISTRY_Count(p)              ((p)->pvt->Count(p))

#endif
