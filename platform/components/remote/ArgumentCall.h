// A call object over a caller's argument block: how a stub sees a call that never leaves the
// process. Input buffers are read and output buffers written in the caller's own memory; objects
// pass as they are.
#pragma once

#include "core/ObjectBase.h"

#include <svc/IRemote.h>

#include <atomic>

namespace moss::remote {

class ArgumentCall : public IRemoteCall, public LentCounted<ArgumentCall, IRemoteCall, MOSS_IID_REMOTE_CALL> {
public:
    // `args` must hold REMOTE_CODE_ARG_COUNT(code) entries and outlive the call's use. Output
    // lengths and objects are cleared at construction.
    ArgumentCall(uint32_t code, RemoteArg *args);
    ~ArgumentCall() = default;
    ArgumentCall(const ArgumentCall &) = delete;
    ArgumentCall &operator=(const ArgumentCall &) = delete;

    // Whether the stub kept a reference past Invoke (it must not: the call lives on the stack).
    bool stillReferenced() const { return references.load() != 1; }

    // The count: Release never deletes, the call is owned by the channel's frame.
    std::atomic<uint32_t> references{1};

private:
    RemoteArg *inBuffer(uint32_t index);
    RemoteArg *outBuffer(uint32_t index);
    RemoteArg *inObject(uint32_t index);
    RemoteArg *outObject(uint32_t index);

    static XRTResult getCode(IRemoteCall *p, uint32_t *outCode);
    static XRTResult getInBuffer(IRemoteCall *p, uint32_t index, void *dst, uint32_t capacity, uint32_t *outSize);
    static XRTResult getOutCapacity(IRemoteCall *p, uint32_t index, uint32_t *outCapacity);
    static XRTResult setOutBuffer(IRemoteCall *p, uint32_t index, const void *data, uint32_t length);
    static XRTResult getInObject(IRemoteCall *p, uint32_t index, IBase **out);
    static XRTResult setOutObject(IRemoteCall *p, uint32_t index, IBase *object);

    static const IRemoteCallVtbl kTable;
    uint32_t code_;
    RemoteArg *args_;
};

} // namespace moss::remote
