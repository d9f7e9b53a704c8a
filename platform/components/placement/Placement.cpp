// The placement service (class XRTCLSID_PLACEMENT): tells a forwarding factory whether the class a
// record names lives in another process, from the process's PlacementPolicy.
#include "newkind/NewKindComponents.h"
#include "core/ObjectBase.h"
#include "newkind/PlacementPolicy.h"

#include <mod/ForwardingFactory.h>

namespace moss::newkind {

namespace {

struct PlacementImpl : AtomicCountedObject<PlacementImpl, Placement> {
    static const PlacementVtbl table;
};

XRTResult check(Placement *, uint32_t placement, int32_t *isRemote) {
    if (!isRemote) return XRT_EBADPARM;
    *isRemote = PlacementPolicy::global().isRemote(placement) ? 1 : 0;
    return XRT_SUCCESS;
}

const PlacementVtbl PlacementImpl::table = {PlacementImpl::addRef, PlacementImpl::release,
                                            PlacementImpl::queryInterface, check};

XRTResult makePlacement(Environment &, XRTClsId, void **out) { return makeObject<PlacementImpl>(out); }

} // namespace

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_PLACEMENT, "placement", makePlacement);

} // namespace moss::newkind
