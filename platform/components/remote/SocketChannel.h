// A channel to a stub in the hosting process: each Invoke travels over the RemoteConnection. The
// channel holds the host's stub (by handle) and releases it when the channel ends.
#pragma once

#include "core/ObjectBase.h"

#include "RemoteConnection.h"

#include <svc/IRemote.h>

#include <atomic>
#include <memory>

namespace moss::remote {

class SocketChannel : public IRemoteChannel,
                      public moss::AtomicCounted<SocketChannel, IRemoteChannel, MOSS_IID_REMOTE_CHANNEL> {
public:
    std::atomic<uint32_t> references{1}; // newer-kind modules may share the object across threads

    static XRTResult create(std::shared_ptr<RemoteConnection> connection, uint32_t handle, IRemoteChannel **out);

private:
    SocketChannel(std::shared_ptr<RemoteConnection> connection, uint32_t handle);
    ~SocketChannel();
    friend struct moss::Counted<SocketChannel, IRemoteChannel, MOSS_IID_REMOTE_CHANNEL>; // the last Release deletes

    static XRTResult invoke(IRemoteChannel *p, uint32_t code, RemoteArg *args);

    static const IRemoteChannelVtbl kTable;
    std::shared_ptr<RemoteConnection> connection_;
    uint32_t handle_;
};

} // namespace moss::remote
