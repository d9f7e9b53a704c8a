/* The forwarding factory and the platform objects it works with.
 *
 * A module serves a forwarding class by handing the request to ModForwardingFactory. It looks up the
 * class's class-information record (module information component, record kind 0x0102C306),
 * asks the placement service whether the class lives in another process, and has the local creator
 * (from the request context) or the remote creator build the object; both answer with a holder
 * from which the object is taken by interface ID.
 *
 * Class-information record, five 32-bit words (numbered from 1):
 *   1 flags, non-zero when the record is valid   2 placement word (for the placement check)
 *   3 reserved                                    4 class ID created on the placement path
 *   5 interface ID of the result
 * A 12-byte answer carries words 1 to 3; word 4 is then the requested class, word 5 XRTIID_BASE.
 */
#ifndef MOD_FORWARDINGFACTORY_H
#define MOD_FORWARDINGFACTORY_H

#include "HostEnvironment.h"

typedef struct ModClassRecord {
    uint32_t flags;
    uint32_t placement;
    uint32_t reserved;
    XRTClsId targetCls;
    XRTIid resultIid;
} ModClassRecord;

/* Holds a created object until the requester takes it out. */
typedef struct ObjectHolder ObjectHolder;
typedef struct ObjectHolderVtbl {
    XRT_BASE_OPS(ObjectHolder);
    /* The held object queried for `iid` (a reference for the caller). */
    XRTResult (*GetObject)(ObjectHolder *self, XRTIid iid, void **out);
} ObjectHolderVtbl;
struct ObjectHolder {
    const ObjectHolderVtbl *pvt;
};

/* XRTIID_LocalCreator: offered by the request context; creates a class in the caller's process. */
typedef struct LocalCreator LocalCreator;
typedef struct LocalCreatorVtbl {
    XRT_BASE_OPS(LocalCreator);
    XRTResult (*Create)(LocalCreator *self, XRTClsId cls, XRTIid iid, ObjectHolder **out);
} LocalCreatorVtbl;
struct LocalCreator {
    const LocalCreatorVtbl *pvt;
};

/* Class XRTCLSID_PLACEMENT: decides whether a class lives in another process. */
#define XRTCLSID_PLACEMENT 0x0108BB8Fu
typedef struct Placement Placement;
typedef struct PlacementVtbl {
    XRT_BASE_OPS(Placement);
    /* *isRemote = 1 when a class with this placement word lives in another process, else 0. */
    XRTResult (*Check)(Placement *self, uint32_t placement, int32_t *isRemote);
} PlacementVtbl;
struct Placement {
    const PlacementVtbl *pvt;
};

/* Class XRTCLSID_REMOTECREATOR: creates a class in another process. */
#define XRTCLSID_REMOTECREATOR 0x01073214u
typedef struct RemoteCreator RemoteCreator;
typedef struct RemoteCreatorVtbl {
    XRT_BASE_OPS(RemoteCreator);
    XRTResult (*Create)(RemoteCreator *self, XRTClsId cls, XRTIid iid, IBase *requestContext, ObjectHolder **out);
} RemoteCreatorVtbl;
struct RemoteCreator {
    const RemoteCreatorVtbl *pvt;
};

MOD_BEGIN_C

/* Reads a class-information answer of `length` bytes into `record`: 20 bytes as they are, 12 bytes
 * completed with `cls` and XRTIID_BASE. Any other length, or flags 0, answer XRT_EBADRECORD. */
XRTResult ModClassRecord_Read(const void *answer, uint32_t length, XRTClsId cls, ModClassRecord *record);

/* Serves class `cls` by forwarding as described above. */
XRTResult ModForwardingFactory(HostEnvironment *env, XRTClsId cls, IBase *requestContext, void **out);

MOD_END_C

#endif
