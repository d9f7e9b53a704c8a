// A channel whose stub lives in the caller's own process: each Invoke is handed to the stub at once
// as an ArgumentCall. It serves marshalled calls that need no process boundary (and lets the
// proxies and stubs be exercised without one).
#pragma once

#include "core/ObjectBase.h"

#include <svc/IRemote.h>

#include <atomic>

namespace moss::remote {

class LocalChannel : public IRemoteChannel,
                     public moss::AtomicCounted<LocalChannel, IRemoteChannel, MOSS_IID_REMOTE_CHANNEL> {
public:
    std::atomic<uint32_t> references{1}; // newer-kind modules may share the object across threads

    // A channel (count 1) that keeps a reference to `stub`.
    static XRTResult create(IRemoteStub *stub, IRemoteChannel **out);

private:
    explicit LocalChannel(IRemoteStub *stub);
    ~LocalChannel();
    friend struct moss::Counted<LocalChannel, IRemoteChannel, MOSS_IID_REMOTE_CHANNEL>; // the last Release deletes

    static XRTResult invoke(IRemoteChannel *p, uint32_t code, RemoteArg *args);

    static const IRemoteChannelVtbl kTable;
    IRemoteStub *stub_;
};

} // namespace moss::remote
