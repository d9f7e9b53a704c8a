// A call object over a decoded Invoke message: how a stub in the hosting process sees a call that
// came over the socket. Inputs point into the message; outputs are collected (each at most its
// capacity) for the answer.
#pragma once

#include "core/ObjectBase.h"

#include <svc/IRemote.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace moss::remote {

class MessageCall : public IRemoteCall, public LentCounted<MessageCall, IRemoteCall, MOSS_IID_REMOTE_CALL> {
public:
    // `inObjects` are borrowed (the call adds references for those it hands out).
    MessageCall(uint32_t code, std::vector<std::span<const uint8_t>> inBuffers, std::vector<uint32_t> outCapacities,
                std::vector<IBase *> inObjects);
    ~MessageCall(); // releases output objects the stub left
    MessageCall(const MessageCall &) = delete;
    MessageCall &operator=(const MessageCall &) = delete;

    const std::vector<std::vector<uint8_t>> &outputs() const { return outputs_; }

    // The count: Release never deletes, the call is owned by the server's frame.
    std::atomic<uint32_t> references{1};

private:
    static XRTResult getCode(IRemoteCall *p, uint32_t *outCode);
    static XRTResult getInBuffer(IRemoteCall *p, uint32_t index, void *dst, uint32_t capacity, uint32_t *outSize);
    static XRTResult getOutCapacity(IRemoteCall *p, uint32_t index, uint32_t *outCapacity);
    static XRTResult setOutBuffer(IRemoteCall *p, uint32_t index, const void *data, uint32_t length);
    static XRTResult getInObject(IRemoteCall *p, uint32_t index, IBase **out);
    static XRTResult setOutObject(IRemoteCall *p, uint32_t index, IBase *object);

    static const IRemoteCallVtbl kTable;
    uint32_t code_;
    std::vector<std::span<const uint8_t>> inBuffers_;
    std::vector<uint32_t> outCapacities_;
    std::vector<std::vector<uint8_t>> outputs_;
    std::vector<IBase *> inObjects_;
    std::vector<IBase *> outObjects_;
};

} // namespace moss::remote
