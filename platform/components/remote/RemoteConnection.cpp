// The client side of the remote-call protocol (see RemoteConnection.h and remote-protocol.md).
#include "RemoteConnection.h"

#include <xrt/ISignal.h>

#include <algorithm>
#include <vector>

namespace moss::remote {

RemoteConnection::RemoteConnection(std::unique_ptr<SocketLink> link, std::unique_ptr<HostProcess> host)
    : link_(std::move(link)), host_(std::move(host)) {}

RemoteConnection::~RemoteConnection() { close(); }

// The link is closed first so the host sees its socket end and exits; only then does stop wait for
// it. A second close finds host_ empty and answers the stored status.
int RemoteConnection::close() {
    std::lock_guard lock(mutex_);
    if (link_) link_->close();
    if (host_) {
        hostStatus_ = host_->stop();
        host_.reset();
    }
    releaseExports();
    broken_ = true;
    if (lastError_.empty()) lastError_ = "connection closed";
    return hostStatus_;
}

void RemoteConnection::releaseExports() {
    // exports_ is already empty while the references are released one by one.
    auto exports = std::move(exports_);
    exports_.clear();
    for (auto &[id, object] : exports) IBASE_Release(object);
}

void RemoteConnection::fail(const std::string &why) {
    // Only the first failure is recorded and reported; once broken_ is set, exchange refuses every
    // request.
    if (broken_) return;
    broken_ = true;
    lastError_ = why;
    if (diagnostics_) diagnostics_("remote: " + why);
    if (link_) link_->close();
}

bool RemoteConnection::handleOneWay(const Message &message) {
    MessageReader reader(message.payload);
    uint32_t id = 0;
    // The payload must be exactly one export id; extra bytes or an unknown id make the message
    // malformed.
    if (!reader.word(id) || !reader.atEnd()) return false;
    auto it = exports_.find(id);
    if (it == exports_.end()) return false;
    // SignalSet keeps the export so it can be raised again; ExportRelease removes it and drops the
    // reference taken in invoke.
    if (message.type == MessageType::SignalSet) {
        // Exports are the signals callers passed in (svc/IRemote.h): operation 3 raises them.
        ISignal *signal = reinterpret_cast<ISignal *>(it->second);
        ISignal_Set(signal);
    } else {
        IBase *object = it->second;
        exports_.erase(it);
        IBASE_Release(object);
    }
    return true;
}

bool RemoteConnection::exchange(const MessageWriter &request, MessageType answerType, Message &answer) {
    if (broken_) return false;
    std::string error;
    if (!link_->send(request, error)) {
        fail(error);
        return false;
    }
    for (;;) {
        // Each receive gets the full timeout, so every one-way message that arrives restarts the
        // wait for the answer.
        if (!link_->receive(answer, timeout_, error)) {
            fail(error);
            return false;
        }
        if (answer.type == answerType) return true;
        if (answer.type == MessageType::SignalSet || answer.type == MessageType::ExportRelease) {
            if (!handleOneWay(answer)) {
                fail("malformed or unknown export in a host message");
                return false;
            }
            continue;
        }
        fail("unexpected message type " + std::to_string(static_cast<int>(answer.type)));
        return false;
    }
}

XRTResult RemoteConnection::create(XRTClsId cls, XRTIid iid, uint32_t &handle) {
    std::lock_guard lock(mutex_);
    handle = 0;
    MessageWriter request(MessageType::Create);
    request.word(cls).word(iid);
    Message answer;
    if (!exchange(request, MessageType::Created, answer)) return XRT_EFAILED;
    MessageReader reader(answer.payload);
    uint32_t result = 0, created = 0;
    if (!reader.word(result) || !reader.word(created) || !reader.atEnd()) {
        fail("malformed answer to a create request");
        return XRT_EFAILED;
    }
    // Success paired with handle 0 is a protocol breach. On a failure result the handle stays 0
    // and the host's result is passed on.
    if (result == XRT_SUCCESS && created == 0) {
        fail("host created an object without a handle");
        return XRT_EFAILED;
    }
    handle = result == XRT_SUCCESS ? created : 0;
    return static_cast<XRTResult>(result);
}

// The argument block is laid out as in buffers, out buffers, in objects, out objects. With 2, 1,
// 1, 1 these are args[0..1], args[2], args[3] and args[4].
XRTResult RemoteConnection::invoke(uint32_t handle, uint32_t code, RemoteArg *args) {
    const uint32_t inBuffers = REMOTE_CODE_IN_BUFFERS(code), outBuffers = REMOTE_CODE_OUT_BUFFERS(code);
    const uint32_t inObjects = REMOTE_CODE_IN_OBJECTS(code), outObjects = REMOTE_CODE_OUT_OBJECTS(code);
    if (!args && REMOTE_CODE_ARG_COUNT(code) > 0) return XRT_EBADPARM;
    RemoteArg *outArgs = args + inBuffers;
    // Output lengths and output objects are cleared before any check, so they are defined on every
    // return.
    for (uint32_t i = 0; i < outBuffers; ++i) outArgs[i].length = 0;
    for (uint32_t i = 0; i < outObjects; ++i) args[inBuffers + outBuffers + inObjects + i].object = nullptr;

    std::lock_guard lock(mutex_);
    if (broken_) return XRT_EFAILED;
    MessageWriter request(MessageType::Invoke);
    request.word(handle).word(code);
    uint64_t total = 0;
    for (uint32_t i = 0; i < inBuffers; ++i) {
        if (args[i].size && !args[i].buffer) return XRT_EBADPARM;
        total += args[i].size;
        // The running total of input bytes is limited to half of kMaxMessageBytes.
        if (total > kMaxMessageBytes / 2) return XRT_ENOMEMORY; // cannot be carried
        request.bytes({static_cast<const uint8_t *>(args[i].buffer), args[i].size});
    }
    // An output without a buffer is announced to the host with capacity 0.
    for (uint32_t i = 0; i < outBuffers; ++i) request.word(outArgs[i].buffer ? outArgs[i].size : 0);
    for (uint32_t i = 0; i < inObjects; ++i) {
        IBase *object = args[inBuffers + outBuffers + i].object;
        uint32_t id = 0;
        // Each non-null input object gets a fresh export id counting up from 1 and an extra
        // reference that the host later drops; a null object is sent as id 0.
        if (object) {
            id = nextExport_++;
            IBASE_AddRef(object);
            exports_[id] = object;
        }
        request.word(id);
    }

    Message answer;
    if (!exchange(request, MessageType::Returned, answer)) return XRT_EFAILED;
    MessageReader reader(answer.payload);
    uint32_t result = 0;
    reader.word(result);
    // The answer is the result word followed by one byte string per output buffer; more bytes than
    // the buffer's capacity breaks the connection.
    for (uint32_t i = 0; i < outBuffers && reader.ok(); ++i) {
        std::span<const uint8_t> data;
        if (!reader.bytes(data)) break;
        const uint32_t capacity = outArgs[i].buffer ? outArgs[i].size : 0;
        if (data.size() > capacity) {
            fail("host answered more than an output buffer holds");
            return XRT_EFAILED;
        }
        if (!data.empty()) std::copy(data.begin(), data.end(), static_cast<uint8_t *>(outArgs[i].buffer));
        outArgs[i].length = static_cast<uint32_t>(data.size());
    }
    if (!reader.ok() || !reader.atEnd()) {
        fail("malformed answer to a call");
        return XRT_EFAILED;
    }
    return static_cast<XRTResult>(result);
}

void RemoteConnection::release(uint32_t handle) {
    std::lock_guard lock(mutex_);
    MessageWriter request(MessageType::Release);
    request.word(handle);
    Message answer;
    // The answer's content is not looked at; only the exchange itself matters.
    exchange(request, MessageType::Released, answer); // a broken link has nothing left to release
}

} // namespace moss::remote
