// The cross-process channel (see SocketChannel.h).
#include "SocketChannel.h"

#include <new>

namespace moss::remote {

const IRemoteChannelVtbl SocketChannel::kTable = {addRef, release, queryInterface, invoke};

// The channel shares ownership of the connection, so the connection outlives every channel that
// uses it.
SocketChannel::SocketChannel(std::shared_ptr<RemoteConnection> connection, uint32_t handle)
    : IRemoteChannel{&kTable}, connection_(std::move(connection)), handle_(handle) {}

// Releases the host's stub when the channel's last reference goes.
SocketChannel::~SocketChannel() { connection_->release(handle_); }

// A null connection or a null `out` is refused before anything is allocated.
XRTResult SocketChannel::create(std::shared_ptr<RemoteConnection> connection, uint32_t handle, IRemoteChannel **out) {
    if (!connection || !out) return XRT_EBADPARM;
    *out = nullptr;
    auto *channel = new (std::nothrow) SocketChannel(std::move(connection), handle);
    if (!channel) return XRT_ENOMEMORY;
    *out = channel;
    return XRT_SUCCESS;
}

// Every call goes through the shared connection, tagged with this channel's handle.
XRTResult SocketChannel::invoke(IRemoteChannel *p, uint32_t code, RemoteArg *args) {
    return self(p)->connection_->invoke(self(p)->handle_, code, args);
}

} // namespace moss::remote
