// The in-process call object (see ArgumentCall.h).
#include "ArgumentCall.h"

#include <mod/ModBase.h>

#include <cstring>

namespace moss::remote {

// The slot order must match IRemoteCallVtbl's declaration: the counting and query functions first,
// then the accessors.
const IRemoteCallVtbl ArgumentCall::kTable = {addRef,         release,      queryInterface, getCode,     getInBuffer,
                                              getOutCapacity, setOutBuffer, getInObject,    setOutObject};

ArgumentCall::ArgumentCall(uint32_t code, RemoteArg *args) : IRemoteCall{&kTable}, code_(code), args_(args) {
    // Out lengths and out objects are cleared so a stub that sets nothing leaves zero lengths and
    // null objects, and so setOutObject never releases a pointer it did not set.
    for (uint32_t i = 0; i < REMOTE_CODE_OUT_BUFFERS(code_); ++i) outBuffer(i)->length = 0;
    for (uint32_t i = 0; i < REMOTE_CODE_OUT_OBJECTS(code_); ++i) outObject(i)->object = nullptr;
}

// The argument block is laid out as in-buffers, out-buffers, in-objects, then out-objects, and
// each accessor returns null for an index past its group.
RemoteArg *ArgumentCall::inBuffer(uint32_t index) {
    return index < REMOTE_CODE_IN_BUFFERS(code_) ? &args_[index] : nullptr;
}
RemoteArg *ArgumentCall::outBuffer(uint32_t index) {
    return index < REMOTE_CODE_OUT_BUFFERS(code_) ? &args_[REMOTE_CODE_IN_BUFFERS(code_) + index] : nullptr;
}
RemoteArg *ArgumentCall::inObject(uint32_t index) {
    return index < REMOTE_CODE_IN_OBJECTS(code_)
               ? &args_[REMOTE_CODE_IN_BUFFERS(code_) + REMOTE_CODE_OUT_BUFFERS(code_) + index]
               : nullptr;
}
RemoteArg *ArgumentCall::outObject(uint32_t index) {
    // Out objects are the last group, so their start is the total count minus their number: 2
    // in-buffers, 1 out-buffer, 1 in-object and 2 out-objects (6 in total) puts out-object 0 at
    // index 4.
    return index < REMOTE_CODE_OUT_OBJECTS(code_)
               ? &args_[REMOTE_CODE_ARG_COUNT(code_) - REMOTE_CODE_OUT_OBJECTS(code_) + index]
               : nullptr;
}

XRTResult ArgumentCall::getCode(IRemoteCall *p, uint32_t *outCode) {
    if (!outCode) return XRT_EBADPARM;
    *outCode = self(p)->code_;
    return XRT_SUCCESS;
}

XRTResult ArgumentCall::getInBuffer(IRemoteCall *p, uint32_t index, void *dst, uint32_t capacity, uint32_t *outSize) {
    const RemoteArg *arg = self(p)->inBuffer(index);
    // A nonzero size with no buffer is a malformed argument.
    if (!arg || (arg->size && !arg->buffer)) return XRT_EBADPARM;
    // The size is reported before the capacity check, so a caller that gets XRT_EBUFFERTOOSMALL
    // learns how much to allocate.
    if (outSize) *outSize = arg->size;
    if (capacity < arg->size) return XRT_EBUFFERTOOSMALL;
    if (arg->size) {
        if (!dst) return XRT_EBADPARM;
        std::memcpy(dst, arg->buffer, arg->size);
    }
    return XRT_SUCCESS;
}

XRTResult ArgumentCall::getOutCapacity(IRemoteCall *p, uint32_t index, uint32_t *outCapacity) {
    const RemoteArg *arg = self(p)->outBuffer(index);
    if (!arg || !outCapacity) return XRT_EBADPARM;
    *outCapacity = arg->buffer ? arg->size : 0;
    return XRT_SUCCESS;
}

XRTResult ArgumentCall::setOutBuffer(IRemoteCall *p, uint32_t index, const void *data, uint32_t length) {
    RemoteArg *arg = self(p)->outBuffer(index);
    if (!arg || (length && !data)) return XRT_EBADPARM;
    if (length > (arg->buffer ? arg->size : 0)) return XRT_EBUFFERTOOSMALL;
    // memmove is used rather than memcpy so the data may overlap the destination.
    if (length) std::memmove(arg->buffer, data, length);
    // length records how much the stub wrote, while size stays the capacity.
    arg->length = length;
    return XRT_SUCCESS;
}

XRTResult ArgumentCall::getInObject(IRemoteCall *p, uint32_t index, IBase **out) {
    const RemoteArg *arg = self(p)->inObject(index);
    if (!arg || !out) return XRT_EBADPARM;
    *out = arg->object;
    // Returns a new reference that the caller releases; a null object passes through without one.
    if (*out) IBASE_AddRef(*out);
    return XRT_SUCCESS;
}

XRTResult ArgumentCall::setOutObject(IRemoteCall *p, uint32_t index, IBase *object) {
    RemoteArg *arg = self(p)->outObject(index);
    if (!arg) return XRT_EBADPARM;
    // AddRef comes before Release, so setting the same object again does not drop its count to
    // zero in between.
    if (object) IBASE_AddRef(object);
    if (arg->object) IBASE_Release(arg->object);
    arg->object = object;
    return XRT_SUCCESS;
}

} // namespace moss::remote
