// The host-side stand-in for a client's signal (see SignalStandIn.h).
#include "SignalStandIn.h"

#include <mod/ModBase.h>

#include <new>

namespace moss::remote {

const ISignalVtbl SignalStandIn::kTable = {addRef, release, queryInterface, set};

SignalStandIn::SignalStandIn(std::shared_ptr<HostOutbox> outbox, uint32_t exportId)
    : ISignal{&kTable}, outbox_(std::move(outbox)), exportId_(exportId) {}

XRTResult SignalStandIn::create(std::shared_ptr<HostOutbox> outbox, uint32_t exportId, ISignal **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *standIn = new (std::nothrow) SignalStandIn(std::move(outbox), exportId);
    if (!standIn) return XRT_ENOMEMORY;
    *out = standIn;
    return XRT_SUCCESS;
}

uint32_t SignalStandIn::addRef(ISignal *p) { return ++self(p)->refs_; }

uint32_t SignalStandIn::release(ISignal *p) {
    SignalStandIn *standIn = self(p);
    const uint32_t left = --standIn->refs_;
    if (left == 0) {
        standIn->outbox_->send(MessageType::ExportRelease, standIn->exportId_);
        delete standIn;
    }
    return left;
}

XRTResult SignalStandIn::queryInterface(ISignal *p, XRTIid iid, void **out) {
    if (!out) return XRT_EBADPARM;
    if (iid == XRTIID_BASE) {
        addRef(p);
        *out = p;
        return XRT_SUCCESS;
    }
    *out = nullptr;
    return XRT_ECLASSNOTSUPPORT;
}

XRTResult SignalStandIn::set(ISignal *p) {
    self(p)->outbox_->send(MessageType::SignalSet, self(p)->exportId_);
    return XRT_SUCCESS;
}

} // namespace moss::remote
