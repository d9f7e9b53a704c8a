// The host side of the remote-call protocol (see RemoteHostServer.h and remote-protocol.md).
#include "RemoteHostServer.h"

#include "MessageCall.h"
#include "SignalStandIn.h"

#include <chrono>
#include <vector>

namespace moss::remote {

RemoteHostServer::RemoteHostServer(std::unique_ptr<SocketLink> link, ClassCreator creator)
    : link_(std::move(link)), creator_(std::move(creator)), outbox_(std::make_shared<HostOutbox>(*link_)) {}

RemoteHostServer::~RemoteHostServer() {
    // Objects released now may still hold stand-ins; the client is gone or going, so nothing more
    // is sent to it.
    outbox_->detach();
    auto stubs = std::move(stubs_);
    stubs_.clear();
    for (auto &[handle, stub] : stubs) IBASE_Release(stub);
}

bool RemoteHostServer::serve(std::string &error) {
    for (;;) {
        Message request;
        std::string why;
        if (!link_->receive(request, std::chrono::milliseconds(-1), why)) {
            // A clean close by the client ends serving with true; every other receive failure is
            // passed back as the reason.
            if (why == "connection closed by the other side") return true; // the client is done
            error = why;
            return false;
        }
        bool ok = false;
        switch (request.type) {
        case MessageType::Create: ok = onCreate(request, error); break;
        case MessageType::Invoke: ok = onInvoke(request, error); break;
        case MessageType::Release: ok = onRelease(request, error); break;
        // An unknown message type stops serving with false.
        default: error = "unexpected message type " + std::to_string(static_cast<int>(request.type)); break;
        }
        if (!ok) return false;
    }
}

XRTResult RemoteHostServer::createStub(XRTClsId cls, XRTIid iid, IRemoteStub **stub) {
    void *object = nullptr;
    // Two classes are created here: the object of `cls` and the marshaller, which is the class
    // whose ID equals `iid`. This function's references to both are released before it returns.
    XRTResult result = creator_(cls, &object);
    if (result != XRT_SUCCESS) return result;
    void *made = nullptr;
    result = creator_(iid, &made); // the interface's marshaller
    IRemoteMarshaller *marshaller = nullptr;
    if (result == XRT_SUCCESS) {
        result = IBASE_QueryInterface(made, MOSS_IID_REMOTE_MARSHALLER, reinterpret_cast<void **>(&marshaller));
        IBASE_Release(made);
    }
    if (result == XRT_SUCCESS) {
        result = IRemoteMarshaller_CreateStub(marshaller, static_cast<IBase *>(object), stub);
        IBASE_Release(marshaller);
    }
    IBASE_Release(object);
    return result;
}

bool RemoteHostServer::onCreate(const Message &request, std::string &error) {
    MessageReader reader(request.payload);
    uint32_t cls = 0, iid = 0;
    if (!reader.word(cls) || !reader.word(iid) || !reader.atEnd()) {
        error = "malformed create request";
        return false;
    }
    IRemoteStub *stub = nullptr;
    const XRTResult result = createStub(cls, iid, &stub);
    uint32_t handle = 0;
    if (result == XRT_SUCCESS) {
        // Handles count up from 1 and are given only on success; a failed create is answered with
        // its result and handle 0.
        handle = nextHandle_++;
        stubs_[handle] = stub;
    }
    MessageWriter answer(MessageType::Created);
    answer.word(static_cast<uint32_t>(result)).word(handle);
    return link_->send(answer, error);
}

bool RemoteHostServer::onInvoke(const Message &request, std::string &error) {
    MessageReader reader(request.payload);
    uint32_t handle = 0, code = 0;
    // Each field is read unchecked, and the reader's state is checked once at the end; a malformed
    // call ends serving instead of getting an answer.
    reader.word(handle);
    reader.word(code);
    std::vector<std::span<const uint8_t>> inBuffers(REMOTE_CODE_IN_BUFFERS(code));
    for (auto &buffer : inBuffers) reader.bytes(buffer);
    std::vector<uint32_t> capacities(REMOTE_CODE_OUT_BUFFERS(code));
    for (auto &capacity : capacities) reader.word(capacity);
    std::vector<uint32_t> exportIds(REMOTE_CODE_IN_OBJECTS(code));
    for (auto &id : exportIds) reader.word(id);
    if (!reader.ok() || !reader.atEnd()) {
        error = "malformed call";
        return false;
    }

    XRTResult result = XRT_SUCCESS;
    std::vector<IBase *> standIns;
    for (uint32_t id : exportIds) {
        ISignal *standIn = nullptr;
        // Each non-zero export id becomes a SignalStandIn that reports through the outbox, and id
        // 0 stays null. After the first failure the remaining slots stay null and the call is not
        // made.
        if (id && result == XRT_SUCCESS) result = SignalStandIn::create(outbox_, id, &standIn);
        standIns.push_back(reinterpret_cast<IBase *>(standIn));
    }
    std::vector<std::vector<uint8_t>> outputs(capacities.size());
    {
        // The call lives only in this scope, so its leftover output objects are released before
        // the answer is sent. Its outputs are copied out first because they are destroyed with it.
        MessageCall call(code, std::move(inBuffers), std::move(capacities), standIns);
        auto stub = stubs_.find(handle);
        if (result != XRT_SUCCESS) {
            // a stand-in could not be made: the call is not made either
        } else if (stub == stubs_.end()) {
            // An unknown handle is answered with XRT_EBADPARM and does not break the protocol.
            result = XRT_EBADPARM;
        } else {
            result = IRemoteStub_Invoke(stub->second, &call);
            outputs = call.outputs();
        }
    }
    for (IBase *standIn : standIns)
        if (standIn) IBASE_Release(standIn);

    MessageWriter answer(MessageType::Returned);
    answer.word(static_cast<uint32_t>(result));
    // When no call was made, outputs still holds one empty string per capacity, so the client
    // reads the expected count.
    for (const auto &output : outputs) answer.bytes(output);
    return link_->send(answer, error);
}

bool RemoteHostServer::onRelease(const Message &request, std::string &error) {
    MessageReader reader(request.payload);
    uint32_t handle = 0;
    if (!reader.word(handle) || !reader.atEnd()) {
        error = "malformed release request";
        return false;
    }
    auto it = stubs_.find(handle);
    // Releasing an unknown handle is still answered with Released.
    if (it != stubs_.end()) {
        IRemoteStub *stub = it->second;
        stubs_.erase(it);
        IBASE_Release(stub);
    }
    MessageWriter answer(MessageType::Released);
    return link_->send(answer, error);
}

} // namespace moss::remote
