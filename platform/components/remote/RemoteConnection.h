// The client's side of a link to a hosting process: creates objects there, carries calls to their
// stubs and back, and keeps the objects it passed as inputs (exports) until the host lets go.
//
// Exchanges are strictly one request, one answer; while waiting for the answer the client carries
// out the host's one-way messages (raise an exported signal, drop an export). One exchange runs at
// a time: newer-kind objects may call from several threads, so exchanges are serialised here.
// When the link fails (host gone, garbage, no answer in time) the connection is broken for good
// and every later call answers 1.
#pragma once

#include "HostProcess.h"
#include "SocketLink.h"

#include <svc/IRemote.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace moss::remote {

class RemoteConnection {
public:
    // `host` (may be null) is the process at the other end, reaped when the connection closes.
    RemoteConnection(std::unique_ptr<SocketLink> link, std::unique_ptr<HostProcess> host);
    ~RemoteConnection(); // closes the link, releases the exports, reaps the host
    RemoteConnection(const RemoteConnection &) = delete;
    RemoteConnection &operator=(const RemoteConnection &) = delete;

    // Creates class `cls` in the host with a stub for interface `iid`; `handle` names the stub.
    XRTResult create(XRTClsId cls, XRTIid iid, uint32_t &handle);
    // Carries one call to stub `handle`; the argument block follows svc/IRemote.h.
    XRTResult invoke(uint32_t handle, uint32_t code, RemoteArg *args);
    // The host releases stub `handle`.
    void release(uint32_t handle);

    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    bool broken() const { return broken_; }
    const std::string &lastError() const { return lastError_; }
    // Where link failures are reported (once, when the connection breaks).
    void setDiagnosticSink(std::function<void(const std::string &)> sink) { diagnostics_ = std::move(sink); }
    // Exit status of the host once the connection is closed (see HostProcess::stop).
    int close();

private:
    // Sends `request` and waits for an answer of type `answerType`.
    bool exchange(const MessageWriter &request, MessageType answerType, Message &answer);
    bool handleOneWay(const Message &message);
    void fail(const std::string &why);
    void releaseExports();

    std::unique_ptr<SocketLink> link_;
    std::unique_ptr<HostProcess> host_;
    std::recursive_mutex mutex_; // recursive: a raised signal's handler may call back into us
    std::map<uint32_t, IBase *> exports_;
    uint32_t nextExport_ = 1;
    std::chrono::milliseconds timeout_{30000};
    std::atomic<bool> broken_{false};
    std::string lastError_;
    std::function<void(const std::string &)> diagnostics_;
    int hostStatus_ = -1;
};

} // namespace moss::remote
