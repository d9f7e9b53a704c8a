// The hosting process of remote placements (see RemoteHosting.h).
#include "RemoteHosting.h"

#include "SocketChannel.h"

#include "core/Platform.h"

namespace moss::remote {

RemoteHosting &RemoteHosting::global() {
    // Created on first use and kept for the rest of the run.
    static RemoteHosting hosting;
    return hosting;
}

void RemoteHosting::configure(std::filesystem::path executable, std::filesystem::path deviceDir) {
    std::lock_guard lock(mutex_);
    executable_ = std::move(executable);
    deviceDir_ = std::move(deviceDir);
}

void RemoteHosting::unconfigure() {
    std::lock_guard lock(mutex_);
    // Only the executable is cleared; deviceDir_ and any running connection stay as they are.
    executable_.reset();
}

bool RemoteHosting::configured() const {
    std::lock_guard lock(mutex_);
    return executable_.has_value();
}

void RemoteHosting::setDiagnosticSink(std::function<void(const std::string &)> sink) {
    std::lock_guard lock(mutex_);
    diagnostics_ = std::move(sink);
}

std::shared_ptr<RemoteConnection> RemoteHosting::connection(std::string &error) {
    std::lock_guard lock(mutex_);
    // A live connection is reused. A broken one is replaced by a new host process, and the old
    // object stays with whoever still holds it.
    if (connection_ && !connection_->broken()) return connection_;
    if (!executable_) {
        error = "no hosting program configured";
        return nullptr;
    }
    std::filesystem::path device = deviceDir_;
    // An empty directory falls back to the active platform's device directory, and stays empty
    // when no platform is active.
    if (device.empty() && Platform::active()) device = Platform::active()->options().deviceDir;
    std::unique_ptr<SocketLink> link;
    auto host = HostProcess::start(*executable_, device, link, error);
    if (!host) return nullptr;
    connection_ = std::make_shared<RemoteConnection>(std::move(link), std::move(host));
    // The sink is copied when the connection is made, so a later setDiagnosticSink does not reach
    // this connection.
    connection_->setDiagnosticSink(diagnostics_);
    return connection_;
}

XRTResult RemoteHosting::createRemote(XRTClsId cls, XRTIid iid, const ClassCreator &localCreator, void **out) {
    if (!out || !localCreator) return XRT_EBADPARM;
    *out = nullptr;
    std::string error;
    auto link = connection(error);
    if (!link) {
        std::function<void(const std::string &)> sink;
        {
            // The sink is copied under the lock and called after the lock is released.
            std::lock_guard lock(mutex_);
            sink = diagnostics_;
        }
        if (sink) sink("remote: cannot start the hosting process: " + error);
        return XRT_EFAILED;
    }

    // The marshaller first: without one the interface cannot cross, and nothing is made remotely.
    void *made = nullptr;
    // The marshaller is created locally before anything is asked of the host, so a missing
    // marshaller leaves nothing behind remotely.
    XRTResult result = localCreator(iid, &made);
    if (result != XRT_SUCCESS) return result;
    IRemoteMarshaller *marshaller = nullptr;
    result = IBASE_QueryInterface(made, MOSS_IID_REMOTE_MARSHALLER, reinterpret_cast<void **>(&marshaller));
    IBASE_Release(made);
    if (result != XRT_SUCCESS) return result;

    uint32_t handle = 0;
    result = link->create(cls, iid, handle);
    IRemoteChannel *channel = nullptr;
    if (result == XRT_SUCCESS) {
        result = SocketChannel::create(link, handle, &channel);
        // If the channel cannot be made, the stub already created in the host is released.
        if (result != XRT_SUCCESS) link->release(handle);
    }
    if (result == XRT_SUCCESS) {
        IBase *proxy = nullptr;
        result = IRemoteMarshaller_CreateProxy(marshaller, channel, &proxy);
        // If the proxy is not made, this release also drops the channel.
        IBASE_Release(channel); // the proxy keeps its own reference
        if (result == XRT_SUCCESS) *out = proxy;
    }
    IBASE_Release(marshaller);
    return result;
}

std::optional<int> RemoteHosting::shutdown() {
    std::shared_ptr<RemoteConnection> connection;
    {
        std::lock_guard lock(mutex_);
        // connection_ is emptied under the lock, so the next request starts a new host.
        connection = std::move(connection_);
        connection_.reset();
    }
    // Other holders (the proxies' channels) keep this connection, and the close then happens in
    // its destructor when the last one lets go; nothing is answered here.
    if (!connection || connection.use_count() > 1) return std::nullopt; // proxies still hold it
    return connection->close();
}

} // namespace moss::remote
