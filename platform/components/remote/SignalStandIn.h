// What a stub in the hosting process receives for an object the client passed in: a stand-in with
// the signal table whose Set raises the client's signal (through a one-way message), and whose last
// Release tells the client to let its object go.
#pragma once

#include "HostOutbox.h"

#include <xrt/ISignal.h>

#include <atomic>
#include <memory>

namespace moss::remote {

class SignalStandIn : public ISignal {
public:
    static XRTResult create(std::shared_ptr<HostOutbox> outbox, uint32_t exportId, ISignal **out);

private:
    SignalStandIn(std::shared_ptr<HostOutbox> outbox, uint32_t exportId);
    static SignalStandIn *self(ISignal *p) { return static_cast<SignalStandIn *>(p); }

    static uint32_t addRef(ISignal *p);
    static uint32_t release(ISignal *p);
    static XRTResult queryInterface(ISignal *p, XRTIid iid, void **out);
    static XRTResult set(ISignal *p);

    static const ISignalVtbl kTable;
    std::atomic<uint32_t> refs_{1};
    std::shared_ptr<HostOutbox> outbox_;
    uint32_t exportId_;
};

} // namespace moss::remote
