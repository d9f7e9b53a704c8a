// The placement service (class XRTCLSID_PLACEMENT): tells a forwarding factory whether the class a
// record names lives in another process, from the process's PlacementPolicy.
#include "newkind/NewKindComponents.h"
#include "core/ObjectBase.h"
#include "newkind/PlacementPolicy.h"

#include <mod/ForwardingFactory.h>

#include <atomic>
#include <new>

namespace moss::newkind {

namespace {

struct PlacementImpl : AtomicCounted<PlacementImpl, Placement> {
    explicit PlacementImpl(const PlacementVtbl *table) : pvt(table) {}
    const PlacementVtbl *pvt;
    std::atomic<uint32_t> references{1};
};

PlacementImpl *self(Placement *p) { return reinterpret_cast<PlacementImpl *>(p); }
constexpr auto addRef = &PlacementImpl::addRef;
constexpr auto release = &PlacementImpl::release;
constexpr auto queryInterface = &PlacementImpl::queryInterface;
XRTResult check(Placement *, uint32_t placement, int32_t *isRemote) {
    if (!isRemote) return XRT_EBADPARM;
    *isRemote = PlacementPolicy::global().isRemote(placement) ? 1 : 0;
    return XRT_SUCCESS;
}

const PlacementVtbl kVtbl = {addRef, release, queryInterface, check};

XRTResult makePlacement(Environment &, XRTClsId, void **out) {
    if (!out) return XRT_EBADPARM;
    auto *impl = new (std::nothrow) PlacementImpl(&kVtbl);
    *out = impl;
    return impl ? XRT_SUCCESS : XRT_ENOMEMORY;
}

} // namespace

MOSS_REGISTER_NEWKIND_COMPONENT(XRTCLSID_PLACEMENT, "placement", makePlacement);

} // namespace moss::newkind
