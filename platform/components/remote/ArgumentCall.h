// A call object over a caller's argument block: how a stub sees a call that never leaves the
// process. Input buffers are read and output buffers written in the caller's own memory; objects
// pass as they are.
#pragma once

#include <svc/IRemote.h>

#include <atomic>

namespace moss::remote {

class ArgumentCall : public IRemoteCall {
public:
    // `args` must hold REMOTE_CODE_ARG_COUNT(code) entries and outlive the call's use. Output
    // lengths and objects are cleared at construction.
    ArgumentCall(uint32_t code, RemoteArg *args);
    ~ArgumentCall() = default;
    ArgumentCall(const ArgumentCall &) = delete;
    ArgumentCall &operator=(const ArgumentCall &) = delete;

    // Whether the stub kept a reference past Invoke (it must not: the call lives on the stack).
    bool stillReferenced() const { return refs_.load() != 1; }

private:
    static ArgumentCall *self(IRemoteCall *p) { return static_cast<ArgumentCall *>(p); }
    RemoteArg *inBuffer(uint32_t index);
    RemoteArg *outBuffer(uint32_t index);
    RemoteArg *inObject(uint32_t index);
    RemoteArg *outObject(uint32_t index);

    static uint32_t addRef(IRemoteCall *p);
    static uint32_t release(IRemoteCall *p);
    static XRTResult queryInterface(IRemoteCall *p, XRTIid iid, void **out);
    static XRTResult getCode(IRemoteCall *p, uint32_t *outCode);
    static XRTResult getInBuffer(IRemoteCall *p, uint32_t index, void *dst, uint32_t capacity, uint32_t *outSize);
    static XRTResult getOutCapacity(IRemoteCall *p, uint32_t index, uint32_t *outCapacity);
    static XRTResult setOutBuffer(IRemoteCall *p, uint32_t index, const void *data, uint32_t length);
    static XRTResult getInObject(IRemoteCall *p, uint32_t index, IBase **out);
    static XRTResult setOutObject(IRemoteCall *p, uint32_t index, IBase *object);

    static const IRemoteCallVtbl kTable;
    uint32_t code_;
    RemoteArg *args_;
    std::atomic<uint32_t> refs_{1};
};

} // namespace moss::remote
