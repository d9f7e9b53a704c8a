// A channel whose stub lives in the caller's own process: each Invoke is handed to the stub at once
// as an ArgumentCall. It serves marshalled calls that need no process boundary (and lets the
// proxies and stubs be exercised without one).
#pragma once

#include <svc/IRemote.h>

#include <atomic>

namespace moss::remote {

class LocalChannel : public IRemoteChannel {
public:
    // A channel (count 1) that keeps a reference to `stub`.
    static XRTResult create(IRemoteStub *stub, IRemoteChannel **out);

private:
    explicit LocalChannel(IRemoteStub *stub);
    ~LocalChannel();
    static LocalChannel *self(IRemoteChannel *p) { return static_cast<LocalChannel *>(p); }

    static uint32_t addRef(IRemoteChannel *p);
    static uint32_t release(IRemoteChannel *p);
    static XRTResult queryInterface(IRemoteChannel *p, XRTIid iid, void **out);
    static XRTResult invoke(IRemoteChannel *p, uint32_t code, RemoteArg *args);

    static const IRemoteChannelVtbl kTable;
    std::atomic<uint32_t> refs_{1};
    IRemoteStub *stub_;
};

} // namespace moss::remote
