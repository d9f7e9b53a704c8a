// A channel to a stub in the hosting process: each Invoke travels over the RemoteConnection. The
// channel holds the host's stub (by handle) and releases it when the channel ends.
#pragma once

#include "RemoteConnection.h"

#include <svc/IRemote.h>

#include <atomic>
#include <memory>

namespace moss::remote {

class SocketChannel : public IRemoteChannel {
public:
    static XRTResult create(std::shared_ptr<RemoteConnection> connection, uint32_t handle, IRemoteChannel **out);

private:
    SocketChannel(std::shared_ptr<RemoteConnection> connection, uint32_t handle);
    ~SocketChannel();
    static SocketChannel *self(IRemoteChannel *p) { return static_cast<SocketChannel *>(p); }

    static uint32_t addRef(IRemoteChannel *p);
    static uint32_t release(IRemoteChannel *p);
    static XRTResult queryInterface(IRemoteChannel *p, XRTIid iid, void **out);
    static XRTResult invoke(IRemoteChannel *p, uint32_t code, RemoteArg *args);

    static const IRemoteChannelVtbl kTable;
    std::atomic<uint32_t> refs_{1};
    std::shared_ptr<RemoteConnection> connection_;
    uint32_t handle_;
};

} // namespace moss::remote
