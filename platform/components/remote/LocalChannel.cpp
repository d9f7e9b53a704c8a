// The in-process channel (see LocalChannel.h).
#include "LocalChannel.h"

#include "ArgumentCall.h"

#include <new>

namespace moss::remote {

const IRemoteChannelVtbl LocalChannel::kTable = {addRef, release, queryInterface, invoke};

// The channel holds its own reference on the stub for its whole life; the destructor drops it.
LocalChannel::LocalChannel(IRemoteStub *stub) : IRemoteChannel{&kTable}, stub_(stub) { IBASE_AddRef(stub_); }

LocalChannel::~LocalChannel() { IBASE_Release(stub_); }

XRTResult LocalChannel::create(IRemoteStub *stub, IRemoteChannel **out) {
    if (!stub || !out) return XRT_EBADPARM;
    *out = nullptr;
    // nothrow new turns allocation failure into XRT_ENOMEMORY instead of an exception.
    auto *channel = new (std::nothrow) LocalChannel(stub);
    if (!channel) return XRT_ENOMEMORY;
    *out = channel;
    return XRT_SUCCESS;
}

XRTResult LocalChannel::invoke(IRemoteChannel *p, uint32_t code, RemoteArg *args) {
    // A null argument block is accepted only when the code declares no arguments at all.
    if (!args && REMOTE_CODE_ARG_COUNT(code) > 0) return XRT_EBADPARM;
    ArgumentCall call(code, args);
    return IRemoteStub_Invoke(self(p)->stub_, &call);
}

} // namespace moss::remote
