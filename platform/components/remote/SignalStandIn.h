// What a stub in the hosting process receives for an object the client passed in: a stand-in with
// the signal table whose Set raises the client's signal (through a one-way message), and whose last
// Release tells the client to let its object go.
#pragma once

#include "HostOutbox.h"

#include "core/ObjectBase.h"

#include <xrt/ISignal.h>

#include <atomic>
#include <memory>

namespace moss::remote {

class SignalStandIn : public ISignal, public AtomicCounted<SignalStandIn, ISignal> {
public:
    static XRTResult create(std::shared_ptr<HostOutbox> outbox, uint32_t exportId, ISignal **out);
    ~SignalStandIn(); // the last Release: the client may let its object go
    SignalStandIn(const SignalStandIn &) = delete;
    SignalStandIn &operator=(const SignalStandIn &) = delete;

    std::atomic<uint32_t> references{1};

private:
    SignalStandIn(std::shared_ptr<HostOutbox> outbox, uint32_t exportId);
    static XRTResult set(ISignal *p);

    static const ISignalVtbl kTable;
    std::shared_ptr<HostOutbox> outbox_;
    uint32_t exportId_;
};

} // namespace moss::remote
