// The hosting process's side of the remote-call protocol: creates objects on the client's request,
// wraps each in a stub made by its interface's marshaller (class ID = interface ID), and carries
// out the client's calls on them until the client closes the link.
#pragma once

#include "HostOutbox.h"
#include "SocketLink.h"

#include <svc/IRemote.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace moss::remote {

class RemoteHostServer {
public:
    // Creates a class in this process (a module's class or a platform component).
    using ClassCreator = std::function<XRTResult(XRTClsId cls, void **out)>;

    RemoteHostServer(std::unique_ptr<SocketLink> link, ClassCreator creator);
    ~RemoteHostServer(); // releases every stub still held
    RemoteHostServer(const RemoteHostServer &) = delete;
    RemoteHostServer &operator=(const RemoteHostServer &) = delete;

    // Serves until the client closes the link (true) or breaks the protocol (false, with a reason).
    bool serve(std::string &error);
    // Stubs currently held (for tests and diagnostics).
    size_t stubCount() const { return stubs_.size(); }

private:
    bool onCreate(const Message &request, std::string &error);
    bool onInvoke(const Message &request, std::string &error);
    bool onRelease(const Message &request, std::string &error);
    XRTResult createStub(XRTClsId cls, XRTIid iid, IRemoteStub **stub);

    std::unique_ptr<SocketLink> link_;
    ClassCreator creator_;
    std::shared_ptr<HostOutbox> outbox_;
    std::map<uint32_t, IRemoteStub *> stubs_;
    uint32_t nextHandle_ = 1;
};

} // namespace moss::remote
