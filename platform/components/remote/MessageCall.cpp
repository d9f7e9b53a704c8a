// The host-side call object (see MessageCall.h).
#include "MessageCall.h"

#include <mod/ModBase.h>

#include <cstring>

namespace moss::remote {

const IRemoteCallVtbl MessageCall::kTable = {addRef,         release,      queryInterface, getCode,     getInBuffer,
                                             getOutCapacity, setOutBuffer, getInObject,    setOutObject};

// outputs_ gets one empty byte vector per output capacity, and outObjects_ one null slot per
// output object declared by the code.
MessageCall::MessageCall(uint32_t code, std::vector<std::span<const uint8_t>> inBuffers,
                         std::vector<uint32_t> outCapacities, std::vector<IBase *> inObjects)
    : IRemoteCall{&kTable}, code_(code), inBuffers_(std::move(inBuffers)), outCapacities_(std::move(outCapacities)),
      outputs_(outCapacities_.size()), inObjects_(std::move(inObjects)),
      outObjects_(REMOTE_CODE_OUT_OBJECTS(code), nullptr) {}

// Releases the references the stub handed over through setOutObject that nothing took out of the
// call.
MessageCall::~MessageCall() {
    for (IBase *object : outObjects_)
        if (object) IBASE_Release(object);
}

XRTResult MessageCall::getCode(IRemoteCall *p, uint32_t *outCode) {
    if (!outCode) return XRT_EBADPARM;
    *outCode = self(p)->code_;
    return XRT_SUCCESS;
}

// The size is written before the capacity check, so a caller can probe: a 12-byte input read with
// capacity 8 sets *outSize to 12, returns XRT_EBUFFERTOOSMALL and copies nothing. An empty input
// succeeds even with a null dst.
XRTResult MessageCall::getInBuffer(IRemoteCall *p, uint32_t index, void *dst, uint32_t capacity, uint32_t *outSize) {
    MessageCall *call = self(p);
    if (index >= call->inBuffers_.size()) return XRT_EBADPARM;
    const std::span<const uint8_t> data = call->inBuffers_[index];
    if (outSize) *outSize = static_cast<uint32_t>(data.size());
    if (capacity < data.size()) return XRT_EBUFFERTOOSMALL;
    if (!data.empty()) {
        if (!dst) return XRT_EBADPARM;
        std::memcpy(dst, data.data(), data.size());
    }
    return XRT_SUCCESS;
}

XRTResult MessageCall::getOutCapacity(IRemoteCall *p, uint32_t index, uint32_t *outCapacity) {
    MessageCall *call = self(p);
    if (index >= call->outCapacities_.size() || !outCapacity) return XRT_EBADPARM;
    *outCapacity = call->outCapacities_[index];
    return XRT_SUCCESS;
}

// A zero length with null data stores an empty output. A call that is too long (length 20 against
// capacity 16) is refused and leaves the earlier output in place. A later successful call replaces
// the output.
XRTResult MessageCall::setOutBuffer(IRemoteCall *p, uint32_t index, const void *data, uint32_t length) {
    MessageCall *call = self(p);
    if (index >= call->outCapacities_.size() || (length && !data)) return XRT_EBADPARM;
    if (length > call->outCapacities_[index]) return XRT_EBUFFERTOOSMALL;
    const auto *bytes = static_cast<const uint8_t *>(data);
    call->outputs_[index].assign(bytes, bytes + length);
    return XRT_SUCCESS;
}

// The caller gets its own reference; a slot with no object comes back as null with success.
XRTResult MessageCall::getInObject(IRemoteCall *p, uint32_t index, IBase **out) {
    MessageCall *call = self(p);
    if (index >= call->inObjects_.size() || !out) return XRT_EBADPARM;
    *out = call->inObjects_[index];
    if (*out) IBASE_AddRef(*out);
    return XRT_SUCCESS;
}

XRTResult MessageCall::setOutObject(IRemoteCall *p, uint32_t index, IBase *object) {
    MessageCall *call = self(p);
    if (index >= call->outObjects_.size()) return XRT_EBADPARM;
    // The new object gets its reference before the old one is released, so setting the same object
    // twice never drops its count to zero.
    if (object) IBASE_AddRef(object);
    if (call->outObjects_[index]) IBASE_Release(call->outObjects_[index]);
    call->outObjects_[index] = object;
    return XRT_SUCCESS;
}

} // namespace moss::remote
