// The host's way to send one-way messages to its client (raise an exported signal, drop an export).
// Shared by the server and the stand-ins it hands to stubs; a stand-in may outlive the server (the
// hosted object keeps it), so sending after the link closed is a quiet no-op.
#pragma once

#include "SocketLink.h"

#include <mutex>

namespace moss::remote {

class HostOutbox {
public:
    explicit HostOutbox(SocketLink &link) : link_(&link) {}
    void send(MessageType type, uint32_t exportId);
    void detach(); // the link is closing: later sends are dropped

private:
    std::mutex mutex_;
    SocketLink *link_;
};

} // namespace moss::remote
