// The host-side stand-in for a client's signal (see SignalStandIn.h).
#include "SignalStandIn.h"

#include <mod/ModBase.h>

#include <new>

namespace moss::remote {

// Entry order: AddRef, Release, QueryInterface, Set.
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

// Runs on the last release and tells the client to drop its object for this export.
SignalStandIn::~SignalStandIn() { outbox_->send(MessageType::ExportRelease, exportId_); }

XRTResult SignalStandIn::set(ISignal *p) {
    // One-way message: nothing answers it, and the result the caller gets does not depend on the
    // outbox.
    self(p)->outbox_->send(MessageType::SignalSet, self(p)->exportId_);
    return XRT_SUCCESS;
}

} // namespace moss::remote
